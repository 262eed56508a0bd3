// The errors of the file transfer subsystem: transport failures of the two protocols,
// refusals of the servers and problems with the local key files.
#pragma once

#include "framework/uExceptions.h"

// The FTP connection failed at the socket level: refused, broken, or silent past a
// timeout. Code is the transport's error number, shown in retry notices.
class EFTPSocketError : public Exception {
public:
  EFTPSocketError(const QString& message, int code) : Exception(message), FCode(code) {}
  int Code() const { return FCode; }

private:
  int FCode;
};

// The FTP server answered, but refused or failed a command; the text holds its reply.
class EFTPReplyError : public Exception {
  using Exception::Exception;
};

// The SSH connection failed: connect, host key, login, or a connection that broke or went
// silent past a timeout. Only a new connection can help.
class ESSHError : public Exception {
  using Exception::Exception;
};

// The SFTP server refused one request (no such file, permission denied, failure); the
// connection itself is still usable.
class ESFTPError : public Exception {
public:
  ESFTPError(const QString& message, int code) : Exception(message), FCode(code) {}
  int Code() const { return FCode; }

private:
  int FCode;
};

// A key file could not be read, understood or written.
class EKeyStorageError : public Exception {
  using Exception::Exception;
};
