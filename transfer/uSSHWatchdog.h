// Ends an SSH operation that makes no progress: when armed and not kicked for the
// stall time, it shuts the connection's socket down, so the blocked library call returns
// with an error instead of waiting for a server that went silent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TSSHWatchdog {
public:
  TSSHWatchdog() = default;
  ~TSSHWatchdog();
  TSSHWatchdog(const TSSHWatchdog&) = delete;
  TSSHWatchdog& operator=(const TSSHWatchdog&) = delete;

  // Starts watching Socket; it is shut down after Seconds without a Kick.
  void Arm(int socket, int seconds);
  // Progress was made: the stall time starts again.
  void Kick();
  // Stops watching. True when the watchdog shut the socket down since Arm.
  bool Disarm();
  // True when the watchdog shut the socket down since the last Arm.
  bool Fired();

private:
  void Run();
  void ReleaseSocket();  // FLock held

  std::mutex FLock;  // guards every field below
  std::condition_variable FWake;
  std::thread FThread;
  bool FStopping = false;
  bool FArmed = false;
  bool FFired = false;
  int FSocket = -1;         // the descriptor shut down on a stall
  bool FOwnSocket = false;  // FSocket is our duplicate, closed on Disarm
  std::chrono::seconds FStallTime{0};
  std::chrono::steady_clock::time_point FDeadline;
};

// Arms a watchdog for the life of one blocking operation.
class TWatchdogScope {
public:
  TWatchdogScope(TSSHWatchdog& watchdog, int socket, int seconds) : FWatchdog(watchdog) {
    FWatchdog.Arm(socket, seconds);
  }
  ~TWatchdogScope() { FWatchdog.Disarm(); }
  TWatchdogScope(const TWatchdogScope&) = delete;
  TWatchdogScope& operator=(const TWatchdogScope&) = delete;

private:
  TSSHWatchdog& FWatchdog;
};
