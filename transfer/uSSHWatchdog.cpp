#include "transfer/uSSHWatchdog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TSSHWatchdog::~TSSHWatchdog() {
  {
    std::lock_guard guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  ReleaseSocket();
}

void TSSHWatchdog::Arm(int socket, int seconds) {
  {
    std::lock_guard guard(FLock);
    ReleaseSocket();
    FArmed = socket >= 0 && seconds > 0;
    FFired = false;
    // A descriptor of our own for the socket: its number cannot pass to another file while
    // we watch, even when the connection closes its descriptor before Disarm. Without a
    // descriptor to spare, the connection's own is watched.
    FSocket = FArmed ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    FOwnSocket = FSocket >= 0;
    if (!FOwnSocket && FArmed) FSocket = socket;
    FStallTime = std::chrono::seconds(seconds);
    FDeadline = std::chrono::steady_clock::now() + FStallTime;
    if (FArmed && !FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_all();
}

void TSSHWatchdog::Kick() {
  std::lock_guard guard(FLock);
  FDeadline = std::chrono::steady_clock::now() + FStallTime;
}

bool TSSHWatchdog::Disarm() {
  std::lock_guard guard(FLock);
  FArmed = false;
  ReleaseSocket();
  return FFired;
}

void TSSHWatchdog::ReleaseSocket() {
  if (FOwnSocket) ::close(FSocket);
  FOwnSocket = false;
  FSocket = -1;
}

bool TSSHWatchdog::Fired() {
  std::lock_guard guard(FLock);
  return FFired;
}

void TSSHWatchdog::Run() {
  std::unique_lock guard(FLock);
  while (!FStopping) {
    if (!FArmed) {
      FWake.wait(guard);
      continue;
    }
    if (std::chrono::steady_clock::now() < FDeadline) {
      FWake.wait_until(guard, FDeadline);
      continue;
    }
    // The socket stays open (its owner closes it); shutting it down only wakes the
    // blocked call, which then fails as for a dropped connection.
    ::shutdown(FSocket, SHUT_RDWR);
    FFired = true;
    FArmed = false;
  }
}
