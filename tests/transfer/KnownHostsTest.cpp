// known_hosts as OpenSSH writes it: revoked keys are refused naming their line, hashed
// names (ssh-keygen -H) match, wildcards and negations decide as in OpenSSH, and
// certificate authorities are reported rather than skipped in silence.
#include "tests/support/TestSupport.h"
#include "transfer/uHostKeyVerifier.h"
#include "transfer/uKnownHosts.h"
#include "transfer/uTransferErrors.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QByteArray kServerKey = "AAAAC3NzaC1lZDI1NTE5AAAAIGx8a2KePs0CE9yG2ylkI3gPbsTeov2b9LLkWyiQ8gky";
const QByteArray kOtherKey = "AAAAC3NzaC1lZDI1NTE5AAAAICujef/CbUsNYY1vLL5P5DOlIrS2Qyks/NpwfDac16ws";

// Each test gets its own temporary folder holding a file named known_hosts. FLog collects every
// text the verifier passes to its log callback, which the certificate authority test reads.
class KnownHostsTest : public ::testing::Test {
protected:
  QTemporaryDir FData;
  QStringList FLog;

  QString File() const { return FData.filePath(QStringLiteral("known_hosts")); }
  void Write(const QByteArray& content) const { TestSupport::writeFile(File(), content); }
  // The verifier's answer for the server key of sftp.example.com on Port: "" when
  // trusted, else the error text.
  QString Verify(int port = 22, const QString& pin = {}) {
    // The store and verifier are built anew on each call, so every Verify reads the file as the
    // last Write left it; rows that rewrite the file in a loop rely on this.
    const TKnownHostsStore store(FData.path());
    const THostKeyVerifier verifier(store, {QStringLiteral("sftp.example.com"), port, pin, true, {}},
                                    [this](const QString& text) { FLog.append(text); });
    try {
      verifier.Verify(TSSHPublicKey::FromBase64(kServerKey));
      return {};
    } catch (const ESSHError& error) {
      return error.Message();
    }
  }
};

TEST_F(KnownHostsTest, RevokedKeyIsRefusedNamingItsLineWhateverElseTrustsIt) {
  const struct {
    const char* Name;
    QByteArray File;
    QString Pin;
    int Line;  // 0: trusted
  } cases[] = {
      {"revoked for every host beside a plain line",
       "sftp.example.com ssh-ed25519 " + kServerKey + "\n@revoked * ssh-ed25519 " + kServerKey + "\n",
       {},
       2},
      {"revoked by name before the plain line",
       "# keys\n@revoked sftp.example.com ssh-ed25519 " + kServerKey + "\nsftp.example.com ssh-ed25519 " + kServerKey +
           "\n",
       {},
       2},
      {"revoked although pinned", "@revoked * ssh-ed25519 " + kServerKey + "\n",
       TSSHPublicKey::FromBase64(kServerKey).SHA256Fingerprint(), 1},
      {"another key revoked",
       "sftp.example.com ssh-ed25519 " + kServerKey + "\n@revoked * ssh-ed25519 " + kOtherKey + "\n",
       {},
       0},
      {"revoked for another host only",
       "sftp.example.com ssh-ed25519 " + kServerKey + "\n@revoked other.example.com ssh-ed25519 " + kServerKey + "\n",
       {},
       0},
  };
  // Every row overwrites the same file, so no row sees another row's entries.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    Write(row.File);
    const QString error = Verify(22, row.Pin);
    if (row.Line == 0) {
      EXPECT_EQ(error, QString());
      continue;
    }
    EXPECT_TRUE(error.contains(QStringLiteral("revoked"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("known_hosts line %1").arg(row.Line))) << error.toStdString();
    // A revoked key is also left out of Find, even where a plain line for the same host lists it,
    // as in the first row.
    EXPECT_TRUE(TKnownHostsStore(FData.path()).Find(QStringLiteral("sftp.example.com"), 22).isEmpty());
  }
}

TEST_F(KnownHostsTest, HashedNamesMatchAsOpenSSHWritesThem) {
  Write("sftp.example.com ssh-ed25519 " + kServerKey + "\n[sftp.example.com]:2222 ssh-ed25519 " + kOtherKey +
        "\nother.example.com ssh-ed25519 " + kOtherKey + "\n");
  // ssh-keygen -H rewrites the file in place, replacing each host field with a |1|-prefixed hash;
  // a nonzero exit status stops the test here.
  ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                              {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), File()}),
            0);
  // Without this check, the Find calls below could pass on names that were never hashed.
  ASSERT_TRUE(TestSupport::readFile(File()).startsWith("|1|")) << "ssh-keygen did not hash the file";
  const TKnownHostsStore store(FData.path());
  EXPECT_EQ(store.Find(QStringLiteral("sftp.example.com"), 22),
            QList<TSSHPublicKey>{TSSHPublicKey::FromBase64(kServerKey)});
  // The hashed line was made from the bracket form "[sftp.example.com]:2222", so a match here
  // shows that the lookup lower-cases the name and uses the bracket form for a port other than 22.
  EXPECT_EQ(store.Find(QStringLiteral("SFTP.Example.com"), 2222),
            QList<TSSHPublicKey>{TSSHPublicKey::FromBase64(kOtherKey)})
      << "OpenSSH hashes the name in lower case";
  // Only the port-2222 key comes back: the bare-name line for port 22 does not answer a lookup on
  // another port.
  EXPECT_EQ(store.Find(QStringLiteral("sftp.example.com"), 2222),
            QList<TSSHPublicKey>{TSSHPublicKey::FromBase64(kOtherKey)});
  EXPECT_TRUE(store.Find(QStringLiteral("third.example.com"), 22).isEmpty());
  // The default port 22 finds the hashed bare-name line, so the server key is trusted.
  EXPECT_EQ(Verify(), QString());

  // Accepting a new key for a host replaces its hashed line too.
  store.Remember(QStringLiteral("sftp.example.com"), 22, TSSHPublicKey::FromBase64(kOtherKey));
  // Find returns exactly one key, so the old hashed entry is not kept beside the new one.
  EXPECT_EQ(store.Find(QStringLiteral("sftp.example.com"), 22),
            QList<TSSHPublicKey>{TSSHPublicKey::FromBase64(kOtherKey)});
  // Lines for other hosts are left as they were.
  EXPECT_EQ(store.Find(QStringLiteral("other.example.com"), 22),
            QList<TSSHPublicKey>{TSSHPublicKey::FromBase64(kOtherKey)});
}

// The first argument is a known_hosts host field; the second is the concrete host name being
// looked up, in bracket form for a port other than 22.
TEST_F(KnownHostsTest, HostFieldPatterns) {
  const struct {
    const char* Name;
    QByteArray Field;
    QString Pattern;
    bool Matches;
  } cases[] = {
      {"plain", "sftp.example.com", QStringLiteral("sftp.example.com"), true},
      {"letter case", "SFTP.Example.com", QStringLiteral("sftp.example.com"), true},
      {"in a list", "a.example.com,sftp.example.com", QStringLiteral("sftp.example.com"), true},
      {"star", "*.example.com", QStringLiteral("sftp.example.com"), true},
      {"star is not a suffix match", "*.example.com", QStringLiteral("sftp.example.com.evil"), false},
      {"question mark", "sftp?.example.com", QStringLiteral("sftp1.example.com"), true},
      {"negation wins", "*.example.com,!sftp.example.com", QStringLiteral("sftp.example.com"), false},
      {"negation alone matches nothing", "!other.example.com", QStringLiteral("sftp.example.com"), false},
      {"port form", "[sftp.example.com]:2222", QStringLiteral("[sftp.example.com]:2222"), true},
      {"brackets are plain characters", "[*.example.com]:2222", QStringLiteral("[sftp.example.com]:2222"), true},
      {"star at both ends", "*example*", QStringLiteral("sftp.example.com"), true},
      {"star matches nothing too", "sftp*.example.com", QStringLiteral("sftp.example.com"), true},
      {"question mark needs one character", "sftp?.example.com", QStringLiteral("sftp.example.com"), false},
      {"bare name is not another port", "sftp.example.com", QStringLiteral("[sftp.example.com]:2222"), false},
      {"broken hash", "|1|c2FsdA==|aGFzaA==", QStringLiteral("sftp.example.com"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // A negated entry excludes the name even when another entry in the list matches, and a field
    // of negations alone matches nothing. Brackets and the port are literal text, so a star inside
    // them still matches. A malformed hashed field yields false rather than throwing, since a
    // throw would fail this line.
    EXPECT_EQ(TKnownHostsStore::HostFieldMatches(row.Field, row.Pattern), row.Matches);
  }
}

TEST_F(KnownHostsTest, CertificateAuthorityIsReportedAsNotSupported) {
  Write("@cert-authority *.example.com ssh-ed25519 " + kServerKey + "\n");
  // The only line is a CA line, so no key is trusted and Verify returns an error.
  EXPECT_NE(Verify(), QString()) << "a CA line trusts nothing";
  // ASSERT stops here so that FLog.first() is never called on an empty list.
  ASSERT_FALSE(FLog.isEmpty());
  EXPECT_TRUE(FLog.first().contains(QStringLiteral("known_hosts line 1: @cert-authority is not supported")))
      << FLog.join(QLatin1Char('\n')).toStdString();
}

// known_hosts past the size limit fails the check with the reason rather than being read.
TEST_F(KnownHostsTest, FileLargerThanTheLimitIsRefused) {
  // Every generated file starts with this trusting line, so any refusal comes from the size alone.
  const QByteArray line = "sftp.example.com ssh-ed25519 " + kServerKey + "\n";
  const struct {
    const char* Name;
    qint64 Size;
    bool Refused;
  } cases[] = {
      {"at the limit", TKnownHostsStore::kMaxFileSize, false},
      {"one byte over", TKnownHostsStore::kMaxFileSize + 1, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // The total is exactly Size: for a line of n bytes, the file holds n bytes, then Size - n - 1
    // '#' characters, then one newline. The padding reads as a single comment line.
    Write(line + QByteArray(row.Size - line.size() - 1, '#') + "\n");
    const QString error = Verify();
    // A file exactly at the limit is still read and trusts the key, so the limit is inclusive.
    if (!row.Refused) {
      EXPECT_EQ(error, QString());
      continue;
    }
    EXPECT_TRUE(error.contains(QStringLiteral("larger than %1 bytes").arg(TKnownHostsStore::kMaxFileSize)))
        << error.toStdString();
    // Remember refuses an oversized file with EKeyStorageError instead of rewriting it.
    EXPECT_THROW(TKnownHostsStore(FData.path())
                     .Remember(QStringLiteral("sftp.example.com"), 22, TSSHPublicKey::FromBase64(kOtherKey)),
                 EKeyStorageError);
    // The unchanged size shows that Remember wrote nothing.
    EXPECT_EQ(QFileInfo(File()).size(), row.Size) << "the file stays as it was";
  }
}

}  // namespace
