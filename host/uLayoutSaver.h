// Keeps small layout values of the window between sessions (per user, QSettings).
#pragma once

#include <QString>

class TLayoutSaver {
public:
  // Values live under the organisation and application names of the program.
  TLayoutSaver(const QString& organization, const QString& application);

  void WriteInteger(const QString& name, int value);
  // The stored value, or defaultValue when none is stored or it is not a number.
  int ReadInteger(const QString& name, int defaultValue) const;

private:
  QString FOrganization;
  QString FApplication;
};
