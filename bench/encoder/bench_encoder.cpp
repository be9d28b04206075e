// Batch overhead: a batch of WAVs encoded by EncodeAllJobs (console window,
// process start, wait) against the same argument lists run by a bare loop of
// encoder processes. The two alternate, several rounds; medians are printed.
#include "bench/support/BareLoop.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"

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

double TimeBatch()
{
    QElapsedTimer t;
    t.start();
    EncodeAllJobs();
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
