#include "presets/IniFile.h"

#include "presets/IniNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#else
#include "desktop/WindowsApi.h"
#endif

namespace {

constexpr qint64 Second = 1000000000;
constexpr qint64 Millisecond = 1000000;

// The clock that stamps files: on Linux the coarse clock, which moves in ticks.
// Elsewhere the precise clock, held back by more than any tick.
qint64 StampClock()
{
#ifdef Q_OS_LINUX
    timespec now;
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0)
        return qint64(now.tv_sec) * Second + now.tv_nsec;
#endif
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() -
           50 * Millisecond;
}

#ifdef Q_OS_UNIX
IniFile::Stamp StampOf(const struct stat& st)
{
    IniFile::Stamp s;
    s.exists = true;
    s.size = st.st_size;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.modified = qint64(st.st_mtim.tv_sec) * Second + st.st_mtim.tv_nsec;
    s.changed = qint64(st.st_ctim.tv_sec) * Second + st.st_ctim.tv_nsec;
    return s;
}
#endif

IniFile::Stamp StampOf(const QString& fileName, const QByteArray& encoded = QByteArray())
{
#ifdef Q_OS_UNIX
    struct stat st;
    const QByteArray name = encoded.isEmpty() ? QFile::encodeName(fileName) : encoded;
    if (::stat(name.constData(), &st) != 0)
        return IniFile::Stamp();
    return StampOf(st);
#else
    Q_UNUSED(encoded);
    IniFile::Stamp s;
    const QFileInfo fi(fileName);
    if (!fi.exists())
        return s;
    s.exists = true;
    s.size = fi.size();
    s.modified = fi.lastModified().toMSecsSinceEpoch() * Millisecond;
    s.changed = fi.metadataChangeTime().toMSecsSinceEpoch() * Millisecond;
    return s;
#endif
}

// The coarsest step of time stamps that the stamp's value allows: a value
// without a fraction of a second may come from one that counts whole seconds
// (FAT: two).
qint64 StepOf(qint64 ns)
{
    qint64 fraction = ns % Second;
    if (fraction < 0)
        fraction += Second;
    if (fraction == 0)
        return 2 * Second;
    qint64 step = 1;
    while (fraction % (step * 10) == 0)
        step *= 10;
    return step;
}

// True when a change made at `now` (a StampClock time) or later would give
// the file a stamp other than s: the file system's clock has moved past it.
bool Settled(const IniFile::Stamp& s, qint64 now)
{
    const qint64 step = std::min(StepOf(s.modified), StepOf(s.changed));
    return now - std::min(s.modified, s.changed) >= step;
}

enum class FileRead
{
    Missing,
    Unreadable,
    Read
};

// The whole file, with its stamp from before and from after reading it.
FileRead ReadFile(const QString& fileName, QByteArray& bytes, IniFile::Stamp& before,
                  IniFile::Stamp& after)
{
#ifdef Q_OS_UNIX
    // Without blocking: a FIFO or a device of that name must not hang the
    // program, and only a regular file is read at all.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        before = after = StampOf(fileName);
        return errno == ENOENT && !before.exists ? FileRead::Missing : FileRead::Unreadable;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= IniDocument::MaxSize;
    if (ok) {
        before = StampOf(st);
        // The known size in one buffer of that size; what the file grew by
        // since the fstat arrives through a small one, so the buffer is never
        // larger than the file.
        bytes = QByteArray(qsizetype(st.st_size), Qt::Uninitialized); // resize() rounds up
        qsizetype got = 0;
        char more[4096];
        for (;;) {
            const bool full = got == bytes.size();
            char* to = full ? more : bytes.data() + got;
            const size_t room = full ? sizeof more : size_t(bytes.size() - got);
            const ssize_t n = ::read(fd, to, room);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (full)
                bytes.append(more, n);
            got += n;
        }
        bytes.truncate(got);
        ok = ok && got <= IniDocument::MaxSize && ::fstat(fd, &st) == 0;
        if (ok)
            after = StampOf(st);
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        before = after = StampOf(fileName);
        return FileRead::Unreadable;
    }
    return FileRead::Read;
#else
    before = StampOf(fileName);
    QFile f(fileName);
    if (before.exists && !QFileInfo(fileName).isFile()) {
        after = before;
        return FileRead::Unreadable;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        after = before;
        return f.exists() ? FileRead::Unreadable : FileRead::Missing;
    }
    if (f.size() <= IniDocument::MaxSize)
        bytes = f.read(f.size() + 1);
    after = StampOf(fileName);
    if (f.error() != QFileDevice::NoError || f.size() > IniDocument::MaxSize ||
        bytes.size() > IniDocument::MaxSize) {
        bytes.clear();
        return FileRead::Unreadable;
    }
    return FileRead::Read;
#endif
}

// Reads a large file in pieces, from the same checks as ReadFile: only a
// regular file, opened without blocking.
class PieceReader
{
public:
    explicit PieceReader(const QString& fileName) : fileName_(fileName) {}
    ~PieceReader() { Close(); }
    // Open, the file could not be replaced on Windows.
    void Close()
    {
#ifdef Q_OS_UNIX
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
#else
        file_.close();
#endif
    }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // False when the file is missing or cannot be read (ReadFile tells which).
    bool Open(qint64& size, IniFile::Stamp& stamp)
    {
#ifdef Q_OS_UNIX
        fd_ = ::open(QFile::encodeName(fileName_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size = st.st_size;
        stamp = StampOf(st);
        return true;
#else
        stamp = StampOf(fileName_);
        if (!stamp.exists || !QFileInfo(fileName_).isFile() || !file_.open(QIODevice::ReadOnly))
            return false;
        size = file_.size();
        return true;
#endif
    }
    // Bytes read, 0 at the end, -1 on an error.
    qint64 Read(char* to, qint64 room)
    {
#ifdef Q_OS_UNIX
        for (;;) {
            const ssize_t n = ::read(fd_, to, size_t(room));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
#else
        return file_.read(to, room);
#endif
    }
    // The next piece of at most `room` bytes, after what the buffer holds:
    // as Read, and the buffer ends where the read did.
    qint64 ReadOn(QByteArray& buffer, qsizetype room)
    {
        const qsizetype have = buffer.size();
        buffer.resize(have + room);
        const qint64 n = Read(buffer.data() + have, room);
        buffer.truncate(have + std::max<qint64>(n, 0));
        return n;
    }
    // Exactly size bytes from offset, or false.
    bool ReadAt(qint64 offset, char* to, qint64 size)
    {
#ifdef Q_OS_UNIX
        while (size > 0) {
            const ssize_t n = ::pread(fd_, to, size_t(size), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            to += n;
            offset += n;
            size -= n;
        }
        return true;
#else
        const qint64 at = file_.pos();
        const bool ok = file_.seek(offset) && file_.read(to, size) == size;
        return file_.seek(at) && ok;
#endif
    }
    IniFile::Stamp Stamp()
    {
#ifdef Q_OS_UNIX
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? StampOf(st) : IniFile::Stamp();
#else
        return StampOf(fileName_);
#endif
    }

private:
    QString fileName_;
#ifdef Q_OS_UNIX
    int fd_ = -1;
#else
    QFile file_{fileName_};
#endif
};

// The sum that tells whether a section's bytes are still those of the look.
uint32_t SumOf(QByteArrayView bytes)
{
    return uint32_t(qHash(bytes, 0x1f3d5b79));
}

qint64 LeanSize = IniFile::DefaultLeanSize;
qsizetype PieceSize = IniFile::DefaultLeanSize; // read at a time

bool Unicode(QByteArrayView start)
{
    return start.startsWith("\xEF\xBB\xBF") || start.startsWith("\xFF\xFE") ||
           start.startsWith("\xFE\xFF");
}

constexpr QFileDevice::Permissions AnyWrite =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

bool Writable(const QFileInfo& fi)
{
    // Root may write anywhere; a file marked read-only still is read-only.
    return fi.isWritable() && (fi.permissions() & AnyWrite);
}

bool SyncFile(QFileDevice& f)
{
#ifdef Q_OS_UNIX
    return ::fsync(f.handle()) == 0;
#else
    Q_UNUSED(f);
    return true;
#endif
}

// Gives the file written a modification time of our own, to the nanosecond:
// a later change by anyone sets the time from the system's clock, which moves
// in ticks and so never lands on this value. -1 when the file could not take it.
qint64 MarkWritten(QFileDevice& f)
{
#if defined(Q_OS_LINUX)
    timespec coarse, now;
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &coarse) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return -1;
    if (now.tv_sec == coarse.tv_sec && now.tv_nsec == coarse.tv_nsec)
        ++now.tv_nsec; // a tick's own value: a change in this tick could repeat it
    const timespec times[2] = {{0, UTIME_OMIT}, now};
    if (::futimens(f.handle(), times) != 0)
        return -1;
    return qint64(now.tv_sec) * Second + now.tv_nsec;
#else
    Q_UNUSED(f);
    return -1;
#endif
}

// False for a file made without a name, which no crash can leave behind.
bool HasName(QFileDevice& f)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::fstat(f.handle(), &st) != 0 || st.st_nlink > 0;
#else
    Q_UNUSED(f);
    return true;
#endif
}

quint64 InodeOf(QFileDevice& f)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::fstat(f.handle(), &st) == 0 ? quint64(st.st_ino) : 0;
#else
    Q_UNUSED(f);
    return 0;
#endif
}

// The file that really gets written: a symbolic link's target is written in place.
QString TargetOf(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString target = fi.canonicalFilePath();
    return target.isEmpty() ? fi.absoluteFilePath() : target;
}

void SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // The rename is durable only once the folder is synced.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

#ifdef Q_OS_UNIX
// "<name>.XXXXXX": how QSaveFile names its temporary file.
bool IsTemporaryName(const QString& name, const QString& base)
{
    if (name.size() != base.size() + 7 || !name.startsWith(base) || name[base.size()] != u'.')
        return false;
    for (qsizetype i = base.size() + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}
#endif

#ifdef Q_OS_UNIX
// The extended attributes of the file named (ACLs, labels, the user's own)
// onto the open file; what the file system does not take is left out.
void CopyAttributes(const QByteArray& from, int to)
{
#ifdef Q_OS_LINUX
    const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (got <= 0)
        return;
    for (const QByteArray& name : names.left(got).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t n = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (n < 0)
            continue;
        QByteArray value(n, '\0');
        const ssize_t v = ::getxattr(from.constData(), name.constData(), value.data(), size_t(n));
        if (v >= 0)
            ::fsetxattr(to, name.constData(), value.constData(), size_t(v), 0);
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}
#endif

// The file that replaces another takes its owner, group, mode and extended
// attributes, so that a write by root or by another user of a shared file
// does not take it over.
void KeepOwnership(const QString& fileName, QFileDevice& temporary)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = temporary.handle();
    struct stat old, now;
    if (::stat(name.constData(), &old) != 0 || !S_ISREG(old.st_mode) || ::fstat(fd, &now) != 0)
        return; // a new file is its writer's
    CopyAttributes(name, fd);
    // Only root may hand the file to someone else; anyone else keeps at least
    // the group where he is in it, and the mode still lets the owner in.
    const bool another = now.st_uid != old.st_uid || now.st_gid != old.st_gid;
    if (another && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // the writer's own group, then
    }
    // After the owner: a change of owner clears the set-id bits.
    ::fchmod(fd, old.st_mode & 07777);
#else
    Q_UNUSED(fileName);
    Q_UNUSED(temporary);
#endif
}

// The writers' turn: an exclusive lock on "<target>.lock". On Unix it is a
// flock, which ends with its holder, killed or not. The holder removes the
// file when it is done; whoever waited on the removed file tries again with a
// new one, so all agree on the file that counts.
//
// While it writes, the holder keeps "<device> <inode>" of its temporary file
// in the lock file. Finding such a line, a new holder knows that the last one
// died before its rename, and removes the file it names: the name alone
// cannot tell a leftover from a file of the user's.
//
// Where the file system has no unnamed temporary files, the temporary file
// gets its name before the holder can note it. So the holder first writes
// "pending" and the files of such names that are already there; a new holder
// finding that removes the others of those names: made while the dead one
// held the lock, they are its own.
class WriteLock
{
public:
    enum Mode
    {
        Wait,
        TryOnce
    };
    WriteLock(const QString& target, Mode mode);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool Held() const { return held_; }
    // A file system without locks: writes go ahead as they would without one.
    bool Unsupported() const { return unsupported_; }
    // Before a temporary file that may get its name at once is made.
    void Announce();
    void Record(QFileDevice& temporary);

private:
#ifdef Q_OS_UNIX
    void RemoveRecorded();
    void Keep(const QByteArray& record);
#endif

    QString target_;
    bool held_ = false, unsupported_ = false;
#ifdef Q_OS_UNIX
    QByteArray path_;
    int fd_ = -1;
#else
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

WriteLock::WriteLock(const QString& target, Mode mode) : target_(target)
{
    const QString path = target + QLatin1String(".lock");
#ifdef Q_OS_UNIX
    path_ = QFile::encodeName(path);
    bool recorded = false; // the last holder died while writing
    while (!held_) {
        const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        int r;
        while ((r = ::flock(fd, mode == Wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 &&
               errno == EINTR) {
        }
        if (r != 0) {
            unsupported_ = errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
            if (unsupported_)
                fd_ = fd;
            else
                ::close(fd);
            return;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(path_.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            held_ = true;
            recorded = held.st_size > 0;
        } else {
            ::close(fd); // removed by the writer before us
        }
    }
    if (recorded)
        RemoveRecorded();
#else
    // Open with no sharing and deleted on close: the system lets go of it
    // when its holder ends, however it ends, as a flock; a dead writer's lock
    // never waits for a stale-lock timeout, nor for a process that got its
    // number since. Refused access also means "being deleted by its last
    // holder"; a folder we may not write to refuses for good.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    for (int denied = 0;;) {
        handle_ =
            ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            held_ = true;
            return;
        }
        const DWORD error = ::GetLastError();
        const bool busy =
            error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && ++denied < 200);
        if (mode == TryOnce || !busy)
            return;
        ::Sleep(5);
    }
#endif
}

WriteLock::~WriteLock()
{
#ifdef Q_OS_UNIX
    if (fd_ >= 0) {
        ::unlink(path_.constData()); // while still held, see above
        ::close(fd_);
    }
#else
    if (handle_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_);
#endif
}

#ifdef Q_OS_UNIX
namespace {

QByteArray Identity(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

// Every regular file beside the target named as a temporary file of it, by its identity.
template <typename Visit> void ForEachTemporary(const QString& target, Visit&& visit)
{
    const QFileInfo fi(target);
    QDirIterator it(fi.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!IsTemporaryName(it.fileName(), fi.fileName()))
            continue;
        const QByteArray name = QFile::encodeName(it.filePath());
        struct stat st;
        if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
            visit(name, Identity(st));
    }
}

} // namespace
#endif

#ifdef Q_OS_UNIX
void WriteLock::Keep(const QByteArray& record)
{
    // A record that did not get written whole reads as none, or as a pending
    // one; a failed write only means that a leftover of this write cannot be
    // found later.
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(fd_, record.constData(), size_t(record.size()), 0);
    }
}
#endif

void WriteLock::Announce()
{
#ifdef Q_OS_UNIX
    if (!held_)
        return;
    QByteArray record = "pending\n";
    ForEachTemporary(
        target_, [&](const QByteArray&, const QByteArray& identity) { record += identity + '\n'; });
    Keep(record);
#endif
}

void WriteLock::Record(QFileDevice& temporary)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (held_ && ::fstat(temporary.handle(), &st) == 0)
        Keep(Identity(st) + '\n');
#else
    Q_UNUSED(temporary);
#endif
}

#ifdef Q_OS_UNIX
void WriteLock::RemoveRecorded()
{
    struct stat lock;
    QByteArray text(
        ::fstat(fd_, &lock) == 0 ? qsizetype(std::min<off_t>(lock.st_size, 1 << 20)) : 0, '\0');
    const ssize_t n = ::pread(fd_, text.data(), size_t(text.size()), 0);
    text.truncate(std::max<ssize_t>(n, 0));
    QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) == "pending") {
        lines.removeFirst();
        ForEachTemporary(target_, [&](const QByteArray& name, const QByteArray& identity) {
            if (!lines.contains(identity))
                ::unlink(name.constData());
        });
    } else if (text.endsWith('\n')) {
        const QByteArray recorded = lines.value(0);
        ForEachTemporary(target_, [&](const QByteArray& name, const QByteArray& identity) {
            if (identity == recorded)
                ::unlink(name.constData());
        });
    }
    if (::ftruncate(fd_, 0) != 0)
        ::unlink(path_.constData()); // it goes anyway when the lock is let go
}
#endif

// A writer killed while it held the lock leaves the lock file and perhaps its
// temporary file; taking the lock removes that, releasing it the lock file.
// Someone who holds the lock now is alive, and keeps both.
void RemoveLeftovers(const QString& fileName)
{
    const QString target = TargetOf(fileName);
    if (QFileInfo::exists(target + QLatin1String(".lock"))) {
        const WriteLock cleaner(target, WriteLock::TryOnce);
    }
}

// Replaces the file by the document's text, durably. Returns the new file's
// inode and the modification time it got from MarkWritten.
// `named`: whether the last temporary file had a name from the start (true
// until known), as where the file system has no unnamed ones.
// What a write puts into the temporary file: false when it failed, and
// `same` when the bytes are the file's own, which then stays.
using Producer = std::function<bool(const std::function<bool(QByteArrayView)>& put, bool& same)>;

// Nothing, when the text is what the file holds already.
std::optional<std::pair<quint64, qint64>> Replace(const QString& fileName, const Producer& write,
                                                  const QString& folder, WriteLock& lock,
                                                  bool& named)
{
    // QSaveFile::commit ignores a failing flush and sync (a full disk then
    // replaces the file with an empty one), so both are checked here first.
    QSaveFile f(fileName);
    if (named)
        lock.Announce();
    if (!f.open(QIODevice::WriteOnly))
        throw IniWriteError(fileName);
    named = HasName(f);
    lock.Record(f); // for the next writer, should this one die before the rename
    KeepOwnership(fileName, f);
    // Small pieces gathered into writes of up to Chunk bytes: a file changed
    // in many places comes in many pieces, and each write is a system call.
    constexpr qsizetype Chunk = 64 * 1024;
    QByteArray chunk;
    const auto out = [&f](QByteArrayView bytes) {
        return f.write(bytes.data(), bytes.size()) == bytes.size();
    };
    const auto put = [&](QByteArrayView piece) {
        if (!chunk.isEmpty() && chunk.size() + piece.size() > Chunk) {
            if (!out(chunk))
                return false;
            chunk.resize(0);
        }
        if (piece.size() >= Chunk)
            return out(piece);
        chunk.append(piece);
        return true;
    };
    bool same = false;
    const bool all = write(put, same) && (same || chunk.isEmpty() || out(chunk));
    if (all && same) {
        f.cancelWriting();
        return std::nullopt;
    }
    if (!all || !f.flush()) {
        f.cancelWriting();
        throw IniWriteError(fileName);
    }
    const qint64 mark = MarkWritten(f);
    if (!SyncFile(f)) {
        f.cancelWriting();
        throw IniWriteError(fileName);
    }
    const quint64 written = InodeOf(f);
    if (!f.commit())
        throw IniWriteError(fileName);
    SyncFolder(folder);
    return std::pair<quint64, qint64>(written, mark);
}

} // namespace

IniWriteError::IniWriteError(const QString& fileName)
    : std::runtime_error(("Unable to write to " + QDir::toNativeSeparators(fileName)).toStdString())
{
}

bool IniFile::Stamp::operator==(const Stamp& o) const
{
    return exists == o.exists && size == o.size && device == o.device && inode == o.inode &&
           modified == o.modified && changed == o.changed;
}

IniFile::IniFile(const QString& fileName)
    : fileName_(fileName), encodedName_(QFile::encodeName(fileName))
{
    RemoveLeftovers(fileName_);
}

void IniFile::SetLeanSize(qint64 bytes, qsizetype piece)
{
    LeanSize = bytes;
    PieceSize = std::max<qsizetype>(piece, 1);
}

IniFile::Scan IniFile::ScanFile(const std::function<void(const IniSection&)>& visit) const
{
    const qint64 now = StampClock();
    PieceReader reader(fileName_);
    qint64 size = 0;
    Stamp before;
    if (!reader.Open(size, before) || size < LeanSize || size > IniDocument::MaxSize)
        return Scan::NotLean;
    // Pieces end before the last header in the buffer: that section may go on.
    const qsizetype step = PieceSize;
    std::vector<Spot> spots;
    QMultiHash<uint32_t, QString> seen; // the names so far, for the first of each
    bool crlf = true, started = false;
    char last = '\n';
    qint64 base = 0;
    QByteArray buffer;
    for (bool end = false; !end;) {
        const qint64 n = reader.ReadOn(buffer, step);
        end = n <= 0;
        if (n < 0 || base + buffer.size() > IniDocument::MaxSize) {
            if (!started)
                return Scan::NotLean; // ReadFile finds the same
            lean_ = false;
            document_ = IniDocument::Parse(QByteArray());
            bytes_.clear();
            bytesKnown_ = false;
            spots_.clear();
            names_.clear();
            pieces_.clear();
            unreadable_ = true;
            stamp_ = StampOf(fileName_);
            loaded_ = true;
            confirmed_ = false;
            return Scan::Failed;
        }
        if (!started) {
            if (!end && buffer.size() < 3)
                continue;
            if (Unicode(buffer))
                return Scan::NotLean;
            started = true;
        }
        const IniDocument piece = IniDocument::Parse(buffer);
        const auto& sections = piece.Sections();
        qsizetype take = sections.size(), cut = buffer.size();
        if (!end) {
            if (sections.size() < 2 || sections.last().headerOffset == 0)
                continue; // one section larger than the buffer: read on
            --take;
            cut = sections.last().headerOffset;
        }
        for (qsizetype i = 1; i < take; ++i) {
            const IniDocument::Section& s = sections[i];
            if (!s.first)
                continue; // a duplicate within the piece
            bool first = true;
            for (auto it = seen.constFind(s.hash); it != seen.cend() && it.key() == s.hash; ++it)
                first = first && !IniNames::SameName(*it, s.name);
            if (!first)
                continue;
            seen.insert(s.hash, s.name);
            const qsizetype bytes = s.bodyEnd - s.headerOffset;
            spots.push_back(
                Spot{uint32_t(base + s.headerOffset), uint32_t(bytes), s.hash,
                     SumOf(QByteArrayView(buffer.constData() + s.headerOffset, bytes))});
            if (visit)
                visit(piece.SectionAt(i));
        }
        crlf = crlf && IniNames::CrlfOnly(buffer.constData(), cut);
        if (cut > 0)
            last = buffer.at(cut - 1);
        base += cut;
        buffer = buffer.mid(cut);
    }
    const Stamp after = reader.Stamp();
    lean_ = true;
    document_ = IniDocument::Parse(QByteArray());
    bytes_.clear();
    bytesKnown_ = false;
    const std::vector<Spot> old = std::exchange(spots_, std::move(spots));
    names_.clear();
    names_.reserve(spots_.size());
    for (uint32_t i = 0; i < spots_.size(); ++i)
        names_.emplace_back(spots_[i].hash, i);
    std::sort(names_.begin(), names_.end());
    // Sections read before that stand where they stood, with the same bytes, stay read.
    QList<std::pair<uint32_t, QByteArray>> kept;
    for (const auto& [i, bytes] : std::as_const(pieces_)) {
        const Spot& was = old[i];
        const auto at =
            std::lower_bound(spots_.begin(), spots_.end(), was.begin,
                             [](const Spot& s, uint32_t begin) { return s.begin < begin; });
        if (at != spots_.end() && at->begin == was.begin && at->size == was.size &&
            at->sum == was.sum)
            kept.append({uint32_t(at - spots_.begin()), bytes});
    }
    pieces_ = std::move(kept);
    // Writing it gives the file back when every line, the last one too, ends with CR LF.
    verbatim_ = crlf && (base == 0 || last == '\n') ? Verbatim::Yes : Verbatim::No;
    unreadable_ = false;
    stamp_ = after;
    loaded_ = true;
    confirmed_ = before == after && after.size == base && Settled(after, now);
    return Scan::Done;
}

bool IniFile::LeanPiece(uint32_t index, QByteArray& piece) const
{
    for (const auto& [i, bytes] : std::as_const(pieces_)) {
        if (i == index) {
            piece = bytes;
            return true;
        }
    }
    const Spot& spot = spots_[index];
    PieceReader reader(fileName_);
    qint64 size = 0;
    Stamp stamp;
    piece = QByteArray(qsizetype(spot.size), Qt::Uninitialized);
    if (!reader.Open(size, stamp) || !reader.ReadAt(spot.begin, piece.data(), spot.size) ||
        SumOf(piece) != spot.sum)
        return false;
    // The reserved sections stay: the exit asks for them again.
    if (pieces_.size() >= 16) {
        const auto it = std::find_if(pieces_.begin(), pieces_.end(), [](const auto& p) {
            return p.second.size() < 2 || p.second.at(1) != '*';
        });
        if (it != pieces_.end())
            pieces_.erase(it);
    }
    pieces_.append({index, piece});
    return true;
}

IniSection IniFile::LeanSection(const QString& name, bool* found) const
{
    const QString stored = IniNames::StorableText(name, IniDocument::Encoding::Windows1252);
    const uint32_t hash = IniNameHash(stored);
    for (int look = 0; lean_; ++look) {
        auto it =
            std::lower_bound(names_.begin(), names_.end(), std::pair<uint32_t, uint32_t>(hash, 0));
        bool changed = false;
        for (; it != names_.end() && it->first == hash; ++it) {
            QByteArray piece;
            if (!LeanPiece(it->second, piece)) {
                changed = true;
                break;
            }
            const IniDocument d = IniDocument::Parse(piece);
            if (d.FindSection(name)) {
                if (found)
                    *found = true;
                return d.ReadSection(name);
            }
        }
        if (!changed)
            return IniSection();
        // The file changed since the look: a new one, and should it change
        // under that one too, the whole file.
        Refresh(look > 0);
    }
    if (found)
        *found = document_.FindSection(name);
    return document_.ReadSection(name);
}

IniDocument IniFile::PiecesRead() const
{
    QByteArray text;
    for (const auto& [i, bytes] : std::as_const(pieces_)) {
        text += bytes;
        if (!text.endsWith('\n') && !text.endsWith('\r'))
            text += "\r\n";
    }
    return IniDocument::Parse(text);
}

void IniFile::Refresh(bool whole) const
{
    if (!whole && ScanFile(nullptr) != Scan::NotLean)
        return;
    const qint64 now = StampClock();
    QByteArray bytes;
    Stamp before, after;
    const FileRead read = ReadFile(fileName_, bytes, before, after);
    unreadable_ = read == FileRead::Unreadable;
    if (!loaded_ || lean_ || !bytesKnown_ || bytes != bytes_) {
        document_ = IniDocument::Parse(bytes);
        bytes_ = bytes;
        bytesKnown_ = true;
        verbatim_ = Verbatim::Unknown;
    }
    lean_ = false;
    spots_ = {};
    names_ = {};
    pieces_.clear();
    stamp_ = after;
    loaded_ = true;
    // Until the stamp is older than a tick, the file can change again and keep
    // it: then the next read compares the content once more.
    confirmed_ = read != FileRead::Read || (before == after && Settled(after, now));
}

const IniDocument& IniFile::Current(Look look, bool whole) const
{
    if (look == Look::InCommand && commands_ > 0 && looked_ && loaded_ && !(whole && lean_))
        return document_;
    if (!loaded_ || !confirmed_ || (whole && lean_) ||
        !(StampOf(fileName_, encodedName_) == stamp_))
        Refresh(whole);
    looked_ = commands_ > 0;
    return document_;
}

IniCommand::IniCommand(const IniFile& file) : file_(file)
{
    ++file_.commands_;
}

IniCommand::~IniCommand()
{
    if (--file_.commands_ == 0)
        file_.looked_ = false; // the next command looks again
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return ReadSection(section).ReadString(key, def);
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const
{
    return ReadSection(section).ReadInteger(key, def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadSection(section).ReadBool(key, def);
}

QStringList IniFile::ReadSections() const
{
    if (const IniDocument& d = Current(); !lean_)
        return d.SectionNames();
    QStringList names;
    ForEachSection([&](const IniSection& s) { names.append(s.Name()); });
    return names;
}

bool IniFile::SectionExists(const QString& section) const
{
    const IniDocument& d = Current();
    return lean_ ? LeanSection(section).Exists() : d.SectionExists(section);
}

IniSection IniFile::ReadSection(const QString& section) const
{
    const IniDocument& d = Current();
    return lean_ ? LeanSection(section) : d.ReadSection(section);
}

void IniFile::ForEachSection(const std::function<void(const IniSection&)>& visit) const
{
    // A large file is gone through in one pass, which is also a look; a held
    // copy that this command has looked at already is gone through as it is.
    if (lean_ || !loaded_ || commands_ == 0 || !looked_) {
        if (ScanFile(visit) != Scan::NotLean) {
            looked_ = commands_ > 0;
            return;
        }
    }
    // A copy that shares the parsed text: a visit that reads the file again
    // cannot pull the sections away under the loop.
    const IniDocument document = Current(Look::InCommand, true);
    document.ForEachSection(visit);
}

void IniFile::CheckWritable(const QString& folder) const
{
    const QFileInfo file(fileName_);
    bool refused = file.exists() && (!file.isFile() || !Writable(file));
#ifdef Q_OS_UNIX
    // Windows keeps no read-only mark on folders.
    const QFileInfo dir(folder);
    refused = refused || !dir.isDir() || !Writable(dir);
#else
    Q_UNUSED(folder);
#endif
    if (refused)
        throw IniWriteError(fileName_);
}

bool IniFile::FileIsCopy() const
{
    if (verbatim_ == Verbatim::Unknown) {
        // Known after our own write; after a read the copy is the file's
        // bytes parsed, which a file with other line ends does not give back.
        verbatim_ = bytesKnown_ && document_.Verbatim() ? Verbatim::Yes : Verbatim::No;
    }
    return verbatim_ == Verbatim::Yes;
}

void IniFile::Update(const IniSectionWrites& writes, const QString* erase)
{
    if (!heldBack_.isEmpty()) {
        IniSectionWrites first = std::exchange(heldBack_, {});
        if (!erase) {
            first += writes;
            Update(first);
            return;
        }
        Update(first);
    }
    const auto holds = [&](const IniDocument& d) {
        return !erase && std::all_of(writes.begin(), writes.end(),
                                     [&](const auto& w) { return d.Holds(w.first, w.second); });
    };
    // Nothing to change by the copy in hand, which the file's stamp says is
    // still what it holds: no lock, no write, and the file keeps its stamp.
    // Only the stamp is looked at: a read now, outside the writers' turns,
    // could keep another writer from replacing the file (Windows). Should
    // another writer replace it meanwhile, the write counts as made before.
    if (loaded_ && confirmed_ && !unreadable_ && StampOf(fileName_, encodedName_) == stamp_ &&
        FileIsCopy() && holds(lean_ ? PiecesRead() : document_))
        return;
    const QString target = TargetOf(fileName_);
    const QString folder = QFileInfo(target).absolutePath();
    CheckWritable(folder);
    WriteLock lock(target, WriteLock::Wait);
    if (!lock.Held() && !lock.Unsupported())
        throw IniWriteError(fileName_);
    // A large Windows-1252 file goes from the old file to the new one piece
    // by piece, each piece changed as the whole text would be.
    const auto streamed = [&]() -> bool {
        PieceReader reader(fileName_);
        qint64 size = 0;
        Stamp before;
        if (!reader.Open(size, before) || size < LeanSize || size > IniDocument::MaxSize)
            return false;
        QByteArray head(qsizetype(std::min<qint64>(size, 3)), '\0');
        if (!reader.ReadAt(0, head.data(), head.size()) || Unicode(head))
            return false;
        // The hash each written or erased name has in a header of the file.
        std::vector<uint32_t> hashes;
        for (const auto& w : writes)
            hashes.push_back(
                IniNameHash(IniNames::StorableText(w.first, IniNames::Encoding::Windows1252)));
        const uint32_t erased =
            erase ? IniNameHash(IniNames::StorableText(*erase, IniNames::Encoding::Windows1252))
                  : 0;
        const Producer produce = [&](const std::function<bool(QByteArrayView)>& put, bool& same) {
            std::vector<char> done(size_t(writes.size()), 0);
            same = true;
            qint64 total = 0;
            QByteArray buffer;
            for (bool end = false; !end;) {
                const qint64 n = reader.ReadOn(buffer, PieceSize);
                end = n <= 0;
                if (n < 0 || total + buffer.size() > IniDocument::MaxSize)
                    return false;
                qsizetype cut = buffer.size();
                // Only where the headers stand and their names' hashes: no
                // name decoded, no section made.
                const auto headers = IniDocument::Headers(buffer);
                if (!end) {
                    if (headers.empty() || headers.back().first == 0)
                        continue; // one section larger than the buffer: read on
                    cut = headers.back().first;
                }
                // A piece that nothing changes and that writing gives back
                // as it is goes over as it is. A name whose hash a header has
                // counts as there: the whole piece is then read as before.
                bool touched = end && !erase && std::count(done.begin(), done.end(), 0) > 0;
                for (const auto& [offset, hash] : headers) {
                    for (size_t i = 0; !touched && i < hashes.size(); ++i)
                        touched = !done[i] && hashes[i] == hash;
                    touched = touched || (erase && erased == hash);
                    if (touched)
                        break;
                }
                if (!touched && IniNames::CrlfOnly(buffer.constData(), cut) &&
                    (cut == 0 || buffer.at(cut - 1) == '\n')) {
                    if (!put(QByteArrayView(buffer.constData(), cut)))
                        return false;
                    total += cut;
                    buffer = buffer.mid(cut);
                    continue;
                }
                const QByteArray bytes = buffer.left(cut);
                IniDocument piece = IniDocument::Parse(bytes);
                if (erase) {
                    piece.EraseSection(*erase); // every copy, in every piece
                } else {
                    // Each to the first section of its name; the last piece gets those not found.
                    for (qsizetype i = 0; i < writes.size(); ++i) {
                        if (done[size_t(i)] || (!end && !piece.FindSection(writes[i].first)))
                            continue;
                        piece.WriteKeys(writes[i].first, writes[i].second);
                        done[size_t(i)] = 1;
                    }
                }
                const QByteArray text = piece.Serialize();
                same = same && text == bytes;
                if (!put(text))
                    return false;
                total += cut;
                buffer = buffer.mid(cut);
            }
            reader.Close();
            return true;
        };
        std::optional<std::pair<quint64, qint64>> written;
        try {
            written = Replace(fileName_, produce, folder, lock, namedTemporaries_);
        } catch (...) {
            loaded_ = false;
            throw;
        }
        if (!written)
            return true; // there already, with another writer's changes
        // Nothing of the new file is held: the next read looks at it anew.
        lean_ = false;
        loaded_ = false;
        document_ = IniDocument::Parse(QByteArray());
        bytes_.clear();
        bytesKnown_ = false;
        spots_ = {};
        names_ = {};
        pieces_.clear();
        stamp_ = StampOf(fileName_);
        return true;
    };
    if (streamed())
        return;
    // What the file holds now, with the last write of every other writer.
    Current(Look::Fresh, true);
    if (unreadable_)
        throw IniWriteError(fileName_);
    if (FileIsCopy() && holds(document_))
        return; // there already, with another writer's changes
    if (erase) {
        if (!document_.EraseSection(*erase))
            return;
    } else {
        for (const auto& [section, keys] : writes)
            document_.WriteKeys(section, keys);
    }
    verbatim_ = Verbatim::Unknown;
    // Written piece by piece from the parsed copy: no second copy of the file
    // in memory, not even for a moment.
    std::optional<std::pair<quint64, qint64>> written;
    try {
        written = Replace(
            fileName_,
            [&](const std::function<bool(QByteArrayView)>& put, bool&) {
                return document_.Write(put);
            },
            folder, lock, namedTemporaries_);
    } catch (...) {
        loaded_ = false; // the parsed copy holds the refused change: read the file again
        throw;
    }
    verbatim_ = Verbatim::Yes; // the file is the copy, written
    // The file's bytes are no longer those of the copy's source: should the
    // file need reading again, it is parsed again.
    bytes_.clear();
    bytesKnown_ = false;
    stamp_ = StampOf(fileName_);
    // Replaced by someone else already: the parsed copy is not what the file holds.
    loaded_ = stamp_.inode == written->first;
    // Our own stamp still on it: nobody changed the file since the rename.
    confirmed_ = written->second >= 0 && stamp_.modified == written->second;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Update({{section, {{key, value}}}});
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    WriteString(section, key, IntegerText(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, BoolText(value));
}

void IniFile::WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys)
{
    Update({{section, keys}});
}

void IniFile::WriteSections(const IniSectionWrites& sections)
{
    Update(sections);
}

void IniFile::HoldBack(const QString& section, const IniKeyValues& keys)
{
    heldBack_.append({section, keys});
}

void IniFile::WriteHeldBack()
{
    if (!heldBack_.isEmpty())
        Update({});
}

void IniFile::EraseSection(const QString& section)
{
    // What is held back may be the very section.
    WriteHeldBack();
    const IniDocument& d = Current(Look::Fresh);
    bool found = false;
    if (lean_)
        LeanSection(section, &found);
    else
        found = d.FindSection(section);
    if (!found) {
        // A file that could not be read may well hold the section.
        if (unreadable_)
            throw IniWriteError(fileName_);
        return; // nothing to remove, nothing to write
    }
    Update({}, &section);
}

QString IniFile::IntegerText(int32_t value)
{
    return QString::number(value);
}

QString IniFile::BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
