#include "encoder/RunChecks.h"

#include "decode/DecodePlan.h"
#include "encoder/AudioLength.h"
#include "encoder/AudioStart.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A file descriptor, or -1 with errno set. Non-blocking: a pipe named like
// an audio file must not hold the batch.
int OpenFile(const QString& path, int flags)
{
#ifdef Q_OS_WIN
    return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), flags | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
#else
    return ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
#endif
}

int OpenForReading(const QString& path)
{
#ifdef Q_OS_WIN
    return OpenFile(path, _O_RDONLY);
#else
    return OpenFile(path, O_RDONLY);
#endif
}

void CloseFile(int fd)
{
#ifdef Q_OS_WIN
    ::_close(fd);
#else
    ::close(fd);
#endif
}

// Up to AudioStartBytes from the offset; false when the file cannot be read.
bool ReadStart(int fd, qint64 offset, QByteArray& bytes)
{
    bytes.resize(qsizetype(AudioStartBytes));
#ifdef Q_OS_WIN
    if (::_lseeki64(fd, offset, SEEK_SET) < 0)
        return false;
    const int got = ::_read(fd, bytes.data(), unsigned(bytes.size()));
#else
    const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), off_t(offset));
#endif
    if (got < 0)
        return false;
    bytes.resize(qsizetype(got));
    return true;
}

bool StartMatches(int fd, uint8_t format)
{
    QByteArray start;
    if (!ReadStart(fd, 0, start))
        return true; // not known to be wrong: the run will tell
    const auto* data = reinterpret_cast<const unsigned char*>(start.constData());
    const size_t tag = Id3v2TagLength(data, size_t(start.size()));
    const bool mpeg = format == FormatMP1 || format == FormatMP2 || format == FormatMP3;
    // A tag longer than what was read: the audio's start lies behind it.
    if (tag >= size_t(start.size()) && !mpeg) {
        if (!ReadStart(fd, qint64(tag), start))
            return true;
        data = reinterpret_cast<const unsigned char*>(start.constData());
    }
    return AudioStartMatches(format, data, size_t(start.size()));
}

// The errno of opening the output for writing, without harm to anything:
// an existing file is opened, not cut; a new one is made and removed again.
int OutputError(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return EISDIR;
    const bool exists = info.exists() || info.isSymLink();
#ifdef Q_OS_WIN
    const int flags = exists ? _O_WRONLY : _O_WRONLY | _O_CREAT | _O_EXCL;
#else
    const int flags = exists ? O_WRONLY : O_WRONLY | O_CREAT | O_EXCL;
#endif
    const int fd = OpenFile(path, flags);
    if (fd < 0)
        return errno;
    CloseFile(fd);
    if (!exists)
        QFile::remove(path);
    return 0;
}

} // namespace

QString SystemReasonText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht vorhanden");
    case EISDIR:
        return QStringLiteral("Es ist ein Ordner");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case EROFS:
        return QStringLiteral("Das Dateisystem ist schreibgeschützt");
    case ENOSPC:
        return QStringLiteral("Kein Platz mehr auf dem Datenträger");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele offene Dateien");
#ifndef Q_OS_WIN
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent ist erschöpft");
    case ELOOP:
        return QStringLiteral("Zu viele symbolische Verknüpfungen");
    case ETXTBSY:
        return QStringLiteral("Die Datei ist in Gebrauch");
#endif
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool OutputIsInput(const TJob& job)
{
    const QFileInfo in(job.InFile), out(job.OutFile);
    if (!in.exists() || !out.exists())
        return false;
    const QString path = in.canonicalFilePath();
    return !path.isEmpty() && path == out.canonicalFilePath();
}

int MakeOutputFolder(const QString& outFile)
{
    if (outFile.isEmpty())
        return 0;
    const QString folder = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(outFile))).path();
    // The missing folders from the top down, each with the reason it fails.
    QStringList missing;
    for (QString f = folder; !QFileInfo(f).isDir();) {
        missing.prepend(f);
        const QString up = QFileInfo(f).path();
        if (up == f)
            break;
        f = up;
    }
    for (const QString& f : std::as_const(missing)) {
#ifdef Q_OS_WIN
        const int made =
            ::_wmkdir(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(f).utf16()));
#else
        const int made = ::mkdir(QFile::encodeName(f).constData(), 0777);
#endif
        if (made != 0 && errno != EEXIST)
            return errno;
        if (!QFileInfo(f).isDir())
            return ENOTDIR;
    }
    return 0;
}

QString RefusalBeforeRun(const TJob& job)
{
    if (OutputIsInput(job))
        return QStringLiteral("Die Ausgabedatei ist die Eingabedatei selbst: sie wird nicht "
                              "überschrieben.");
    // The encoder writes a file of the run's own: a folder under the final
    // name would refuse the file only after the whole run.
    if (!job.OutFile.isEmpty() && QFileInfo(job.OutFile).isDir())
        return QStringLiteral("Die Ausgabedatei kann nicht angelegt werden: ") +
               SystemReasonText(EISDIR);
    const int fd = OpenForReading(job.InFile);
    if (fd < 0)
        return QString();
    const bool matches = StartMatches(fd, job.Format);
    CloseFile(fd);
    if (matches) {
        if (const int error = MakeOutputFolder(job.OutFile))
            return QStringLiteral("Der Ausgabeordner kann nicht angelegt werden: ") +
                   SystemReasonText(error);
        return QString();
    }
    return QStringLiteral("keine gültige Audiodatei (Format %1)").arg(FormatName(job.Format));
}

QString CauseOfFailedRun(const TJob& job)
{
    const int fd = OpenForReading(job.InFile);
    if (fd < 0) {
        const int error = errno;
        return QStringLiteral("Die Datei kann nicht gelesen werden: ") + SystemReasonText(error);
    }
    CloseFile(fd);
    if (job.OutFile.isEmpty())
        return QString();
    if (const int error = OutputError(job.OutFile))
        return QStringLiteral("Die Ausgabedatei kann nicht angelegt werden: ") +
               SystemReasonText(error);
    return QString();
}

namespace {

// Up to `size` bytes of the file from `offset`; empty when it cannot be read.
QByteArray ReadBytes(const QString& path, qint64 offset, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (offset > 0 && !file.seek(offset)))
        return QByteArray();
    return file.read(size);
}

const unsigned char* Bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The bytes after the file's ID3v2 tag, up to `size`.
QByteArray AfterTag(const QString& path, qint64 size)
{
    const QByteArray head = ReadBytes(path, 0, 10);
    return ReadBytes(path, qint64(Id3v2TagLength(Bytes(head), size_t(head.size()))), size);
}

// The most of an MP3 read to count its frames: far beyond any the encoder
// makes of a file it reads.
constexpr qint64 LargestMp3 = qint64(1) << 30;
// A WAVE file's chunks before its data are within this.
constexpr qint64 WaveHeadBytes = 1 << 20;

} // namespace

QString LengthFaultAfterRun(const TJob& job)
{
    // Only what the decoder has not checked; raw samples declare no length.
    if (!EncoderReadsFormat(job.Format) || job.OutFile.isEmpty())
        return QString();
    const QByteArray mp3 = AfterTag(job.OutFile, LargestMp3);
    const std::optional<TStreamLength> made = Mp3Length(Bytes(mp3), size_t(mp3.size()), true);
    // Not an MP3 (no encoder of ours made it): nothing to judge.
    if (!made)
        return QString();
    if (made->Samples <= 0)
        return QString::fromStdString(*LengthFault(0, 0, 1));

    std::optional<TStreamLength> declared;
    if (job.Format == FormatWave) {
        const QByteArray head = ReadBytes(job.InFile, 0, WaveHeadBytes);
        declared = WaveDeclaredLength(Bytes(head), size_t(head.size()));
    } else if (job.Format != FormatRaw) {
        // An MPEG source declares its length in its own Xing or Info frame.
        const QByteArray head = AfterTag(job.InFile, 64 * 1024);
        declared = Mp3Length(Bytes(head), size_t(head.size()), false);
    }
    if (!declared || declared->Rate <= 0 || declared->Samples <= 0)
        return QString();
    // The encoder may have changed the rate: compared in the source's samples.
    const int64_t madeSamples = int64_t(made->Seconds() * declared->Rate + 0.5);
    const auto fault = LengthFault(madeSamples, declared->Samples, declared->Rate);
    return fault ? QString::fromStdString(*fault) : QString();
}

bool EncoderRefusedInput(uint8_t format, int exitCode, const QString& lastLine)
{
    const bool tried =
        format == FormatWave || format == FormatMP1 || format == FormatMP2 || format == FormatMP3;
    return tried && exitCode != 0 && lastLine.startsWith(QLatin1String("Can't init infile"));
}
