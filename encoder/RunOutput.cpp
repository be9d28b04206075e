#include "encoder/RunOutput.h"

#include "core/Job.h"
#include "encoder/RunChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <cstdio>
#include <unistd.h>
#endif

namespace {

std::atomic<int> NextNumber{0};

const QRegularExpression& TemporaryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.ferlo-(\\d{1,10})-\\d{1,10}\\.part$"));
    return pattern;
}

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == QCoreApplication::applicationPid())
        return true;
#ifdef Q_OS_WIN
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool runs = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return runs;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Written through to the disk: a power loss after the rename finds the
// file whole.
bool FlushToDisk(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
#ifdef Q_OS_WIN
    return ::FlushFileBuffers(HANDLE(_get_osfhandle(f.handle())));
#else
    return ::fsync(f.handle()) == 0;
#endif
}

} // namespace

QString TemporaryOutputFor(const QString& finalName)
{
    // The final name's folder as it is written, whatever its separators.
    int p = int(finalName.size()) - 1;
    while (p >= 0 && !IsPathSeparator(finalName.at(p)))
        --p;
    return finalName.left(p + 1) + QStringLiteral(".ferlo-%1-%2.part")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(NextNumber++);
}

bool IsTemporaryOutputName(const QString& fileName, qint64* pid)
{
    const QRegularExpressionMatch m = TemporaryPattern().match(fileName);
    if (!m.hasMatch())
        return false;
    if (pid)
        *pid = m.captured(1).toLongLong();
    return true;
}

int RemoveLeftoverOutputs(const QString& folder)
{
    int removed = 0;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".ferlo-*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        qint64 pid = 0;
        if (IsTemporaryOutputName(name, &pid) && !ProcessRuns(pid) &&
            QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

QString CommitOutput(const QString& temporary, const QString& finalName)
{
    if (!FlushToDisk(temporary))
        return SystemReasonText(errno);
#ifdef Q_OS_WIN
    if (!::MoveFileExW(reinterpret_cast<const wchar_t*>(temporary.utf16()),
                       reinterpret_cast<const wchar_t*>(finalName.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        if (QFileInfo(finalName).isDir())
            return SystemReasonText(EISDIR);
        if (error == ERROR_ACCESS_DENIED)
            return SystemReasonText(EACCES);
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)
            return SystemReasonText(ENOENT);
        return QStringLiteral("Windows-Fehler %1").arg(error);
    }
#else
    if (::rename(QFile::encodeName(temporary).constData(),
                 QFile::encodeName(finalName).constData()) != 0)
        return SystemReasonText(errno);
#endif
    return QString();
}

bool DiscardOutput(const QString& temporary)
{
    return !temporary.isEmpty() && QFile::exists(temporary) && QFile::remove(temporary);
}

bool OutputCutOff(const QString& mp3)
{
    QFile f(mp3);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.size() == 0)
        return true; // the encoder makes its file and writes at once
    const QByteArray head = f.read(10);
    qint64 at = 0;
    if (head.size() == 10 && head.startsWith("ID3") && uchar(head[3]) >= 2 && uchar(head[3]) <= 4 &&
        uchar(head[4]) == 0) {
        qint64 size = 0;
        for (int i = 6; i < 10; ++i) {
            if (uchar(head[i]) & 0x80)
                return false;
            size = (size << 7) | uchar(head[i]);
        }
        at = 10 + size + ((uchar(head[5]) & 0x10) ? 10 : 0);
        if (at >= f.size())
            return true; // the tag it copied, and no frame after it
    }
    if (!f.seek(at))
        return false;
    const QByteArray frame = f.read(160);
    if (frame.size() < 2 || uchar(frame[0]) != 0xFF || (uchar(frame[1]) & 0xE0) != 0xE0)
        return false;
    if (frame.size() < 160)
        return true;
    // Past the side information the info frame holds "Xing" or "Info"; the
    // place kept for it is zeros.
    return std::all_of(frame.begin() + 4, frame.end(), [](char c) { return c == 0; });
}
