// Writes "<key>=<n>" into section "Race" for n = 1..count, one write at a time, so two
// of these running at once show whether any update is lost.
#include "framework/uIniFile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ini_writer FILE KEY COUNT\n");
    return 2;
  }
  TIniFile ini(QString::fromLocal8Bit(argv[1]));
  const QString key = QString::fromLocal8Bit(argv[2]);
  const int count = std::atoi(argv[3]);
  try {
    for (int i = 1; i <= count; ++i) ini.WriteInteger(QStringLiteral("Race"), key, i);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
