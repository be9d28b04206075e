// Decoded runs: 32 Apple Lossless M4A files of 30 s, encoded with one run per
// core (ferlo-decode | lame, each pipe in its console), against
//   xargs -P <cores> sh -c 'ffmpeg -i X -f wav - | lame <same options> - Y'
// and the peak resident memory of one decoder process.
#include "bench/support/BareLoop.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/JobList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Files = 32;
constexpr int Seconds = 30;
constexpr int Rounds = 5;

double WallMs(const std::function<void()>& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

void RemoveOutputs()
{
    for (const TJob& job : Jobs)
        QFile::remove(job.OutFile);
}

// A program alone, its output thrown away: its peak resident memory in MB,
// from the kernel's account of the ended child; -1 when it failed.
double PeakMB(const QStringList& argv, bool anyStatus = false)
{
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> pointers;
    for (QByteArray& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        (!anyStatus && WEXITSTATUS(status) != 0) || WEXITSTATUS(status) == 127)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int cores = ProcessorCores();
    QTemporaryDir dir;
    if (!QDir::setCurrent(dir.path()))
        return 1;
    InitEncoderCore();
    DecoderPath = QStringLiteral(FERLO_DECODE_PROGRAM);
    if (!EncoderFound) {
        std::printf("lame not found\n");
        return 1;
    }
    const QString first = dir.filePath(QStringLiteral("Stück 1.m4a"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                           QStringLiteral("sine=440:d=%1").arg(Seconds), "-f", "lavfi", "-i",
                           QStringLiteral("anoisesrc=d=%1:a=0.1").arg(Seconds), "-filter_complex",
                           "amerge=inputs=2", "-c:a", "alac", first}) != 0) {
        std::printf("ffmpeg could not make the sources\n");
        return 1;
    }
    QStringList files{first};
    for (int i = 1; i < Files; ++i) {
        files << dir.filePath(QStringLiteral("Stück %1.m4a").arg(i + 1));
        QFile::copy(first, files.last());
    }
    InitJobs(Files);
    for (const QString& f : files)
        AddJob(f);
    TrimJobs();
    CurrentSettings = DefaultPreset.Settings;

    // The same lame options, the pipe's end for its input.
    TJob piped = Jobs[0];
    piped.InFile = QStringLiteral("-");
    QStringList lameArgs = ArgumentList(BuildCommandArgs(CurrentSettings, piped));
    lameArgs.removeLast(); // the output
    lameArgs.removeLast(); // "-"
    QStringList quoted;
    for (const QString& a : lameArgs)
        quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
    const QString script = QStringLiteral("ffmpeg -nostdin -v error -i \"$0\" -f wav - | '%1' %2 - "
                                          "\"$1\" 2>/dev/null")
                               .arg(EncoderPath, quoted.join(u' '));
    QByteArray pairs;
    for (const TJob& job : Jobs)
        pairs += QFile::encodeName(job.InFile) + '\0' + QFile::encodeName(job.OutFile) + '\0';
    const auto shell = [&] {
        QProcess xargs;
        xargs.start(QStringLiteral("xargs"),
                    {"-0", "-n", "2", "-P", QString::number(cores), "sh", "-c", script});
        xargs.write(pairs);
        xargs.closeWriteChannel();
        xargs.waitForFinished(-1);
    };
    ParallelRuns = 0;
    const auto ferlo = [&] {
        if (!EncodeAllJobs().empty())
            std::printf("a run failed\n");
    };

    std::printf("%d files of %d s ALAC, %d cores, %d rounds\n", Files, Seconds, cores, Rounds);
    RemoveOutputs();
    ferlo(); // warm: files cached, consoles made
    std::vector<double> ratios, f, s;
    for (int r = 0; r < Rounds; ++r) {
        RemoveOutputs();
        const double a = r % 2 == 0 ? WallMs(ferlo) : 0;
        RemoveOutputs();
        const double b = WallMs(shell);
        RemoveOutputs();
        const double c = r % 2 == 1 ? WallMs(ferlo) : a;
        f.push_back(c);
        s.push_back(b);
        ratios.push_back(c / b);
    }
    std::printf(
        "Ferlo (ferlo-decode | lame) median %.0f ms, xargs (ffmpeg | lame) median %.0f ms\n",
        Median(f), Median(s));
    std::printf("ratio min %.3f / median %.3f / max %.3f x [target <= 1.05 x: %s]\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()),
                Median(ratios) <= 1.05 ? "met" : "missed");
    // Anchors: the decoder started without a source, which loads its
    // libraries (Debian's FFmpeg and the some 130 they link), gives back
    // their start-up pages and ends; and ffmpeg's own decode of the file.
    std::vector<double> rss, floor, ffmpeg;
    for (int r = 0; r < Rounds; ++r) {
        rss.push_back(PeakMB({DecoderPath, first}));
        floor.push_back(PeakMB({DecoderPath}, true));
        ffmpeg.push_back(
            PeakMB({"ffmpeg", "-nostdin", "-v", "error", "-i", first, "-f", "wav", "-"}));
    }
    std::printf(
        "decoder peak RSS min %.1f / median %.1f / max %.1f MB [target <= 30 MB: %s]; "
        "the decoder without a source %.1f MB, ffmpeg decoding the file %.1f MB (medians)\n",
        *std::min_element(rss.begin(), rss.end()), Median(rss),
        *std::max_element(rss.begin(), rss.end()),
        *std::max_element(rss.begin(), rss.end()) <= 30 ? "met" : "missed", Median(floor),
        Median(ffmpeg));
    DoneEncoderCore();
    return 0;
}
