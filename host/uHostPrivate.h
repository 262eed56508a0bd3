// What the host's own units share and nobody else sees: the tag of the host's log lines,
// the program's title and the administrator's text of an error.
#pragma once

#include "framework/uExceptions.h"

#include <QString>
#include <exception>

namespace HostPrivate {

// The tag of every line the host logs for itself.
inline const QString kMain = QStringLiteral("main");
inline const QString kProgramTitle = QStringLiteral("Quayhost");

// The administrator's text of an error of ours, or the library's text of any other.
inline QString errorMessage(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}

}  // namespace HostPrivate
