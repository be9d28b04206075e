#pragma once

// The batch that the runs-at-once benchmarks hand both to Ferlo and to
// `xargs -P`: copies of one WAV file, and the encoder's argv of each job.

#include "encoder/CommandLine.h"
#include "encoder/EncoderSettings.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"

#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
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
