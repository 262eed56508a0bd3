// The ODBC set-up check: unixODBC's configuration read through its installer library,
// the driver's library loaded as the driver manager would.
#include "rpro9/uOdbcSetupCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

#include <odbcinst.h>

// unixODBC's own file locations (odbcinstext.h shares odbcinst.h's include guard, so its
// declarations cannot be included beside it). Each fills a buffer of FILENAME_MAX bytes.
extern "C" {
char* odbcinst_system_file_path(char* buffer);
char* odbcinst_system_file_name(char* buffer);
char* odbcinst_user_file_path(char* buffer);
}

namespace OdbcSetupCheck {

namespace {

QString Value(const QString& section, const char* key, const char* file) {
  char buffer[2048] = {};
  SQLGetPrivateProfileString(section.toUtf8().constData(), key, "", buffer, sizeof buffer, file);
  return QString::fromUtf8(buffer).trimmed();
}

bool SectionExists(const QString& section, const char* file) {
  char buffer[2048] = {};
  return SQLGetPrivateProfileString(section.toUtf8().constData(), nullptr, "", buffer, sizeof buffer, file) > 0 &&
         buffer[0] != '\0';
}

QString SystemFolder() {
  char path[FILENAME_MAX + 1] = {};
  return QString::fromLocal8Bit(odbcinst_system_file_path(path));
}

QString DriversFile() {
  char name[FILENAME_MAX + 1] = {};
  return SystemFolder() + QLatin1Char('/') + QString::fromLocal8Bit(odbcinst_system_file_name(name));
}

QString DataSourceFiles() {
  // The user's data sources are ".odbc.ini" in the folder unixODBC takes as the home.
  char path[FILENAME_MAX + 1] = {};
  const QString user = QString::fromLocal8Bit(odbcinst_user_file_path(path)) + QStringLiteral("/.odbc.ini");
  return SystemFolder() + QStringLiteral("/odbc.ini or ") + user;
}

// A bare library name is looked up as the driver manager does: in the linker's paths,
// then in its own driver folder.
QString LibraryProblem(const QString& driver, const QString& library) {
  QStringList candidates{library};
  if (!library.contains(QLatin1Char('/'))) {
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/local/lib/odbc", "/usr/local/lib"})
      candidates << QString::fromLatin1(folder) + QLatin1Char('/') + library;
  } else if (!QFileInfo::exists(library)) {
    return QStringLiteral("the ODBC driver \"%1\" is registered in %2 as the library %3, which does not exist")
        .arg(driver, DriversFile(), library);
  }
  QString firstError;
  for (const QString& candidate : candidates) {
    QLibrary loader(candidate);
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // Left loaded: drivers are not made to be unloaded, and the driver manager loads it next.
    if (loader.load()) return {};
    if (firstError.isEmpty()) firstError = loader.errorString();
  }
  return QStringLiteral("the ODBC driver \"%1\" (the library %2, registered in %3) cannot be loaded: %4")
      .arg(driver, library, DriversFile(), firstError);
}

QString DriverProblem(const QString& driver, const QString& usedBy) {
  if (driver.contains(QLatin1Char('/'))) return LibraryProblem(driver, driver);
  const QString library = Value(driver, "Driver", "odbcinst.ini");
  if (library.isEmpty())
    return QStringLiteral(
               "%1 names the ODBC driver \"%2\", which is not registered in %3 (a [%2] section with "
               "Driver= the driver's library)")
        .arg(usedBy, driver, DriversFile());
  return LibraryProblem(driver, library);
}

}  // namespace

QString Problem(const QString& connection) {
  const QString text = connection.trimmed();
  if (text.contains(QLatin1Char('='))) {
    // A connection string: only its driver can be checked here.
    static const QRegularExpression driverKey(QStringLiteral("(?:^|;)\\s*DRIVER\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto match = driverKey.match(text);
    if (!match.hasMatch()) return {};
    QString driver = match.captured(1).trimmed();
    if (driver.startsWith(QLatin1Char('{'))) driver = driver.mid(1, driver.size() - 2);
    return DriverProblem(driver, QStringLiteral("the connection string"));
  }
  const QString driver = Value(text, "Driver", "odbc.ini");
  if (driver.isEmpty())
    return SectionExists(text, "odbc.ini")
               ? QStringLiteral("the ODBC data source \"%1\" has no Driver= line in %2").arg(text, DataSourceFiles())
               : QStringLiteral("the ODBC data source \"%1\" is not defined: there is no [%1] section in %2")
                     .arg(text, DataSourceFiles());
  return DriverProblem(driver, QStringLiteral("the ODBC data source \"%1\"").arg(text));
}

}  // namespace OdbcSetupCheck
