#include "export/uDeliveryRecord.h"

#include "framework/uExceptions.h"
#include "framework/uPlatform.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The second line of a record whose move happened: the word, a tab and where it went.
const QByteArray kDeliveredMark = QByteArrayLiteral("delivered");
}  // namespace

TDeliveryRecord::TDeliveryRecord(const QString& exportFile)
    : FExportFile(exportFile), FFileName(exportFile + Suffix()) {}

const QString& TDeliveryRecord::Suffix() {
  static const QString suffix = QStringLiteral(".delivering");
  return suffix;
}

TDeliveryRecord::TState TDeliveryRecord::Read() const {
  QFile record(FFileName);
  if (!record.exists()) return TState::drNone;
  if (!record.open(QIODevice::ReadOnly)) return TState::drMoving;
  const QList<QByteArray> lines = record.read(64 * 1024).split('\n');
  // The first line names the export file; a record of another file's name vouches for nothing.
  const bool ours = lines.value(0) == QFileInfo(FExportFile).fileName().toUtf8();
  const bool marked = lines.size() > 1 && lines[1].split('\t').value(0) == kDeliveredMark;
  return ours && marked ? TState::drDelivered : TState::drMoving;
}

void TDeliveryRecord::WriteMoving() const { Write(QFileInfo(FExportFile).fileName().toUtf8() + '\n', false); }

void TDeliveryRecord::MarkDelivered(const QString& remotePath) const {
  Write(QFileInfo(FExportFile).fileName().toUtf8() + '\n' + kDeliveredMark + '\t' + remotePath.toUtf8() + '\n', true);
}

// A replacing write goes through "<record>.part", which a killed run leaves for the next
// run's clean-up of the export folder.
void TDeliveryRecord::Write(const QByteArray& text, bool replace) const {
  QFile record(replace ? FFileName + QStringLiteral(".part") : FFileName);
  const bool written = record.open(QIODevice::WriteOnly | QIODevice::Truncate) && record.write(text) == text.size() &&
                       record.flush() && Platform::syncFile(record.handle());
  QString problem = record.errorString();
  record.close();
  if (written && replace) {
    // std::rename replaces the old record in one step; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(record.fileName()).constData(), QFile::encodeName(FFileName).constData()) == 0)
      return;
    problem = QString::fromLocal8Bit(std::strerror(errno));
  } else if (written) {
    return;
  }
  if (replace) QFile::remove(record.fileName());
  throw Exception(QStringLiteral("Could not write the delivery record %1: %2").arg(FFileName, problem));
}

bool TDeliveryRecord::Remove() const { return QFile::remove(FFileName) || !QFile::exists(FFileName); }
