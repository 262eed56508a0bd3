// Linux implementation of the platform calls.
#include "framework/uPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined bytes map to the C1 control of the
// same value, as Windows does, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF become the byte of the same value. Any other code
// point is searched in the high table, where index plus 0x80 gives the byte. Anything not found
// becomes '?'.
char encodeCp1252(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == codePoint) return static_cast<char>(0x80 + i);
  return '?';
}

// Whether the eight UTF-16 units from Units are all below 0x80.
bool isAscii8(const QChar* units) {
  std::uint64_t first = 0, second = 0;
  std::memcpy(&first, units, sizeof first);
  std::memcpy(&second, units + 4, sizeof second);
  // Masking each 16-bit unit with 0xFF80 keeps its bits 7 to 15, so the OR of the two words is
  // zero only when all eight units are below 0x80. The memcpy calls avoid an unaligned 64-bit
  // load.
  return ((first | second) & 0xFF80FF80FF80FF80ULL) == 0;
}

// Creates the folder if needed, then asks whether this process may create entries in it; an
// existing folder without write access gives false.
bool canWriteFolder(const QString& folder) {
  if (!makePrivateFolder(folder)) return false;
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace

QByteArray toAnsi(const QString& text) {
  QByteArray result;
  appendAnsi(result, text);
  return result;
}

// Each UTF-16 unit yields at most one byte, so the buffer grows by text.size() up front and is
// truncated to the bytes actually written. A surrogate pair uses two units but writes one byte.
void appendAnsi(QByteArray& bytes, QStringView text) {
  // Export files pass through here line by line: no intermediate UCS-4 copy.
  const qsizetype start = bytes.size();
  bytes.resize(start + text.size());
  char* out = bytes.data() + start;
  qsizetype length = 0;
  const QChar* characters = text.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Most of an export is ASCII: eight characters are tested at once and copied as they are.
    while (i + 8 <= text.size() && isAscii8(characters + i)) {
      for (int k = 0; k < 8; ++k) out[length + k] = static_cast<char>(characters[i + k].unicode());
      i += 8;
      length += 8;
    }
    // The eight-unit loop can consume the text to its very end.
    if (i == text.size()) break;
    const char16_t unit = characters[i].unicode();
    // A valid pair is a character beyond the BMP and is written as '?'. A lone surrogate falls
    // through to encodeCp1252, which finds no match and also gives '?'.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(characters[i + 1].unicode())) {
      ++i;  // one character outside the code page
      out[length++] = '?';
      continue;
    }
    out[length++] = unit < 0x80 ? static_cast<char>(unit) : encodeCp1252(unit);
  }
  bytes.truncate(start + length);
}

// Each byte becomes one character: bytes 0x80 to 0x9F go through the table, and every other byte
// becomes the Unicode character of equal value.
QString fromAnsi(const QByteArray& bytes) {
  QString result;
  result.reserve(bytes.size());
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    result.append(value >= 0x80 && value < 0xA0 ? QChar(kCp1252High[value - 0x80]) : QChar(value));
  }
  return result;
}

QString moduleSuffix() {
#ifdef Q_OS_WIN
  return QStringLiteral(".dll");
#else
  return QStringLiteral(".so");
#endif
}

// Order of choice: the override variable (created, then made absolute), then /var/lib/<name> if it
// can be created and written, then <XDG_DATA_HOME or ~/.local/share>/<name>. For example, name
// "app" with no override, run by a user who cannot write /var/lib, gives ~/.local/share/app.
QString applicationDataFolder(const QString& programBaseName) {
  const QString overridden = qEnvironmentVariable("QUAYHOST_DATA_DIR");
  if (!overridden.isEmpty()) {
    makePrivateFolder(overridden);
    return QDir::cleanPath(QDir(overridden).absolutePath());
  }
  const QString shared = QStringLiteral("/var/lib/") + programBaseName;
  if (canWriteFolder(shared)) return shared;
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  const QString personal = QDir::cleanPath(dataHome + QLatin1Char('/') + programBaseName);
  makePrivateFolder(personal);
  return personal;
}

// Same order as applicationDataFolder, but nothing is created; the shared folder is chosen when it
// can be read and entered.
QString readableDataFolder(const QString& programBaseName) {
  const QString overridden = qEnvironmentVariable("QUAYHOST_DATA_DIR");
  if (!overridden.isEmpty()) return QDir::cleanPath(QDir(overridden).absolutePath());
  const QString shared = QStringLiteral("/var/lib/") + programBaseName;
  if (::access(QFile::encodeName(shared).constData(), R_OK | X_OK) == 0) return shared;
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(dataHome + QLatin1Char('/') + programBaseName);
}

bool syncFile(int fileDescriptor) { return ::fsync(fileDescriptor) == 0; }

// Only starts writeback of dirty pages from offset to the end of the file (a length of 0 means to
// the end) and does not wait; where the flag is undefined it does nothing. syncFile is still
// needed for durability.
void startWriteback(int fileDescriptor, qint64 offset) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fileDescriptor, offset, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fileDescriptor;
  (void)offset;
#endif
}

void TLargeBufferFree::operator()(char* buffer) const { std::free(buffer); }

// Requests of 2 MiB or more are aligned to, and rounded up to, whole 2 MiB pages; smaller ones use
// 64 bytes, and a zero request counts as 1. For example, 3 MiB rounds to 4 MiB and 100 bytes to
// 128, which meets aligned_alloc's rule that size be a multiple of alignment. A null result means
// the allocation failed.
TLargeBuffer allocateLargeBuffer(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20, kCacheLine = 64;
  // A buffer smaller than a huge page would make a whole one resident.
  const std::size_t unit = bytes >= kHugePage ? kHugePage : kCacheLine;
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + unit - 1) / unit * unit;
  TLargeBuffer buffer(static_cast<char*>(std::aligned_alloc(unit, rounded)));
#ifdef MADV_HUGEPAGE
  if (buffer && unit == kHugePage) ::madvise(buffer.get(), rounded, MADV_HUGEPAGE);  // a hint
#endif
  return buffer;
}

// Creates each ancestor in turn with mode 0700, further narrowed by the umask, and ignores errors
// such as an existing entry. The result only says whether the full path is a directory at the end,
// so a folder that already existed with a wider mode also yields true.
bool makePrivateFolder(const QString& path) {
  const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
  QString partial;
  for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    partial += QLatin1Char('/') + part;
    ::mkdir(QFile::encodeName(partial).constData(), 0700);  // an existing folder stays as it is
  }
  return QFileInfo(absolute).isDir();
}

std::FILE* openPrivateAppend(const QString& path) {
  // O_CREAT with 0600 makes a new file private, while an existing file keeps its mode. O_APPEND
  // places every write at the current end of the file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* handle = ::fdopen(fd, "ab");
  // Without this close, a failed fdopen would leave the descriptor open.
  if (!handle) ::close(fd);
  return handle;
}

// Reads a named file from the folder in $CREDENTIALS_DIRECTORY and refuses any name containing
// '/'. Content is capped at 64 KiB; one trailing LF and then one CR are dropped, so "secret\r\n"
// gives "secret".
std::optional<QString> serviceCredential(const QString& name) {
  const QString folder = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
  if (folder.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
  const QString path = QDir(folder).filePath(name);
  if (!QFileInfo::exists(path)) return std::nullopt;
  const auto bytes = readRegularFile(path, 64 * 1024, nullptr);
  if (!bytes) return std::nullopt;
  QString text = QString::fromUtf8(*bytes);
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

// Runs systemctl with a 3-second limit to get the unit's four credential properties. A timeout,
// crash or non-zero exit kills the process and returns an empty list.
QStringList unitCredentialNames(const QString& unit) {
  QProcess systemctl;
  systemctl.start(QStringLiteral("systemctl"),
                  {QStringLiteral("show"), QStringLiteral("--property=LoadCredential"),
                   QStringLiteral("--property=LoadCredentialEncrypted"), QStringLiteral("--property=SetCredential"),
                   QStringLiteral("--property=SetCredentialEncrypted"), unit});
  if (!systemctl.waitForFinished(3000) || systemctl.exitStatus() != QProcess::NormalExit || systemctl.exitCode() != 0) {
    systemctl.kill();
    systemctl.waitForFinished(1000);
    return {};
  }
  // "LoadCredentialEncrypted=ftp-password:/etc/quayhost/ftp-password.cred" per credential.
  QStringList names;
  for (const QString& line : QString::fromUtf8(systemctl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    // section keeps everything after the first '='. So "LoadCredential=a:/p b:/q" splits into
    // "a:/p" and "b:/q", which give names a and b. A line without '=' gives nothing, and a name
    // seen in several properties is kept once.
    const QString value = line.section(QLatin1Char('='), 1);
    for (const QString& entry : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString name = entry.section(QLatin1Char(':'), 0, 0);
      if (!name.isEmpty() && !names.contains(name)) names.append(name);
    }
  }
  return names;
}

// The inner call sets the mask to 0 and returns the old one; the outer call restores it with all
// group and other bits added, so 022 becomes 077.
void makeNewFilesPrivate() { ::umask(::umask(0) | 077); }

// Returns nothing when the file cannot be stat'ed, already grants others nothing, or chmod fails.
// Otherwise it clears the three bits for others and reports both modes, e.g. 0644 becomes 0640.
std::optional<TModeChange> removeOthersAccess(const QString& path) {
  struct stat info {};
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &info) != 0 || (info.st_mode & 007) == 0) return std::nullopt;
  const unsigned oldMode = info.st_mode & 07777, newMode = oldMode & ~007u;
  if (::chmod(name.constData(), newMode) != 0) return std::nullopt;
  return TModeChange{oldMode, newMode};
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error) {
  auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
    if (error) *error = reason;
    return std::nullopt;
  };
  // Non-blocking, so opening a named pipe with no writer returns at once.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  struct stat info {};
  // fstat on the open descriptor checks the very file that will be read; directories, devices,
  // sockets and pipes are refused.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(QStringLiteral("not a regular file"));
  }
  // The stat size is only a first check; the loop below stops once content passes maxBytes, so at
  // most one extra buffer is read.
  if (info.st_size > maxBytes) {
    ::close(fd);
    return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
  }
  QByteArray content;
  char buffer[16384];
  while (content.size() <= maxBytes) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int reason = errno;
      ::close(fd);
      return fail(QString::fromLocal8Bit(std::strerror(reason)));
    }
    if (count == 0) break;
    content.append(buffer, count);
  }
  ::close(fd);
  // A file that grew while it was read.
  if (content.size() > maxBytes) return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
  return content;
}

TFileLock::TFileLock(int fileDescriptor) : FFileDescriptor(fileDescriptor) {}

// Unlocks and closes the descriptor this object owns; the lock file itself stays on disk.
TFileLock::~TFileLock() {
  ::flock(FFileDescriptor, LOCK_UN);
  ::close(FFileDescriptor);
}

namespace {
// Opens or creates the lock file and takes the flock given by operation, retrying only on EINTR.
// On failure it closes the file and restores errno, so a caller can tell EWOULDBLOCK (held
// elsewhere) from other errors. make builds the object that takes over the descriptor.
std::unique_ptr<TFileLock> lockWith(const QString& lockFilename, int operation, TFileLock* (*make)(int)) {
  const int fd = ::open(QFile::encodeName(lockFilename).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Empty, but the service's group (a monitoring account) may probe it for a run in
  // progress; an owner that is someone else keeps their mode.
  ::fchmod(fd, 0640);
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::unique_ptr<TFileLock>(make(fd));
}
}  // namespace

// Tries every 20 ms and returns the lock; it returns null once the deadline has passed, or at once
// on any error other than EWOULDBLOCK. A zero patience makes exactly one attempt.
std::unique_ptr<TFileLock> TFileLock::acquire(const QString& lockFilename, std::chrono::milliseconds patience) {
  // flock has no timeout of its own: ask without blocking until the patience is spent.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::unique_ptr<TFileLock> lock = tryAcquire(lockFilename);
    if (lock || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return lock;
    ::usleep(20 * 1000);
  }
}

std::unique_ptr<TFileLock> TFileLock::tryAcquire(const QString& lockFilename) {
  return lockWith(lockFilename, LOCK_EX | LOCK_NB, [](int fd) { return new TFileLock(fd); });
}

// Lists this process's descriptors through /proc/self/fd, skipping the directory's own descriptor
// and non-numeric entries such as ".". It records device and inode of each socket, so a reused
// number can later be told from the same socket.
std::vector<TSocketHandle> openSockets() {
  std::vector<TSocketHandle> sockets;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return sockets;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long descriptor = std::strtol(entry->d_name, &end, 10);
    if (!end || *end != '\0' || end == entry->d_name || descriptor == own) continue;
    struct stat info {};
    if (::fstat(static_cast<int>(descriptor), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockets.push_back(
        {static_cast<int>(descriptor), static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)});
  }
  ::closedir(folder);
  return sockets;
}

// A socket is new unless before holds one with the same number, device and inode; a number reused
// by a different socket counts as new.
std::vector<TSocketHandle> socketsOpenedSince(const std::vector<TSocketHandle>& before,
                                              const std::vector<TSocketHandle>& now) {
  std::vector<TSocketHandle> opened;
  for (const TSocketHandle& socket : now) {
    bool known = false;
    for (const TSocketHandle& old : before)
      known =
          known || (old.Descriptor == socket.Descriptor && old.Device == socket.Device && old.Inode == socket.Inode);
    if (!known) opened.push_back(socket);
  }
  return opened;
}

// Checks that the descriptor still names the recorded socket before shutting it down, so a number
// closed and reused in the meantime is left alone. shutdown ends both directions but leaves the
// descriptor open.
bool shutdownSocket(const TSocketHandle& socket) {
  struct stat info {};
  if (::fstat(socket.Descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      static_cast<quint64>(info.st_dev) != socket.Device || static_cast<quint64>(info.st_ino) != socket.Inode)
    return false;
  return ::shutdown(socket.Descriptor, SHUT_RDWR) == 0;
}

namespace {
// Written by the signal handler, read by the main thread: the one state a handler may set.
std::atomic<bool> terminationNoted{false};
extern "C" void noteTerminationRequest(int) { terminationNoted.store(true); }
}  // namespace

// sa_flags is zero, so without SA_RESTART a blocking call interrupted by either signal returns
// EINTR and the caller can look at the flag.
void catchTerminationRequests() {
  struct sigaction action {};
  action.sa_handler = noteTerminationRequest;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() { return terminationNoted.load(); }

bool processAlive(qint64 processId) {
  if (processId <= 0) return false;
  // Signal 0 only checks that the process exists; EPERM means it exists but may not be signalled
  // by this user.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

namespace {

// Hex "major:minor" with at least two digits each, e.g. device 8:1 gives "08:01".
QByteArray deviceText(quint64 device) {
  return QByteArray::number(major(device), 16).rightJustified(2, '0') + ':' +
         QByteArray::number(minor(device), 16).rightJustified(2, '0');
}

// mountinfo names devices as decimal "major:minor"; the table of locks as hex.
QByteArray hexDevice(const QByteArray& decimal) {
  // For example, "259:3" gives "103:03".
  const QList<QByteArray> parts = decimal.split(':');
  if (parts.size() != 2) return {};
  return QByteArray::number(parts[0].toULongLong(), 16).rightJustified(2, '0') + ':' +
         QByteArray::number(parts[1].toULongLong(), 16).rightJustified(2, '0');
}

// The device of the deepest mount point above path (mount points escape a blank as \040).
QByteArray mountDevice(const QByteArray& mountinfo, const QString& path) {
  // Field 5 of a mountinfo line is the mount point and field 3 its device. The longest point at or
  // above path wins, and on equal length the later line wins. An empty result means no line
  // matched.
  const QByteArray wanted = QFile::encodeName(path);
  QByteArray best, bestPoint;
  for (const QByteArray& line : mountinfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5) continue;
    const QByteArray point = QByteArray(fields[4]).replace("\\040", " ");
    const bool above = point == "/" || wanted == point || wanted.startsWith(point + '/');
    if (above && point.size() >= bestPoint.size()) {
      bestPoint = point;
      best = hexDevice(fields[2]);
    }
  }
  return best;
}

// A non-blocking shared lock refused with EWOULDBLOCK means another process holds it exclusively;
// a lock that was granted is dropped again by close. A file that cannot be opened counts as not
// held.
bool sharedLockRefused(const QString& lockFilename) {
  const int fd = ::open(QFile::encodeName(lockFilename).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// An unreadable file reads as empty, which makes lockTableNames find nothing.
QByteArray readProcFile(const char* name) {
  QFile file(QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Searches FLOCK lines of at least six fields for the file as "device:inode", under both the stat
// device and the mount's device. For example, device 8:1 with inode 1234 is sought as
// "08:01:1234".
bool lockTableNames(const QByteArray& locks, const QByteArray& mountinfo, const QString& path, quint64 device,
                    quint64 inode) {
  const QByteArray inodeText = ':' + QByteArray::number(static_cast<qulonglong>(inode));
  QList<QByteArray> wanted{deviceText(device) + inodeText};
  const QByteArray mounted = mountDevice(mountinfo, path);
  if (!mounted.isEmpty()) wanted << mounted + inodeText;
  for (const QByteArray& line : locks.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields.at(1) != "FLOCK") continue;
    for (const QByteArray& key : wanted)
      if (fields.contains(key)) return true;
  }
  return false;
}

// A lock file that does not exist means no lock is held.
bool fileLockHeld(const QString& lockFilename) {
  struct stat info {};
  if (::stat(QFile::encodeName(lockFilename).constData(), &info) != 0) return false;
  const QString path = QFileInfo(lockFilename).canonicalFilePath();
  if (lockTableNames(readProcFile("/proc/locks"), readProcFile("/proc/self/mountinfo"), path,
                     static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)))
    return true;
  // A table that names the lock by a device neither stat nor mountinfo gives: a shared
  // lock that cannot be had means someone holds it.
  return sharedLockRefused(lockFilename);
}

// The journal sets JOURNAL_STREAM to the decimal "device:inode" of the stream it connected; a
// match with stdout's fstat shows stdout still goes there.
bool standardOutputIsJournal() {
  const QByteArray stream = qgetenv("JOURNAL_STREAM");
  const QList<QByteArray> parts = stream.split(':');
  if (parts.size() != 2) return false;
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0) return false;
  return parts[0].toULongLong() == static_cast<qulonglong>(info.st_dev) &&
         parts[1].toULongLong() == static_cast<qulonglong>(info.st_ino);
}

}  // namespace Platform
