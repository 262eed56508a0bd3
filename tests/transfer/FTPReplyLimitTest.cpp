// One FTP reply is held within limits (lines and bytes), the greeting before TLS too: a
// server that sends more fails the connection with the limit named. The server is a
// scripted loopback socket, as no stock server sends such replies.
#include "transfer/uFTPTransport.h"
#include "transfer/uTransferErrors.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <thread>

namespace {

// Accepts one connection, sends Greeting, then answers the login commands as a server
// that has logged the user in.
class TScriptedFtpServer {
public:
  // The address's port is left at zero, so the kernel chooses a free loopback port, which
  // getsockname reads back.
  explicit TScriptedFtpServer(QByteArray greeting) : FGreeting(std::move(greeting)) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(FListener, 1);
    socklen_t length = sizeof address;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    // The thread starts after listen, so the client's connect is queued even before Serve calls
    // accept.
    FThread = std::thread([this] { Serve(); });
  }
  // Shutting the listener down wakes an accept still waiting when no client came, so the join
  // cannot hang.
  ~TScriptedFtpServer() {
    ::shutdown(FListener, SHUT_RDWR);
    ::close(FListener);
    FThread.join();
  }
  int Port() const { return FPort; }

private:
  static void Send(int client, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
      // send may write only part of the buffer, so the loop resends the rest; MSG_NOSIGNAL turns a
      // closed peer into an error instead of SIGPIPE ending the test program.
      const ssize_t count = ::send(client, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) return;
      sent += count;
    }
  }
  // Serves one client only; the loop ends when the client closes or the receive fails.
  void Serve() {
    const int client = ::accept(FListener, nullptr, nullptr);
    if (client < 0) return;
    Send(client, FGreeting);
    QByteArray pending;
    char buffer[4096];
    for (;;) {
      const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      pending.append(buffer, count);
      // Each complete line is handled and then cut from pending; a partial line waits for more
      // bytes.
      for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
        // Only the first four characters matter, uppercased, so "pass secret\r\n" becomes "PASS";
        // any other command gets "200 OK".
        const QByteArray command = pending.left(end).trimmed().left(4).toUpper();
        if (command == "USER")
          Send(client, "331 Password please\r\n");
        else if (command == "PASS")
          Send(client, "230 Logged in\r\n");
        else if (command == "PWD")
          Send(client, "257 \"/\" is the folder\r\n");
        else if (command == "QUIT")
          Send(client, "221 Bye\r\n");
        else
          Send(client, "200 OK\r\n");
      }
    }
    ::close(client);
  }

  QByteArray FGreeting;
  int FListener = -1;
  int FPort = 0;
  std::thread FThread;
};

// Each line costs width plus six bytes; Lines(800, 100) is 84800 bytes over 801 lines, Lines(999,
// 40) is 45965 bytes over exactly 1000 lines, and Lines(1001, 4) is 1002 lines.
QByteArray Lines(int count, int width) {
  QByteArray text;
  for (int i = 0; i < count; ++i) text += "220-" + QByteArray(width, 'x') + "\r\n";
  return text + "220 Ready\r\n";
}

TEST(FTPReplyLimitTest, OversizedRepliesFailTheConnectionWithTheLimitNamed) {
  const struct {
    const char* Name;
    QByteArray Greeting;
    QString Error;  // empty: the connection is made
  } cases[] = {
      {"a short greeting", "220 Ready\r\n", {}},
      {"many lines within the limits", Lines(999, 40), {}},
      {"one line too many", Lines(1001, 4), QStringLiteral("more than 1000 lines")},
      {"one long line, which the FTP library cuts to its buffer",
       "220-" + QByteArray(100'000, 'y') + "\r\n220 Ready\r\n",
       {}},
      {"too many bytes in short lines", Lines(800, 100), QStringLiteral("more than 65536 bytes")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    TScriptedFtpServer server(row.Greeting);
    TFTPTransport transport;
    TFTPConnectOptions options;
    options.Host = QStringLiteral("127.0.0.1");
    options.Port = server.Port();
    options.Username = QStringLiteral("user");
    options.Password = QStringLiteral("secret");
    options.ConnectTimeout = 5;
    options.ResponseTimeout = 5;
    QString error;
    // A refused connection throws Exception, whose message is kept for comparison.
    try {
      transport.Connect(options);
      EXPECT_TRUE(transport.Connected());
    } catch (const Exception& failure) {
      error = failure.Message();
    }
    // Disconnect runs in both outcomes, so the server thread sees its client close before the
    // server is destroyed.
    transport.Disconnect();
    // The limit is matched as part of the message, not the whole text.
    if (row.Error.isEmpty())
      EXPECT_EQ(error, QString());
    else
      EXPECT_TRUE(error.contains(row.Error)) << error.toStdString();
  }
}

}  // namespace
