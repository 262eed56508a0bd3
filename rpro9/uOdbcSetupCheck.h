// Why an ODBC data source cannot be opened, read from unixODBC's own files: the data
// source missing from odbc.ini, its driver missing from odbcinst.ini, or the driver's
// library missing or unloadable. The driver manager only says "Data source name not
// found"; this names the file and the name an administrator has to edit.
#pragma once

#include <QString>

namespace OdbcSetupCheck {

// The set-up fault behind a failed open of Connection (a data source name, or a
// connection string with DRIVER=...), as a sentence naming the file and the name; empty
// when the data source and its driver are in order (the fault lies elsewhere: the
// network, the database, the login). Loads the driver's library to see that it loads.
QString Problem(const QString& connection);

}  // namespace OdbcSetupCheck
