// Reader for PuTTY's key files ("PuTTY-User-Key-File-2", and version 3 when unencrypted):
// turns the key into the OpenSSH private-key form the key storage keeps.
#pragma once

#include <QByteArray>

namespace PuttyKeyFile {

// True when the text starts like a PuTTY key file.
bool IsPuttyKey(const QByteArray& text);

// The key as OpenSSH private-key file text. Throws EKeyStorageError when the file is
// protected by a passphrase, its check value does not match (damaged or edited), or
// it is of an unknown version or key type.
QByteArray ToOpenSSH(const QByteArray& text);

}  // namespace PuttyKeyFile
