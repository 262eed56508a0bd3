// Shared by the fuzz targets: the input as bytes and text, and a private scratch folder
// for the readers that take a file.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// One folder per process in memory-backed storage, made on first use and reused for
// every input so the fuzzer does not wait on the disk.
inline const QString& scratchFolder() {
  static const QString folder = [] {
    QByteArray pattern = QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm/qhfuzz.XXXXXX" : "/tmp/qhfuzz.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return QString::fromLocal8Bit(pattern);
  }();
  return folder;
}

inline QString writeScratch(const QString& name, const QByteArray& content) {
  const QString path = QDir(scratchFolder()).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) std::abort();
  return path;
}

// Splits the input at its first zero byte: two independent texts from one input.
inline std::pair<QByteArray, QByteArray> splitAtZero(const QByteArray& input) {
  const qsizetype zero = input.indexOf('\0');
  if (zero < 0) return {input, QByteArray()};
  return {input.left(zero), input.mid(zero + 1)};
}

}  // namespace FuzzSupport
