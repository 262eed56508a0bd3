#include "transfer/uSSHWatchdog.h"

#include <sys/socket.h>

TSSHWatchdog::~TSSHWatchdog() {
  {
    std::lock_guard guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TSSHWatchdog::Arm(int socket, int seconds) {
  {
    std::lock_guard guard(FLock);
    FArmed = socket >= 0 && seconds > 0;
    FFired = false;
    FSocket = socket;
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
  FSocket = -1;
  return FFired;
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
