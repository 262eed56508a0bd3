// The local key storage: the client's private keys as files in one folder, found by
// name (the server's host name), each kept as name + ".key" in the OpenSSH private-key
// format with mode 0600.
#pragma once

#include <QString>
#include <memory>

struct ssh_key_struct;

// The cipher a key storage is configured with. The storage keeps keys unencrypted,
// guarded by the file mode, while its password is empty (the only case the settings
// allow); a non-empty password is refused rather than silently ignored.
enum TKeyStoreCipher { kscTripleDESCBC };

struct TSSHKeyFree {
  void operator()(ssh_key_struct* key) const;
};
using TSSHKeyPtr = std::unique_ptr<ssh_key_struct, TSSHKeyFree>;

// A private key read from a file, with its text in the OpenSSH private-key format.
struct TLoadedKey {
  TSSHKeyPtr Key;
  QByteArray OpenSSHText;
};

class TSSHKeyStorage {
public:
  const QString& Path() const { return FPath; }
  void SetPath(const QString& value) { FPath = value; }
  TKeyStoreCipher Cipher() const { return FCipher; }
  void SetCipher(TKeyStoreCipher value) { FCipher = value; }
  void SetPassword(const QString& value) { FPassword = value; }

  // Throws EKeyStorageError when Name could not name a file in the folder (empty, a path
  // separator, "." or "..", a control character): key names come from a text box.
  static void CheckKeyName(const QString& name);
  QString KeyFilename(const QString& name) const;
  bool KeyExists(const QString& name) const;

  // The private key Name. Throws EKeyStorageError when the file is missing or unusable.
  TSSHKeyPtr LoadKey(const QString& name) const;
  // Stores Key under Name, replacing an older file. Throws EKeyStorageError.
  void SaveKey(const QString& name, ssh_key_struct* key) const;
  void SaveKey(const QString& name, const TLoadedKey& key) const;
  // Removes the key file; a missing file is no error. Throws EKeyStorageError.
  void DeleteKey(const QString& name) const;

  // A private key from a key file in any supported form: PEM PKCS#1 RSA and DSA, SEC 1
  // EC, PKCS#8, the OpenSSH format and PuTTY files of version 2 (and 3) without
  // passphrase. Throws EKeyStorageError, saying so when the file needs a passphrase.
  static TLoadedKey ReadKeyFile(const QString& filename);
  static TLoadedKey ReadKeyText(const QByteArray& text);
  // A new RSA key. Throws EKeyStorageError.
  static TSSHKeyPtr GenerateRSAKey(int bits);
  // "<type> <base64> " and a line feed: the one-line OpenSSH public key with an empty
  // comment. Throws EKeyStorageError.
  static QByteArray PublicKeyLine(ssh_key_struct* key);

private:
  void CheckReady() const;
  QString FPath;
  TKeyStoreCipher FCipher = kscTripleDESCBC;
  QString FPassword;
};
