// The one place where this program touches the operating system directly: code page,
// data folder, module suffix, single-instance lock and opening files with the desktop.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

// Text in the system's ANSI code page (Windows-1252 here, so files written by a
// Windows installation read the same). A character outside the code page becomes '?'.
QByteArray toAnsi(const QString& text);
// The same, appended to bytes (an export file's buffer) without a copy of its own.
void appendAnsi(QByteArray& bytes, QStringView text);
QString fromAnsi(const QByteArray& bytes);

// The file name suffix of a loadable module, with the dot (".so", ".dll").
QString moduleSuffix();

// The shared application-data folder for a program base name: QUAYHOST_DATA_DIR when set,
// else /var/lib/<base> when it can be created and written, else
// $XDG_DATA_HOME/<base> (~/.local/share/<base>). The folder is created.
QString applicationDataFolder(const QString& programBaseName);
// The same folder for a reader that never writes (--status, a monitoring account):
// QUAYHOST_DATA_DIR when set, else /var/lib/<base> when it exists and can be read (through
// the service's group, say), else the personal folder. Nothing is created.
QString readableDataFolder(const QString& programBaseName);

// Flushes a file's data to disk. Returns false when the system refused.
bool syncFile(int fileDescriptor);
// Starts writing a file's data from Offset to its end to disk and returns at once, so the
// syncFile that ends a long write waits for the last part only. A hint: nothing is
// reported, and where the system has no such call nothing happens.
void startWriteback(int fileDescriptor, qint64 offset);

// Memory for a buffer that one thread fills and another reads, aligned to a cache line; one
// of 2 MB or more is on huge pages where the system offers them: a few page faults and TLB
// entries rather than one per 4 KB. Uninitialised; null when there is no memory.
struct TLargeBufferFree {
  void operator()(char* buffer) const;
};
using TLargeBuffer = std::unique_ptr<char[], TLargeBufferFree>;
TLargeBuffer allocateLargeBuffer(std::size_t bytes);

// Creates Path and its missing parents; every folder it creates is readable by the owner
// only (0700): such folders hold customers' personal data. Folders that exist are left as
// they are. False when Path is not a folder afterwards.
bool makePrivateFolder(const QString& path);
// Creates (or opens for appending) a file that only its owner can read or write (0600).
// The standard C stream, or nullptr with errno set.
std::FILE* openPrivateAppend(const QString& path);

// A secret the service manager hands this process (systemd's LoadCredential= and
// LoadCredentialEncrypted=, read from $CREDENTIALS_DIRECTORY/<name>), without the line
// break that ends a file written by hand. nullopt when there is none (no such folder or
// file, not a regular file, unreadable, or larger than 64 KB).
std::optional<QString> serviceCredential(const QString& name);
// The credential names the systemd unit passes to the program, as the service manager
// knows them now (`systemctl show`); empty when there is no such manager or unit. For
// the window and --check, which run outside the service.
QStringList unitCredentialNames(const QString& unit);
// The credential names the program reads: the file server's, the database's and the
// file transfer proxy's passwords.
inline const QString kFtpPasswordCredential = QStringLiteral("ftp-password");
inline const QString kDatabasePasswordCredential = QStringLiteral("database-password");
inline const QString kProxyPasswordCredential = QStringLiteral("proxy-password");

// Makes every file and folder this process creates from now on its owner's alone
// (adds 077 to the umask), whatever the umask it was started with: exports, logs and
// records hold customers' personal data. Call before any thread starts.
void makeNewFilesPrivate();
// Takes read, write and search permission for others (not the owner, not the group) away
// from an existing file. The old and new modes when it changed something; nullopt when
// there was nothing to take or the file does not exist (or the system refused).
struct TModeChange {
  unsigned OldMode = 0;
  unsigned NewMode = 0;
};
std::optional<TModeChange> removeOthersAccess(const QString& path);

// The content of a regular file of at most MaxBytes bytes. Anything else (a named pipe, a
// device such as /dev/zero, a folder, a larger file) is refused without waiting on it or
// reading more than MaxBytes + 1 bytes. nullopt with the reason in *Error on failure.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* error);

// A socket this process holds open: its descriptor and the identity of the socket behind it,
// so a descriptor closed and reused by another socket is not mistaken for it.
struct TSocketHandle {
  int Descriptor = -1;
  quint64 Device = 0;
  quint64 Inode = 0;
};
// The sockets this process holds open now (empty when they cannot be listed).
std::vector<TSocketHandle> openSockets();
// The sockets of Now that Before does not hold: those opened in between.
std::vector<TSocketHandle> socketsOpenedSince(const std::vector<TSocketHandle>& before,
                                              const std::vector<TSocketHandle>& now);
// Shuts a socket down in both directions, so a call blocked reading or writing it returns
// at once with an error; the descriptor stays open for its owner to close. False when the
// descriptor no longer refers to that socket (nothing is done then) or the system refused.
bool shutdownSocket(const TSocketHandle& socket);

// An advisory lock on a file, held until the object is destroyed or the process dies.
class TFileLock {
public:
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Waits for the lock, at most patience. Returns nullptr when the lock file cannot be
  // opened, or when another holder keeps the lock longer (errno is EWOULDBLOCK then): a
  // stuck holder must not hold up a scheduled run for ever.
  static std::unique_ptr<TFileLock> acquire(const QString& lockFilename, std::chrono::milliseconds patience);
  // Takes the lock only when nobody holds it; nullptr otherwise.
  static std::unique_ptr<TFileLock> tryAcquire(const QString& lockFilename);

private:
  explicit TFileLock(int fileDescriptor);
  int FFileDescriptor;
};

// Whether any process holds the lock of TFileLock on that file now. Looked up in the
// kernel's table of locks by inode and device, the device either the file's or its
// mount's (btrfs gives each subvolume a device of its own in stat, the table names the
// file system's), without taking the lock, so an instance starting at this moment is
// never refused because of the look. When the table does not name it, a shared lock is
// tried for an instant where the file can be read. False for a missing file.
bool fileLockHeld(const QString& lockFilename);
// The part of fileLockHeld that reads the kernel's texts: whether the table of locks
// (/proc/locks) names an flock on inode on the device or on the device of the mount that
// holds path (from mountinfo, /proc/self/mountinfo). Devices as "major:minor" in hex.
bool lockTableNames(const QByteArray& locks, const QByteArray& mountinfo, const QString& path, quint64 device,
                    quint64 inode);
// Whether a process with that id exists now.
bool processAlive(qint64 processId);

// Whether standard output is connected to the journal (systemd sets JOURNAL_STREAM to
// the "device:inode" of the stream it hands a service), so lines may carry the journal's
// priority prefix ("<3>"). False when the variable is unset or names another stream.
bool standardOutputIsJournal();

// From now on SIGTERM and SIGINT (a scheduler or service manager ending the program, or
// Ctrl+C) only note the request; terminationRequested() tells whether one came, so a run
// can be stopped in order and its log completed.
void catchTerminationRequests();
bool terminationRequested();

// Opens a file or folder with the desktop's default program. False when none could start.
// Needs Qt GUI, so it is in the widgets library (uPlatformDesktop.cpp), not the core.
bool openWithDesktop(const QString& path);

}  // namespace Platform
