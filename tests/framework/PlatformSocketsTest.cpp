// The socket helpers a connection uses to cut itself loose from a peer that stopped
// answering: the sockets opened across a connect are found, shutting one down wakes a
// reader blocked on it, and a descriptor since reused by another socket is left alone.
#include "framework/uPlatform.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <thread>

namespace {

struct TSocketPair {
  int Ends[2] = {-1, -1};
  TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Ends), 0); }
  ~TSocketPair() {
    for (int end : Ends)
      if (end >= 0) ::close(end);
  }
};

TEST(PlatformSocketsTest, SocketsOpenedAcrossACallAreFoundAndCutWakesABlockedReader) {
  const TSocketPair before;
  const std::vector<Platform::TSocketHandle> known = Platform::openSockets();
  const TSocketPair opened;
  const std::vector<Platform::TSocketHandle> found = Platform::socketsOpenedSince(known, Platform::openSockets());
  ASSERT_EQ(found.size(), 2u);
  for (const Platform::TSocketHandle& socket : found)
    EXPECT_TRUE(socket.Descriptor == opened.Ends[0] || socket.Descriptor == opened.Ends[1]) << socket.Descriptor;

  // A read that nothing will ever answer, as on a frozen server.
  ssize_t got = 1;
  std::thread reader([&] {
    char byte = 0;
    got = ::recv(opened.Ends[0], &byte, 1, 0);
  });
  const Platform::TSocketHandle& reading = found[0].Descriptor == opened.Ends[0] ? found[0] : found[1];
  EXPECT_TRUE(Platform::shutdownSocket(reading));
  reader.join();  // returns only because of the cut
  EXPECT_EQ(got, 0);
}

TEST(PlatformSocketsTest, ADescriptorReusedByAnotherSocketIsNotCut) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  Platform::TSocketHandle old;
  for (const Platform::TSocketHandle& socket : Platform::openSockets())
    if (socket.Descriptor == ends[0]) old = socket;
  ASSERT_EQ(old.Descriptor, ends[0]);
  ::close(ends[0]);
  ::close(ends[1]);
  // The lowest free numbers come back: the new pair takes the old descriptors.
  const TSocketPair reused;
  ASSERT_EQ(reused.Ends[0], old.Descriptor);
  EXPECT_FALSE(Platform::shutdownSocket(old));
  const char byte = 'x';
  EXPECT_EQ(::send(reused.Ends[0], &byte, 1, MSG_NOSIGNAL), 1);  // still whole
}

}  // namespace
