#include "rpro9/uRPro9CallWatchdog.h"

namespace {
// How often a running call is looked at: the delay a stop or a passed bound may add.
constexpr std::chrono::milliseconds kPollInterval{100};
// Added to a call's bound, so the database's own timeout ends a slow statement first and
// keeps the connection usable.
constexpr std::int64_t kGraceMs = 1000;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TRPro9CallWatchdog::TRPro9CallWatchdog(std::function<bool()> stopRequested)
    : FStopRequested(std::move(stopRequested)), FThread([this] { Watch(); }) {}

TRPro9CallWatchdog::~TRPro9CallWatchdog() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FQuit = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TRPro9CallWatchdog::ConnectStarted() {
  std::vector<Platform::TSocketHandle> before = Platform::openSockets();
  std::lock_guard<std::mutex> guard(FLock);
  FBefore = std::move(before);
  FSockets.clear();
  FConnecting = true;
  FCutReason.clear();
}

bool TRPro9CallWatchdog::ConnectEnded() {
  std::vector<Platform::TSocketHandle> now = Platform::openSockets();
  std::lock_guard<std::mutex> guard(FLock);
  FSockets = Platform::socketsOpenedSince(FBefore, now);
  FConnecting = false;
  return !FSockets.empty();
}

std::mutex& TRPro9CallWatchdog::ConnectLock() {
  static std::mutex lock;
  return lock;
}

void TRPro9CallWatchdog::CallStarted(int seconds) {
  if (FCallDepth++ > 0) return;
  FCallSeconds.store(seconds, std::memory_order_relaxed);
  FCallStarted.store(NowMs(), std::memory_order_release);
}

void TRPro9CallWatchdog::CallEnded() {
  if (--FCallDepth == 0) FCallStarted.store(0, std::memory_order_release);
}

QString TRPro9CallWatchdog::CutReason() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCutReason;
}

void TRPro9CallWatchdog::Watch() {
  std::unique_lock<std::mutex> lock(FLock);
  while (!FQuit) {
    FWake.wait_for(lock, kPollInterval);
    if (FQuit || !FCutReason.isEmpty()) continue;
    const std::int64_t started = FCallStarted.load(std::memory_order_acquire);
    if (started == 0) continue;
    const int seconds = FCallSeconds.load(std::memory_order_relaxed);
    lock.unlock();
    QString reason;
    if (FStopRequested && FStopRequested())
      reason = QStringLiteral("the run was stopped while waiting for the database; the connection was closed");
    else if (NowMs() - started > seconds * std::int64_t{1000} + kGraceMs)
      reason = QStringLiteral("the database did not answer within %1 seconds; the connection was closed").arg(seconds);
    lock.lock();
    // The call may have ended meanwhile: only the same call is cut.
    if (!reason.isEmpty() && !FQuit && FCallStarted.load(std::memory_order_acquire) == started) Cut(reason);
  }
}

void TRPro9CallWatchdog::Cut(const QString& reason) {
  // A blocked login has no socket on record yet: whatever opened since it started is its.
  if (FConnecting) FSockets = Platform::socketsOpenedSince(FBefore, Platform::openSockets());
  FCutReason = reason;
  // Shutting the socket down, rather than asking the server to cancel, works on a server
  // that answers nothing at all: the driver's blocked read returns at once.
  for (const Platform::TSocketHandle& socket : FSockets) Platform::shutdownSocket(socket);
}
