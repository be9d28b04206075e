// Batch overhead: a batch of WAVs encoded by EncodeAllJobs (console window,
// process start, wait) against the same argument lists run by a bare loop of
// encoder processes. The two alternate, several rounds; medians are printed.
#include "core/CommandLine.h"
#include "core/EncoderProcess.h"
#include "core/EncoderSettings.h"
#include "jobs/JobList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int JobTotal = 20;
constexpr int Seconds = 10;
constexpr int Rounds = 9;

bool WriteWav(const QString& path, int seconds)
{
    const quint32 frames = 44100u * quint32(seconds);
    QByteArray wav;
    wav.reserve(int(44 + frames * 4));
    const auto u32 = [&wav](quint32 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [&wav](quint16 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 2);
    };
    wav += "RIFF";
    u32(36 + frames * 4);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    wav += "data";
    u32(frames * 4);
    for (quint32 i = 0; i < frames; ++i) {
        // A sweep, so the encoder has something to work on.
        const double t = i / 44100.0;
        const auto s =
            quint16(qint16(std::lround(9000 * std::sin(2 * M_PI * (200 + 300 * t) * t))));
        u16(s);
        u16(quint16(qint16(-qint16(s))));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double TimeBatch()
{
    QElapsedTimer t;
    t.start();
    EncodeAllJobs();
    return double(t.nsecsElapsed()) / 1e6;
}

double TimeBareLoop(const QString& program, const std::vector<QStringList>& argvs)
{
    QElapsedTimer t;
    t.start();
    for (const QStringList& argv : argvs) {
        // The channels as EncodeJob sets them, so only console and wait differ.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(program, argv);
        p.waitForFinished(-1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// Alternates batch and bare loop; prints and returns the median ratio.
double Compare(const char* label, const QString& program, const std::vector<QStringList>& argvs,
               int rounds)
{
    std::vector<double> ratios, overheads, batches, bares;
    for (int r = 0; r < rounds; ++r) {
        double batch, bare;
        if (r % 2 == 0) {
            batch = TimeBatch();
            bare = TimeBareLoop(program, argvs);
        } else {
            bare = TimeBareLoop(program, argvs);
            batch = TimeBatch();
        }
        batches.push_back(batch);
        bares.push_back(bare);
        ratios.push_back(batch / bare);
        overheads.push_back((batch - bare) / double(argvs.size()));
        std::printf("  %s round %d: batch %.1f ms, bare %.1f ms\n", label, r + 1, batch, bare);
    }
    const double ratio = Median(ratios);
    std::printf("%s: median ratio %.4f, overhead %.2f ms per job (%zu jobs, %d rounds); "
                "fastest batch / fastest bare %.4f\n",
                label, ratio, Median(overheads), argvs.size(), rounds,
                *std::min_element(batches.begin(), batches.end()) /
                    *std::min_element(bares.begin(), bares.end()));
    return ratio;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    InitEncoderCore();
    if (!EncoderFound) {
        std::printf("no encoder found (lame on PATH)\n");
        return 1;
    }
    std::printf("encoder %s\n", qPrintable(EncoderPath));

    CurrentSettings = DefaultPreset.Settings;
    InitJobs(JobTotal);
    for (int i = 0; i < JobTotal; ++i) {
        const QString wav = dir.filePath(QStringLiteral("Stück %1.wav").arg(i + 1));
        if (!WriteWav(wav, Seconds))
            return 1;
        AddJob(wav);
    }
    std::vector<QStringList> argvs;
    for (int i = 0; i < JobCount; ++i)
        argvs.push_back(ArgumentList(BuildCommandArgs(CurrentSettings, Jobs[size_t(i)])));

    // Warm the caches: one job each way.
    TimeBareLoop(EncoderPath, {argvs.front()});
    const double ratio = Compare("lame", EncoderPath, argvs, Rounds);

    // The overhead alone: a program that ends at once in place of the encoder.
    const QString encoder = EncoderPath;
    const QString nothing = QStringLiteral("/bin/true");
    if (QFile::exists(nothing)) {
        EncoderPath = nothing;
        Compare("no-op program", nothing, argvs, Rounds);
        EncoderPath = encoder;
    }

    std::printf("target: ratio <= 1.02 -> %s\n", ratio <= 1.02 ? "met" : "missed");
    DoneEncoderCore();
    return 0;
}
