#pragma once

// The stand-in encoder (tests/encoder/fake_lame): installing it, and reading
// the log it writes to $FAKE_LAME_LOG. The test target must define
// FAKE_LAME_PATH, the built stand-in's path.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include "desktop/WindowsApi.h"
#else
#include <cerrno>
#include <signal.h>
#endif

// A run's temporary output (".ferlo-PID-N.part" beside the final name) as
// "*": what the tests compare with their job's output folder and "*".
inline QString WithoutTemporaryName(QString text)
{
    static const QRegularExpression temporary(QStringLiteral("[.]ferlo-\\d+-\\d+[.]part"));
    return text.replace(temporary, QStringLiteral("*"));
}

// The output the encoder is given for a job: a file in the folder of its
// final name, as WithoutTemporaryName() shows it.
inline QString StarredOutput(const QString& out)
{
    int p = int(out.size()) - 1;
#ifdef Q_OS_WIN
    while (p >= 0 && out[p] != u'/' && out[p] != u'\\')
#else
    while (p >= 0 && out[p] != u'/')
#endif
        --p;
    return out.left(p + 1) + u'*';
}

// The encoder's file name in the current folder.
#ifdef Q_OS_WIN
inline const QString EncoderFileName = QStringLiteral("LAME.exe");
#else
inline const QString EncoderFileName = QStringLiteral("lame");
#endif

// True when the process has ended and nobody waits to reap it.
inline bool ProcessGone(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return true;
    const bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
#else
    // A zombie would still answer signal 0.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
#endif
}

// One run as the stand-in encoder logged it.
struct TRun
{
    qint64 pid = 0;
    qint64 start = 0;
    qint64 end = -1;     // -1: the run was killed
    bool placed = false; // its console seen at its place (FAKE_LAME_WAIT_PLACED)
    QStringList args;

    bool Ended() const { return end >= 0; }
};

inline QList<TRun> ReadLog(const QString& path)
{
    QList<TRun> runs;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line == QLatin1String("== run"))
            runs.append(TRun());
        else if (runs.isEmpty())
            continue;
        else if (line.startsWith(QLatin1String("pid ")))
            runs.last().pid = line.mid(4).toLongLong();
        else if (line.startsWith(QLatin1String("start ")))
            runs.last().start = line.mid(6).toLongLong();
        else if (line.startsWith(QLatin1String("end "))) {
            // The end names its run: runs at once write into one log.
            const QStringList parts = line.mid(4).split(u' ');
            TRun* run = &runs.last();
            for (TRun& r : runs)
                if (parts.size() > 1 && r.pid == parts[1].toLongLong())
                    run = &r;
            run->end = parts[0].toLongLong();
        } else if (line.startsWith(QLatin1String("placed "))) {
            for (TRun& r : runs)
                if (r.pid == line.mid(7).toLongLong())
                    r.placed = true;
        } else if (line.startsWith(QLatin1String("arg ")))
            runs.last().args << WithoutTemporaryName(line.mid(4));
    }
    return runs;
}

// The most runs of the log that went on at the same moment; a killed run
// counts as going on to the end.
inline int MostAtOnce(const QList<TRun>& runs)
{
    std::vector<std::pair<qint64, int>> edges;
    for (const TRun& r : runs) {
        edges.emplace_back(r.start, 1);
        edges.emplace_back(r.Ended() ? r.end : std::numeric_limits<qint64>::max(), -1);
    }
    std::sort(edges.begin(), edges.end()); // an end before a start at the same moment
    int now = 0, most = 0;
    for (const auto& e : edges)
        most = std::max(most, now += e.second);
    return most;
}

// Copies the stand-in encoder to the path, executable, in place of whatever
// was there.
inline bool InstallFakeLame(const QString& path)
{
    QFile::remove(path);
    return QFile::copy(QStringLiteral(FAKE_LAME_PATH), path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

// The real encoder, for the runs that need it: Debian's lame on PATH, or on
// Windows the cross-built LAME.exe (REAL_LAME_PATH) copied into the current
// folder.
inline bool InstallRealLame()
{
#ifdef Q_OS_WIN
    QFile::remove(EncoderFileName);
    return QFile::copy(QStringLiteral(REAL_LAME_PATH), EncoderFileName);
#else
    return true;
#endif
}

// Unsets the variables that steer the stand-in encoder.
inline void UnsetFakeLameEnv()
{
    for (const char* name : {"FAKE_LAME_LOG", "FAKE_LAME_SLEEP_MS", "FAKE_LAME_EXIT",
                             "FAKE_LAME_OUTPUT", "FAKE_LAME_IGNORE_TERM", "FAKE_LAME_FAIL_ON",
                             "FAKE_LAME_PARTIAL", "FAKE_LAME_CRASH", "FAKE_LAME_SLOW_ON",
                             "FAKE_LAME_SLOW_MS", "FAKE_LAME_WAIT_PLACED", "FAKE_LAME_HOLD_UNTIL"})
        qunsetenv(name);
}
