#include "presets/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

IniFile::Stamp StampOf(const QString& fileName)
{
    IniFile::Stamp s;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#else
    const QFileInfo fi(fileName);
    if (!fi.exists())
        return s;
    s.exists = true;
    s.size = fi.size();
    s.modified = fi.lastModified().toMSecsSinceEpoch() * 1000000;
    s.changed = fi.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

// A file whose time stamp is this recent can change again without a new stamp
// (time stamps advance in ticks). File systems with whole-second stamps get
// more room.
bool MayChangeUnseen(const IniFile::Stamp& s)
{
    const qint64 latest = std::max(s.modified, s.changed);
    const bool coarse = s.modified % 1000000000 == 0 && s.changed % 1000000000 == 0;
    const qint64 window = coarse ? 2500000000LL : 50000000LL;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return now - latest < window;
}

bool ReadAll(const QString& fileName, QByteArray& bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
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

// The folder that really holds the file: a symbolic link's target is written in place.
QString FolderOf(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString target = fi.canonicalFilePath();
    return QFileInfo(target.isEmpty() ? fi.absoluteFilePath() : target).absolutePath();
}

void SyncFolder(const QString& fileName)
{
#ifdef Q_OS_UNIX
    // The rename is durable only once the folder is synced.
    const int fd = ::open(QFile::encodeName(FolderOf(fileName)).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(fileName);
#endif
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

IniFile::IniFile(const QString& fileName) : fileName_(fileName) {}

void IniFile::Load(const Stamp& stamp, const QByteArray* content) const
{
    QByteArray bytes;
    if (content)
        bytes = *content;
    unreadable_ = !content && stamp.exists && !ReadAll(fileName_, bytes);
    if (unreadable_)
        bytes.clear();
    document_ = IniDocument::Parse(bytes);
    bytes_ = bytes;
    stamp_ = stamp;
    loaded_ = true;
}

const IniDocument& IniFile::Current() const
{
    const Stamp now = StampOf(fileName_);
    if (loaded_ && now == stamp_) {
        if (!now.exists || unreadable_ || !MayChangeUnseen(now))
            return document_;
        QByteArray bytes;
        if (ReadAll(fileName_, bytes)) {
            if (bytes != bytes_)
                Load(now, &bytes);
            return document_;
        }
    }
    Load(now, nullptr);
    return document_;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return Current().ReadString(section, key, def);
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
    return Current().SectionNames();
}

bool IniFile::SectionExists(const QString& section) const
{
    return Current().SectionExists(section);
}

IniSection IniFile::ReadSection(const QString& section) const
{
    return Current().ReadSection(section);
}

template <typename Change> void IniFile::Update(Change&& change)
{
    Current();
    const QFileInfo file(fileName_);
    const bool exists = file.exists();
    bool refused = unreadable_ || (exists && (!file.isFile() || !Writable(file)));
#ifdef Q_OS_UNIX
    // Windows keeps no read-only mark on folders.
    const QFileInfo folder(FolderOf(fileName_));
    refused = refused || !folder.isDir() || !Writable(folder);
#endif
    if (refused)
        throw IniWriteError(fileName_);

    if (!change(document_))
        return;
    try {
        Store(document_.Serialize());
    } catch (...) {
        loaded_ = false; // the parsed copy holds the refused change: read the file again
        throw;
    }
}

void IniFile::Store(const QByteArray& bytes)
{
    // QSaveFile::commit ignores a failing flush and sync (a full disk then
    // replaces the file with an empty one), so both are checked here first.
    QSaveFile f(fileName_);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() ||
        !SyncFile(f)) {
        f.cancelWriting();
        throw IniWriteError(fileName_);
    }
    const quint64 written = InodeOf(f);
    if (!f.commit())
        throw IniWriteError(fileName_);
    SyncFolder(fileName_);
    bytes_ = bytes;
    stamp_ = StampOf(fileName_);
    // Replaced by someone else already: the parsed copy is not what the file holds.
    if (stamp_.inode != written)
        loaded_ = false;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Update([&](IniDocument& d) {
        d.WriteString(section, key, value);
        return true;
    });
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
    Update([&](IniDocument& d) {
        d.WriteKeys(section, keys);
        return true;
    });
}

void IniFile::EraseSection(const QString& section)
{
    if (!Current().FindSection(section))
        return; // nothing to remove, nothing to write
    Update([&](IniDocument& d) { return d.EraseSection(section); });
}

QString IniFile::IntegerText(int32_t value)
{
    return QString::number(value);
}

QString IniFile::BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
