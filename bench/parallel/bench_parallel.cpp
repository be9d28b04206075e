// Runs at once with the real lame, on an X server (Xvfb) with real console
// windows: the main window's whole batch path (drop, window hidden, the
// runs, window shown) over 32 WAV files of 30 s,
//  - ParallelRuns=0 (one run per core) against `xargs -P <cores>` running
//    the same command lines;
//  - ParallelRuns=1 against the same lines one after another (`xargs -P 1`);
// with the cores kept busy and the peak memory of Ferlo and of one encoder.
// Not on xcb already, it runs itself again under scripts/with-xvfb.
#include "bench/support/BareLoop.h"
#include "bench/support/DropOnX.h"
#include "bench/support/LameBatch.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/FileDrop.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Files = 32;
constexpr int Seconds = 30;
constexpr int Rounds = 3;

struct TUsage
{
    double wallMs = 0;
    double cpuMs = 0; // this process and every child reaped meanwhile
};

template <typename Run> TUsage Measure(Run run)
{
    const double cpu0 = CpuMsNow();
    QElapsedTimer t;
    t.start();
    run();
    TUsage u;
    u.wallMs = double(t.nsecsElapsed()) / 1e6;
    u.cpuMs = CpuMsNow() - cpu0;
    return u;
}

// Resident memory of a process, in MB; 0 when it is gone.
double ResidentMB(const QString& pid)
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Samples, while the batch runs, this process and its encoders together.
class TMemoryPeak : public QObject
{
public:
    TMemoryPeak()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Sample(); });
        m_timer.start(20);
    }
    double peakMB = 0;    // this process and its encoders at one moment
    double encoderMB = 0; // the largest encoder
    int mostEncoders = 0;

private:
    void Sample()
    {
        const QString self = QString::number(getpid());
        double total = ResidentMB(QStringLiteral("self"));
        int encoders = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!pid[0].isDigit() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (rest.size() < 2 || rest[1] != self.toLatin1())
                continue;
            const double mb = ResidentMB(pid);
            total += mb;
            encoderMB = std::max(encoderMB, mb);
            ++encoders;
        }
        peakMB = std::max(peakMB, total);
        mostEncoders = std::max(mostEncoders, encoders);
    }
    QTimer m_timer;
};

// Drop to the window shown again.
void RunBatch(TMainForm* form, const QMimeData& mime, THideCount& count)
{
    const int hides = count.hides;
    Drop(form, mime);
    while (count.hides == hides || !form->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Report(const char* label, const std::vector<TUsage>& ferlo, const std::vector<TUsage>& shell,
            double target)
{
    std::vector<double> ratios, f, s;
    double fCpu = 0, fWall = 0, sCpu = 0, sWall = 0;
    for (size_t i = 0; i < ferlo.size(); ++i) {
        ratios.push_back(ferlo[i].wallMs / shell[i].wallMs);
        f.push_back(ferlo[i].wallMs);
        s.push_back(shell[i].wallMs);
        fCpu += ferlo[i].cpuMs;
        fWall += ferlo[i].wallMs;
        sCpu += shell[i].cpuMs;
        sWall += shell[i].wallMs;
    }
    const double ratio = Median(ratios);
    std::printf("%-28s Ferlo median %7.0f ms (%.2f cores busy), xargs median %7.0f ms (%.2f cores "
                "busy): %.3f x (rounds %.3f .. %.3f) [target <= %.2f x: %s]\n",
                label, Median(f), fCpu / fWall, Median(s), sCpu / sWall, ratio,
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), target,
                ratio <= target ? "met" : "missed");
}

int RunOnX(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TBenchBatch setUp;
    if (!setUp.SetUp(Files, Seconds))
        return 1;

    // Warm: files in the page cache, consoles made.
    ParallelRuns = 0;
    RemoveOutputs();
    RunBatch(setUp.form, *setUp.mime, setUp.count);

    double peakMB = 0, encoderMB = 0;
    int mostEncoders = 0;
    for (const int parallel : {0, 1}) {
        ParallelRuns = parallel;
        const int shellParallel = RunSlotsOf(parallel);
        std::vector<TUsage> ferlo, shell;
        for (int r = 0; r < Rounds; ++r) {
            const auto batch = [&] {
                RemoveOutputs();
                // Memory sampled in the runs at once only: the walk over
                // /proc costs a little CPU of its own.
                std::unique_ptr<TMemoryPeak> memory;
                if (parallel == 0)
                    memory = std::make_unique<TMemoryPeak>();
                const TUsage u = Measure([&] { RunBatch(setUp.form, *setUp.mime, setUp.count); });
                if (memory) {
                    peakMB = std::max(peakMB, memory->peakMB);
                    encoderMB = std::max(encoderMB, memory->encoderMB);
                    mostEncoders = std::max(mostEncoders, memory->mostEncoders);
                }
                return u;
            };
            const auto xargs = [&] {
                return Measure([&] { RunXargs(EncoderPath, setUp.argvs, shellParallel); });
            };
            if (r % 2 == 0) {
                ferlo.push_back(batch());
                shell.push_back(xargs());
            } else {
                shell.push_back(xargs());
                ferlo.push_back(batch());
            }
        }
        const QByteArray label = parallel == 0 ? QByteArray("ParallelRuns=0 vs xargs -P ") +
                                                     QByteArray::number(shellParallel)
                                               : QByteArray("ParallelRuns=1 vs xargs -P 1");
        Report(label.constData(), ferlo, shell, parallel == 0 ? 1.15 : 1.05);
    }

    rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak RSS: Ferlo alone %.1f MB; Ferlo and its encoders together %.1f MB (at most "
                "%d encoders seen at once, the largest %.1f MB); load average at end %s\n",
                double(self.ru_maxrss) / 1024.0, peakMB, mostEncoders, encoderMB,
                qPrintable(LoadAverage()));

    CloseFormsAfterBatch();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RunOnXServer(argc, argv);
    return RunOnX(argc, argv);
}
