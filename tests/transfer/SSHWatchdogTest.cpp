// The stall watchdog of SSH operations on real socket pairs: a silent connection is shut
// down once the stall time passes without progress, and only the watched connection, even
// when its descriptor was closed and its number handed to another socket meanwhile.
#include "transfer/uSSHWatchdog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

struct TSocketPair {
  int Ends[2] = {-1, -1};
  TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends), 0); }
  ~TSocketPair() {
    CloseNear();
    CloseFar();
  }
  void CloseNear() {
    if (Ends[0] >= 0) ::close(Ends[0]);
    Ends[0] = -1;
  }
  void CloseFar() {
    if (Ends[1] >= 0) ::close(Ends[1]);
    Ends[1] = -1;
  }
  // True while a byte sent from the far end still arrives at the near end.
  bool Open() const {
    const char sent = 'x';
    char received = 0;
    return ::send(Ends[1], &sent, 1, MSG_NOSIGNAL) == 1 && ::recv(Ends[0], &received, 1, 0) == 1 && received == sent;
  }
};

// Waits for the watchdog to fire; a minute is the bound for a broken one, not a figure.
bool WaitUntilFired(TSSHWatchdog& watchdog) {
  for (int i = 0; i < 600 && !watchdog.Fired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return watchdog.Fired();
}

TEST(SSHWatchdogTest, SilentConnectionIsShutDownAndADisarmedOneIsLeftAlone) {
  TSSHWatchdog watchdog;
  TSocketPair quiet;
  {
    TWatchdogScope scope(watchdog, quiet.Ends[0], 1);
    EXPECT_TRUE(quiet.Open());
  }
  EXPECT_FALSE(watchdog.Fired()) << "disarmed before the stall time";
  EXPECT_TRUE(quiet.Open());

  TSocketPair stalled;
  watchdog.Arm(stalled.Ends[0], 1);
  ASSERT_TRUE(WaitUntilFired(watchdog));
  char byte = 0;
  EXPECT_EQ(::recv(stalled.Ends[0], &byte, 1, 0), 0) << "a blocked read returns once shut down";
  EXPECT_TRUE(watchdog.Disarm());
  EXPECT_TRUE(quiet.Open()) << "only the watched connection is shut down";
}

TEST(SSHWatchdogTest, DescriptorNumberReusedWhileArmedIsNotShutDown) {
  TSSHWatchdog watchdog;
  auto watched = std::make_unique<TSocketPair>();
  const int number = watched->Ends[0];
  watchdog.Arm(number, 1);
  // The connection's owner closes its socket while the watchdog still watches it (a failed
  // call closing its connection), and the number goes to the next socket opened.
  watched->CloseNear();
  TSocketPair reused;
  if (reused.Ends[0] != number) GTEST_SKIP() << "the descriptor number was not reused";
  ASSERT_TRUE(WaitUntilFired(watchdog));
  EXPECT_TRUE(reused.Open()) << "the watchdog shut down a socket it was never given";
  watchdog.Disarm();
}

}  // namespace
