// What the host's own units share and nobody else sees: the tag of the host's log lines
// and the program's title.
#pragma once

#include <QString>

namespace HostPrivate {

// The tag of every line the host logs for itself.
inline const QString kMain = QStringLiteral("main");
inline const QString kProgramTitle = QStringLiteral("Quayhost");

}  // namespace HostPrivate
