// The exception family used inside every deliverable. Nothing of it crosses a module
// boundary: contract operations turn it into a status (see uPluginIntf).
#pragma once

#include <QString>
#include <stdexcept>

// Base of every error this system raises on purpose; its text is for an administrator.
class Exception : public std::runtime_error {
public:
  explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

private:
  QString FMessage;
};

// A caller broke the calling order of an object (for example Load before the file name).
class EProgrammingError : public Exception {
  using Exception::Exception;
};

// Reading or writing the INI file failed.
class EIniFileException : public Exception {
  using Exception::Exception;
};

// The declared-field engine met a value it cannot convert.
class EIniPersist : public Exception {
  using Exception::Exception;
};

// A contract operation returned a failure status.
class EPluginCallFailed : public Exception {
  using Exception::Exception;
};

// The text of any exception for the log or a message: ours carry the administrator's
// words; every other library's what() is taken as UTF-8 (Qt, libssh and libcurl all
// speak it), never as the machine's 8-bit code page.
inline QString ExceptionText(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}
