#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include "desktop/WindowsApi.h"
#else
#include <cstdio>
#endif

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// True when the tests run in a mount namespace of their own, where they can
// mount small or read-only file systems (set up by main()).
bool PrivateMounts();
// True when the tests run as the system's root; a user's run may be root
// only inside a user namespace of its own, which cannot give files away.
bool HostRoot();

// Puts the file `from` in the place of `to`, as another program's save does.
inline bool ReplaceBy(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                         reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                         MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// Starts the test's writer program. Under a loaded Wine a process start
// now and then fails ("Internal error"): one such failure gets a second try.
inline void StartWriter(QProcess& child, const QStringList& args)
{
    child.start(QStringLiteral(CRASH_WRITER), args);
#ifdef Q_OS_WIN
    if (!child.waitForStarted() && child.error() == QProcess::FailedToStart)
        child.start(QStringLiteral(CRASH_WRITER), args);
#endif
}
