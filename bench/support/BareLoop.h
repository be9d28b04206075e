#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The yardstick of the encoder benchmarks: the same runs as a plain loop of
// processes, in ms. The channels as EncodeJob sets them, so that only the
// console and the wait differ.
inline double TimeBareLoop(const QString& program, const std::vector<QStringList>& argvs)
{
    QElapsedTimer t;
    t.start();
    for (const QStringList& argv : argvs) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, argv);
        p.waitForFinished(-1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}
