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

// The server answered, but refused one request (no such file, permission denied, a
// failure of its own); the connection itself is still usable. The text holds its words.
class ERemoteRefusal : public Exception {
  using Exception::Exception;
};

// The FTP server answered, but refused or failed a command; the text holds its reply.
class EFTPReplyError : public ERemoteRefusal {
  using ERemoteRefusal::ERemoteRefusal;
};

// The SSH connection failed: connect, host key, login, or a connection that broke or went
// silent past a timeout. Only a new connection can help.
class ESSHError : public Exception {
  using Exception::Exception;
};

// The SFTP server refused one request (no such file, permission denied, failure); the
// connection itself is still usable.
class ESFTPError : public ERemoteRefusal {
public:
  ESFTPError(const QString& message, int code) : ERemoteRefusal(message), FCode(code) {}
  int Code() const { return FCode; }

private:
  int FCode;
};

// One file did not reach its final place on the server. The text is the line the client
// has always logged for it ("FTP ERROR Uploading: ..."), the server's words included.
class EUploadFailed : public Exception {
  using Exception::Exception;
};

// A key file could not be read, understood or written.
class EKeyStorageError : public Exception {
  using Exception::Exception;
};

// The proxy the transfer goes through could not be reached, or refused its login, the
// server's port or the server. The text names the proxy, never the server's words.
class EProxyError : public Exception {
  using Exception::Exception;
};
