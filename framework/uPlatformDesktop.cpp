// The platform call that needs the desktop (Qt GUI), in a file of its own: it belongs to
// the widgets library, so whatever links only the core carries no GUI library.
#include "framework/uPlatform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

bool openWithDesktop(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace Platform
