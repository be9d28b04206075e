#pragma once

// The batch that the runs-at-once benchmarks hand both to Ferlo and to
// `xargs -P`: copies of one WAV file, the encoder's argv of each job, and
// the run of those argvs through xargs.

#include "encoder/CommandLine.h"
#include "encoder/EncoderSettings.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

// `files` copies of a WAV of `ms` milliseconds (or `seconds`), "Stück 1.wav" …; empty when one
// cannot be written.
inline QStringList WavCopiesMs(const QTemporaryDir& dir, int files, int ms)
{
    QStringList wavs{dir.filePath(QStringLiteral("Stück 1.wav"))};
    bool ok = WriteWavFrames(wavs.first(), quint32(44100ll * ms / 1000));
    for (int i = 1; i < files; ++i) {
        wavs << dir.filePath(QStringLiteral("Stück %1.wav").arg(i + 1));
        ok &= QFile::copy(wavs.first(), wavs.last());
    }
    return ok ? wavs : QStringList();
}

inline QStringList WavCopies(const QTemporaryDir& dir, int files, int seconds)
{
    return WavCopiesMs(dir, files, seconds * 1000);
}

// The encoder's argv of every job in `Jobs` with CurrentSettings; empty
// when their lengths differ, which `xargs -n` could not split.
inline std::vector<QStringList> EncoderArgvs()
{
    std::vector<QStringList> argvs;
    for (const TJob& job : Jobs)
        argvs.push_back(ArgumentList(BuildCommandArgs(CurrentSettings, job)));
    for (const QStringList& a : argvs) {
        if (a.size() != argvs[0].size()) {
            std::printf("command lines of different lengths: xargs -n cannot split them\n");
            return {};
        }
    }
    return argvs;
}

// The same command lines through xargs, `parallel` at once: every line has
// the same number of arguments, so that xargs -n cuts them apart again. The
// event loop goes on meanwhile, as a window beside it would need.
inline void RunXargs(const QString& program, const std::vector<QStringList>& argvs, int parallel)
{
    QByteArray input;
    for (const QStringList& argv : argvs)
        for (const QString& a : argv)
            input += QFile::encodeName(a) + '\0';
    QProcess xargs;
    xargs.setProcessChannelMode(QProcess::MergedChannels);
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-n"), QString::number(argvs[0].size()),
                 QStringLiteral("-P"), QString::number(parallel), program});
    xargs.write(input);
    xargs.closeWriteChannel();
    QObject::connect(&xargs, &QProcess::readyRead, [&xargs] { xargs.readAll(); });
    while (xargs.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// CPU time of this process and of every child reaped so far, in ms.
inline double CpuMsNow()
{
    rusage self = {}, children = {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}
