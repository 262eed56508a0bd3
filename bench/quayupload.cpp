// Uploads one file through the file transport, as an export run's upload step does, for
// the upload benchmark. The server's host key is taken on its pinned fingerprint only.
// Exit status 0 when the file reached the server, 1 otherwise (the reason on stderr).
#include "framework/uExceptions.h"
#include "transfer/uFileTransportFactory.h"
#include "transfer/uUploadDelivery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

// Usage problems end with exit status 2: a wrong number of positional arguments or an unreadable
// password file. A failed connection or delivery ends with 1.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Uploads FILE with the transfer client."));
  parser.addHelpOption();
  const QCommandLineOption sftp(QStringLiteral("sftp"), QStringLiteral("Use SFTP (FTP otherwise)."));
  const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Server."), QStringLiteral("name"),
                                QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port."), QStringLiteral("number"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Account."), QStringLiteral("name"));
  const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                        QStringLiteral("File holding the password (not on the command line)."),
                                        QStringLiteral("file"));
  const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Remote folder."), QStringLiteral("path"));
  const QCommandLineOption fingerprint(QStringLiteral("fingerprint"), QStringLiteral("SFTP host key, SHA256:..."),
                                       QStringLiteral("text"));
  parser.addOptions({sftp, host, port, user, passwordFile, folder, fingerprint});
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to upload."));
  parser.process(app);
  // QCommandLineParser::showHelp prints the help and exits the process with the given code, so
  // nothing below runs unless there is exactly one FILE.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  QFile secret(parser.value(passwordFile));
  if (!secret.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "quayupload: cannot read the password file\n");
    return 2;
  }
  // Declared before transport, so it is destroyed after it; on destruction QTemporaryDir removes
  // the folder and any host keys written to it.
  QTemporaryDir keyStore;  // known hosts of this run only
  TFileTransportOptions options;
  options.UseSFTP = parser.isSet(sftp);
  options.Host = parser.value(host);
  // An absent --port gives an empty value, which toInt turns into 0.
  options.Port = parser.value(port).toInt();
  options.Username = parser.value(user);
  // trimmed() drops the line break a password file usually ends with, and with it any spaces at
  // either end of the password.
  options.Password = QString::fromUtf8(secret.readAll().trimmed());
  options.KeyFolder = keyStore.path();
  options.HostKeyFingerprint = parser.value(fingerprint);
  options.Unattended = true;
  const std::unique_ptr<IFileTransport> transport = CreateFileTransport(options);
  // Set before Connect, so connection messages already reach stderr; the bare return 1 after a
  // failed Connect relies on that.
  transport->Events().OnLog = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
  TUploadDelivery delivery(*transport, TUploadFolders(parser.value(folder), QString()), true);
  try {
    transport->Connect();
  } catch (const std::exception&) {
    return 1;  // logged by the transport
  }
  try {
    // The one positional argument, already checked to exist, is the local path handed to the
    // delivery.
    delivery.Deliver(parser.positionalArguments().first());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", qPrintable(ExceptionText(error)));
    return 1;
  }
  transport->Disconnect();
  return 0;
}
