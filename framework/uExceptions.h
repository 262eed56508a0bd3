// The exception family used inside every deliverable. Nothing of it crosses a module
// boundary: contract operations turn it into a status (see uPluginIntf).
#pragma once

#include <QString>
#include <stdexcept>

// Base of every error this system raises on purpose; its text is for an administrator.
class Exception : public std::runtime_error {
public:
  explicit Exception(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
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
