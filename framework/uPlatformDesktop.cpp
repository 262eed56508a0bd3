// The platform call that needs the desktop (Qt GUI), in a file of its own: the tools that
// link the framework without a window (the upload benchmark's client) then load no GUI
// libraries at start.
#include "framework/uPlatform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

bool openWithDesktop(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace Platform
