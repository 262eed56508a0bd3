// The existence checks' listing on every FTP server of the matrix: MLSD where the server
// announces it in FEAT, LIST where it does not (vsftpd), and either way the file is found.
#include "tests/interop/InteropServers.h"

#include "transfer/uFTPTransport.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

namespace {

// The test covers each non-SFTP row whose server is up, including proxied rows, which connect
// straight to Server because no proxy options are set. It puts one file, with a space in its name,
// in a fresh folder under Home. It expects MachineListing except on vsftpd rows. Either way it
// expects List to return exactly that one file.
TEST(InteropListingTest, MachineListingWhereOfferedAndTheFileFoundEitherWay) {
  for (const TInteropServer& row : interopServers()) {
    if (row.Sftp) continue;
    SCOPED_TRACE(row.Name);
    if (!TestSupport::serverUp(row.Server, row.Name)) continue;
    // The process id keeps the folders of concurrent runs apart.
    const QString folder = QStringLiteral("listing-%1").arg(::getpid());
    const QString local = row.Home + QLatin1Char('/') + folder;
    QDir().mkpath(local);
    TestSupport::writeFile(local + QStringLiteral("/a b.csv"), "x");
    // When Owner names an account, the folder and file are chowned to it so that the server's
    // account can read them. A null Owner skips this.
    if (const passwd* user = row.Owner ? ::getpwnam(row.Owner) : nullptr) {
      for (const QString& path : {local, local + QStringLiteral("/a b.csv")}) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0);
      }
    }
    TFTPTransport transport;
    TFTPConnectOptions options;
    options.Host = row.Server.Host;
    options.Port = row.Server.Port;
    options.Username = row.Server.User;
    options.Password = row.Server.Password;
    options.UseTLS = row.Tls;
    options.ImplicitTLS = row.ImplicitTls();
    options.CertificateFingerprints = row.Pins();
    transport.Connect(options);
    // vsftpd rows are matched by the "vsftpd_FTPS" name prefix. All other FTP rows must announce
    // MLSD.
    EXPECT_EQ(transport.MachineListing(), !QString::fromLatin1(row.Name).startsWith(QLatin1String("vsftpd_FTPS")));
    transport.ChangeDirectory(folder);
    const QList<TFTPListItem> items = transport.List();
    // Exactly one item proves that the listing holds neither "." nor "..", and that the name with
    // its space came back as a single entry.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Name, QStringLiteral("a b.csv"));
    EXPECT_EQ(items[0].ItemType, fitFile);
    transport.Disconnect();
    QDir(local).removeRecursively();
  }
}

}  // namespace
