// Stalls of the GUI thread during a batch of runs at once, on an X server
// with a window manager (openbox), with real console windows: 32 WAV files
// of 30 s, ParallelRuns=0 (one run per core), the main window's drop and
// batch path. The probe is a 1 ms timer on the GUI thread: the longest gap
// between two of its turns is the longest time the event loop was held up,
// and so the longest a console waits to repaint after an expose.
//
// The anchor is a bare window of a console's size in the same process,
// under the same load: `xargs -P <cores>` running the same command lines,
// its output thrown away, the event loop free meanwhile. Rounds alternate;
// each round gives the ratio of Ferlo's longest gap to the anchor's.
// FERLO_STALL_TRACE=1 prints each gap over 20 ms with its wall-clock time,
// to lay beside a trace (strace -tt -T -f).
#include "bench/support/BareLoop.h"
#include "bench/support/DropOnX.h"
#include "bench/support/LameBatch.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/FileDrop.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Files = 32;
constexpr int Seconds = 30;
constexpr int Rounds = 5;
constexpr double TraceMs = 20;

// Gaps between turns of the GUI thread's event loop, while it lives.
class TGapProbe : public QObject
{
public:
    explicit TGapProbe(const char* who) : who_(who)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] { Turn(); });
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    std::vector<double> gaps; // ms

private:
    void Turn()
    {
        const qint64 now = clock_.nsecsElapsed();
        const double gap = double(now - last_) / 1e6;
        last_ = now;
        gaps.push_back(gap);
        if (gap > TraceMs && qEnvironmentVariableIsSet("FERLO_STALL_TRACE"))
            std::printf("  stall %s %.1f ms, ended %s\n", who_, gap,
                        qPrintable(QDateTime::currentDateTime().toString(u"HH:mm:ss.zzz")));
    }
    const char* who_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_;
};

// With FERLO_STALL_TRACE: every event whose handling took longer than 3 ms,
// with its receiver's class and its depth (an outer event includes the
// inner ones).
class TTimedApplication : public TFerloApplication
{
public:
    using TFerloApplication::TFerloApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        static const bool trace = qEnvironmentVariableIsSet("FERLO_STALL_TRACE");
        if (!trace)
            return TFerloApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        // Taken now: the event may delete its receiver.
        const char* const cls = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        ++depth_;
        const bool result = TFerloApplication::notify(receiver, event);
        --depth_;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms > 3)
            std::printf("    event %d took %.1f ms, depth %d, to %s %s, ended %s\n", type, ms,
                        depth_, cls, qPrintable(name),
                        qPrintable(QDateTime::currentDateTime().toString(u"HH:mm:ss.zzz")));
        return result;
    }

private:
    int depth_ = 0;
};

// The GUI thread's own time on a processor, and its time waiting for one
// (ready but not running), in ms.
struct TThreadTimes
{
    double cpuMs = 0, waitMs = 0;
};

TThreadTimes ThreadTimes()
{
    TThreadTimes t;
    rusage use = {};
    getrusage(RUSAGE_THREAD, &use);
    t.cpuMs = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
              double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (f.open(QIODevice::ReadOnly))
        t.waitMs = f.readAll().split(' ').value(1).toDouble() / 1e6;
    return t;
}

struct TGaps
{
    double max = 0, p99 = 0, p90 = 0;
    double wallMs = 0;
    TThreadTimes thread; // during the round
};

TGaps Summary(std::vector<double> gaps, double wallMs)
{
    TGaps g;
    g.wallMs = wallMs;
    if (gaps.empty())
        return g;
    std::sort(gaps.begin(), gaps.end());
    g.max = gaps.back();
    g.p99 = gaps[gaps.size() * 99 / 100];
    g.p90 = gaps[gaps.size() * 90 / 100];
    return g;
}

// Drop to the window shown again, with the probe running.
TGaps FerloRound(TMainForm* form, const QMimeData& mime, THideCount& count)
{
    RemoveOutputs();
    QElapsedTimer t;
    t.start();
    const TThreadTimes before = ThreadTimes();
    TGapProbe probe("Ferlo");
    if (qEnvironmentVariableIsSet("FERLO_STALL_TRACE"))
        std::printf("  drop at %s\n",
                    qPrintable(QDateTime::currentDateTime().toString(u"HH:mm:ss.zzz")));
    const int hides = count.hides;
    Drop(form, mime);
    while (count.hides == hides || !form->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TGaps g = Summary(probe.gaps, double(t.nsecsElapsed()) / 1e6);
    const TThreadTimes after = ThreadTimes();
    g.thread = {after.cpuMs - before.cpuMs, after.waitMs - before.waitMs};
    return g;
}

// The same command lines through xargs, a bare window shown, the loop free.
TGaps BareRound(QWidget* bare, const QString& program, const std::vector<QStringList>& argvs,
                int parallel)
{
    RemoveOutputs();
    QByteArray input;
    for (const QStringList& argv : argvs)
        for (const QString& a : argv)
            input += QFile::encodeName(a) + '\0';
    bare->show();
    if (!QTest::qWaitForWindowExposed(bare))
        std::printf("bare window not exposed\n");
    QElapsedTimer t;
    t.start();
    const TThreadTimes before = ThreadTimes();
    TGapProbe probe("bare");
    QProcess xargs;
    xargs.setStandardOutputFile(QProcess::nullDevice());
    xargs.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&xargs, &QProcess::finished, &loop, &QEventLoop::quit);
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-n"), QString::number(argvs[0].size()),
                 QStringLiteral("-P"), QString::number(parallel), program});
    xargs.write(input);
    xargs.closeWriteChannel();
    loop.exec();
    TGaps g = Summary(probe.gaps, double(t.nsecsElapsed()) / 1e6);
    const TThreadTimes after = ThreadTimes();
    g.thread = {after.cpuMs - before.cpuMs, after.waitMs - before.waitMs};
    bare->hide();
    return g;
}

void Stats(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-34s %7.2f / %7.2f / %7.2f\n", what, v.front(), Median(v), v.back());
}

int RunOnX(int argc, char** argv)
{
    TTimedApplication app(argc, argv);
    TBenchBatch batch;
    if (!batch.SetUp(Files, Seconds))
        return 1;
    QWidget bare;
    bare.setWindowTitle(QStringLiteral("bare"));
    bare.resize(660, 400); // about a console's size
    ParallelRuns = 0;
    const int parallel = RunSlotsOf(0);

    // Warm: files in the page cache, consoles made once.
    FerloRound(batch.form, *batch.mime, batch.count);
    BareRound(&bare, EncoderPath, batch.argvs, parallel);

    std::vector<double> ratio, ferloMax, bareMax, ferloP99, bareP99, ferloWall, bareWall;
    for (int r = 0; r < Rounds; ++r) {
        TGaps f, b;
        if (r % 2 == 0) {
            f = FerloRound(batch.form, *batch.mime, batch.count);
            b = BareRound(&bare, EncoderPath, batch.argvs, parallel);
        } else {
            b = BareRound(&bare, EncoderPath, batch.argvs, parallel);
            f = FerloRound(batch.form, *batch.mime, batch.count);
        }
        std::printf(
            "round %d: longest gap Ferlo %6.1f ms (p99 %5.1f, p90 %4.1f, batch %5.0f ms, "
            "GUI thread %4.0f ms running, %4.0f ms ready to run), bare %6.1f ms (p99 %5.1f, "
            "p90 %4.1f, xargs %5.0f ms, %4.0f / %4.0f ms)\n",
            r + 1, f.max, f.p99, f.p90, f.wallMs, f.thread.cpuMs, f.thread.waitMs, b.max, b.p99,
            b.p90, b.wallMs, b.thread.cpuMs, b.thread.waitMs);
        ferloMax.push_back(f.max);
        bareMax.push_back(b.max);
        ferloP99.push_back(f.p99);
        bareP99.push_back(b.p99);
        ratio.push_back(f.max / b.max);
        ferloWall.push_back(f.wallMs);
        bareWall.push_back(b.wallMs);
    }
    std::printf("%d rounds, %d files x %d s, %d runs at once (min / median / max)\n", Rounds, Files,
                Seconds, parallel);
    Stats("longest gap, Ferlo (ms)", ferloMax);
    Stats("longest gap, bare window (ms)", bareMax);
    Stats("p99 gap, Ferlo (ms)", ferloP99);
    Stats("p99 gap, bare window (ms)", bareP99);
    Stats("longest gap, Ferlo / bare [<= 3]", ratio);
    std::printf("load average at end %s\n", qPrintable(LoadAverage()));
    CloseFormsAfterBatch();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RunOnXServer(argc, argv, true);
    return RunOnX(argc, argv);
}
