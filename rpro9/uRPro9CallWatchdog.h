// Keeps a database that stops answering from holding a run: the connection marks each
// blocking call, and a thread of the watchdog's own cuts the connection's sockets when a
// call runs past its bound or when the run is stopped, so the blocked driver call returns
// with an error instead of waiting for a server that may never answer again.
#pragma once

#include "framework/uPlatform.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TRPro9CallWatchdog {
public:
  // StopRequested is asked on the watchdog's thread while a call runs; it must be safe to
  // call from there (an atomic flag). It may be empty.
  explicit TRPro9CallWatchdog(std::function<bool()> stopRequested);
  // Ends the watchdog's thread; a call still marked is no longer watched.
  ~TRPro9CallWatchdog();
  TRPro9CallWatchdog(const TRPro9CallWatchdog&) = delete;
  TRPro9CallWatchdog& operator=(const TRPro9CallWatchdog&) = delete;

  // The connection is being opened: the sockets opened from now on are taken as its own,
  // also while the login itself is still blocked.
  void ConnectStarted();
  // The connection is open: the sockets opened since ConnectStarted are its own. False
  // when there were none to be found (the calls' time limits are then not enforced).
  bool ConnectEnded();
  // Held from ConnectStarted to ConnectEnded: connections are made one at a time in the
  // process, so the sockets that open meanwhile are surely the connecting one's and never
  // another connection's (which a cut would break and blame on the wrong cause).
  static std::mutex& ConnectLock();

  // A blocking call starts; it may run Seconds (and a moment more, so that the database's
  // own timeout can act first) before the connection is cut.
  // Calls nest (closing a connection frees its statements): the outermost one is watched.
  // Both are called on the connection's thread only.
  void CallStarted(int seconds);
  void CallEnded();

  // Why the connection was cut (a sentence for the log); empty while it was not.
  QString CutReason() const;

  // Marks one call for the lifetime of the object; nothing when the watchdog is null.
  class TCall {
  public:
    TCall(TRPro9CallWatchdog* watchdog, int seconds) : FWatchdog(watchdog) {
      if (FWatchdog) FWatchdog->CallStarted(seconds);
    }
    ~TCall() {
      if (FWatchdog) FWatchdog->CallEnded();
    }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

  private:
    TRPro9CallWatchdog* FWatchdog;
  };

private:
  void Watch();
  void Cut(const QString& reason);

  std::function<bool()> FStopRequested;
  // The current call: its start on the steady clock in milliseconds (0: none) and the
  // seconds it may run; written by the connection's thread, read by the watchdog's.
  std::atomic<std::int64_t> FCallStarted{0};
  std::atomic<int> FCallSeconds{0};
  int FCallDepth = 0;  // the connection's thread only

  mutable std::mutex FLock;  // guards the fields below
  std::condition_variable FWake;
  bool FQuit = false;
  bool FConnecting = false;
  std::vector<Platform::TSocketHandle> FBefore;   // open before the connect started
  std::vector<Platform::TSocketHandle> FSockets;  // the connection's own
  QString FCutReason;

  std::thread FThread;  // last: started once everything above exists
};
