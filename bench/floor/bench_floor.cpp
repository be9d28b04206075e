// The batch's own cost over the encoder's, seen from outside, on an X server
// with a window manager (scripts/with-xvfb --wm) and real consoles; each
// figure against its anchor in the same run, the rounds alternating:
//  - 32 WAV of 30 s and 200 of 3 s, one run per core (ParallelRuns=0),
//    against `xargs -P <cores>` of the same command lines;
//  - 500 WAV of 0.2 s one after another (ParallelRuns=1) against the same
//    lines one after another (`xargs -P 1`, a loop of processes);
//  - from the last encoder's exit to the main window viewable again (its map
//    state as the X server tells a connection of its own), against a bare
//    window hidden while xargs runs and shown once it has ended.
// The encoders' exits are watched from another thread through pidfds.
// Arguments pick the cases ("32x30", "200x3", "500x0.2"; all unless told);
// FERLO_BENCH_ROUNDS sets the rounds (5).
#include "bench/support/BareLoop.h"
#include "bench/support/DropOnX.h"
#include "bench/support/LameBatch.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/FileDrop.h"
#include "jobs/JobList.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef FERLO_BENCH_XCB
#include <poll.h>
#include <xcb/xcb.h>
#endif

namespace {

int64_t NowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray ReadSmall(const QByteArray& path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The moment the last encoder of this process's (and its children's)
// exited, as the kernel tells a pidfd: found by a look at the children every
// millisecond, then woken by the exit itself.
class TExitWatch
{
public:
    TExitWatch() : m_thread([this] { Watch(); }) {}
    ~TExitWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    void Reset()
    {
        m_lastExit = 0;
        m_exits = 0;
    }
    int64_t LastExit() const { return m_lastExit; }
    int Exits() const { return m_exits; }

private:
    void Watch()
    {
        const int ep = epoll_create1(EPOLL_CLOEXEC);
        std::set<int> seen;    // every process looked at
        std::set<int> parents; // whose children are looked for
        parents.insert(int(getpid()));
        std::map<int, int> watched; // pidfd -> pid
        while (!m_stop) {
            for (auto it = parents.begin(); it != parents.end();) {
                const QByteArray dir = "/proc/" + QByteArray::number(*it) + "/task/" +
                                       QByteArray::number(*it) + "/children";
                const QByteArray text = ReadSmall(dir);
                if (text.isEmpty() && *it != int(getpid()) && kill(*it, 0) != 0) { // gone
                    it = parents.erase(it);
                    continue;
                }
                for (const QByteArray& p : text.split(' ')) {
                    const int pid = p.trimmed().toInt();
                    if (pid <= 0 || !seen.insert(pid).second)
                        continue;
                    const QByteArray comm =
                        ReadSmall("/proc/" + QByteArray::number(pid) + "/comm").trimmed();
                    if (comm != "lame") {
                        parents.insert(pid);
                        continue;
                    }
                    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
                    if (fd < 0)
                        continue;
                    epoll_event ev = {};
                    ev.events = EPOLLIN;
                    ev.data.fd = fd;
                    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
                    watched[fd] = pid;
                }
                ++it;
            }
            epoll_event events[64];
            const int n = epoll_wait(ep, events, 64, 1);
            const int64_t now = NowNs();
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                close(fd);
                watched.erase(fd);
                m_lastExit = now;
                ++m_exits;
            }
            // Pids come again: forget those long gone.
            if (seen.size() > 4096)
                seen.clear();
        }
        for (const auto& w : watched)
            close(w.first);
        close(ep);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_lastExit{0};
    std::atomic<int> m_exits{0};
    std::thread m_thread;
};

#ifdef FERLO_BENCH_XCB
// When windows last became viewable, read from the X server on a connection
// of this thread's own: after each map, the window's map state until it is
// IsViewable (its frame mapped too).
class TViewableWatch
{
public:
    explicit TViewableWatch(std::vector<uint32_t> windows)
        : m_windows(std::move(windows)), m_thread([this] { Watch(); })
    {
    }
    ~TViewableWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    int64_t ViewableAt(uint32_t window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_viewable[window];
    }
    bool Ok() const { return m_ok; }

private:
    void Watch()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            m_ok = false;
            return;
        }
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (uint32_t w : m_windows)
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
        while (!m_stop) {
            poll(&pfd, 1, 5);
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    const uint32_t w = map->window;
                    const int64_t until = NowNs() + 2000000000ll;
                    while (NowNs() < until) {
                        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                            c, xcb_get_window_attributes(c, w), nullptr);
                        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                        free(a);
                        if (viewable) {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_viewable[w] = NowNs();
                            break;
                        }
                        usleep(100);
                    }
                }
                free(e);
            }
        }
        xcb_disconnect(c);
    }

    std::vector<uint32_t> m_windows;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ok{true};
    std::mutex m_mutex;
    std::map<uint32_t, int64_t> m_viewable;
    std::thread m_thread;
};
#endif

struct TRound
{
    double wallMs = 0;
    double cpuMs = 0;       // this process and every child reaped meanwhile
    double viewableMs = -1; // last encoder's exit to the window viewable
};

void Stats(const char* label, std::vector<double> v, const char* unit = "")
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    std::printf("  %-44s %8.3f%s / %8.3f%s / %8.3f%s\n", label, v.front(), unit, Median(v), unit,
                v.back(), unit);
}

struct TCase
{
    const char* name;
    int files;
    int ms;
    int parallelRuns; // 0: one per core; 1: one after another
    double target;
};

int RunOnX(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIsSet("FERLO_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("FERLO_BENCH_ROUNDS"))
                           : 5;
    std::vector<TCase> cases{{"32x30", 32, 30000, 0, 1.03},
                             {"200x3", 200, 3000, 0, 1.05},
                             {"500x0.2", 500, 200, 1, 1.02}};
    if (argc > 1)
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](const TCase& c) {
                                       for (int i = 1; i < argc; ++i)
                                           if (qstrcmp(argv[i], c.name) == 0)
                                               return false;
                                       return true;
                                   }),
                    cases.end());
    std::printf("platform %s, %d cores, %d rounds, load average at start %s\n",
                qPrintable(QGuiApplication::platformName()), ProcessorCores(), rounds,
                qPrintable(LoadAverage()));

    QTemporaryDir top;
    if (!EncoderReadyIn(top))
        return 1;
    THideCount count;
    TMainForm* form = ShowFormsForBatch(count);
    QWidget bare;
    bare.resize(400, 300);
    bare.setWindowTitle(QStringLiteral("bare"));
    bare.show();
    if (!QTest::qWaitForWindowExposed(form) || !QTest::qWaitForWindowExposed(&bare))
        return 1;
#ifdef FERLO_BENCH_XCB
    TViewableWatch viewable({uint32_t(form->winId()), uint32_t(bare.winId())});
#endif
    TExitWatch exits;

    for (const TCase& c : cases) {
        QTemporaryDir dir(top.filePath(QStringLiteral("XXXXXX")));
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return 1;
        const QStringList wavs = WavCopiesMs(dir, c.files, c.ms);
        if (wavs.isEmpty())
            return 1;
        QMimeData* mime = MimeFor(wavs);
        const std::vector<QStringList> argvs = JobArgvs(wavs, form);
        if (argvs.empty())
            return 1;
        ParallelRuns = c.parallelRuns;
        const int shellParallel = RunSlotsOf(c.parallelRuns);

        // Waits for the window's map after the last exit, up to a second.
        const auto viewableMs = [&](QWidget* w, int64_t lastExit) -> double {
#ifdef FERLO_BENCH_XCB
            const int64_t until = NowNs() + 1000000000ll;
            while (NowNs() < until) {
                const int64_t at = viewable.ViewableAt(uint32_t(w->winId()));
                if (at > lastExit && lastExit > 0)
                    return double(at - lastExit) / 1e6;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
#else
            Q_UNUSED(w);
            Q_UNUSED(lastExit);
#endif
            return -1;
        };
        const auto ferloRound = [&] {
            RemoveOutputs();
            exits.Reset();
            TRound r;
            const double cpu0 = CpuMsNow();
            const int64_t t0 = NowNs();
            const int hides = count.hides;
            Drop(form, *mime);
            while (count.hides == hides || !form->isVisible())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const int64_t lastExit = exits.LastExit();
            r.viewableMs = viewableMs(form, lastExit);
            // The batch ends with the window viewable.
            r.wallMs =
                double((r.viewableMs >= 0 ? lastExit + int64_t(r.viewableMs * 1e6) : NowNs()) -
                       t0) /
                1e6;
            r.cpuMs = CpuMsNow() - cpu0;
            return r;
        };
        const auto xargsRound = [&] {
            RemoveOutputs();
            exits.Reset();
            TRound r;
            bare.hide();
            const double cpu0 = CpuMsNow();
            const int64_t t0 = NowNs();
            RunXargs(EncoderPath, argvs, shellParallel);
            const int64_t ended = NowNs();
            bare.show();
            const int64_t lastExit = exits.LastExit();
            r.viewableMs = viewableMs(&bare, lastExit);
            // Ended with the bare window viewable, as Ferlo's with its own.
            r.wallMs =
                double((r.viewableMs >= 0 ? lastExit + int64_t(r.viewableMs * 1e6) : ended) - t0) /
                1e6;
            r.cpuMs = CpuMsNow() - cpu0;
            return r;
        };
        // Warm: files in the page cache, consoles made.
        ferloRound();
        xargsRound();
        std::vector<double> ratio, ferloMs, xargsMs, ferloView, bareView, ferloCpu, xargsCpu;
        for (int i = 0; i < rounds; ++i) {
            TRound f, x;
            if (i % 2 == 0) {
                f = ferloRound();
                x = xargsRound();
            } else {
                x = xargsRound();
                f = ferloRound();
            }
            ratio.push_back(f.wallMs / x.wallMs);
            ferloMs.push_back(f.wallMs);
            xargsMs.push_back(x.wallMs);
            ferloCpu.push_back(f.cpuMs);
            xargsCpu.push_back(x.cpuMs);
            if (f.viewableMs >= 0)
                ferloView.push_back(f.viewableMs);
            if (x.viewableMs >= 0)
                bareView.push_back(x.viewableMs);
        }
        std::printf("%s: %d WAV x %.1f s, Ferlo ParallelRuns=%d vs xargs -P %d (min / median / "
                    "max), load %s\n",
                    c.name, c.files, c.ms / 1000.0, c.parallelRuns, shellParallel,
                    qPrintable(LoadAverage()));
        Stats("Ferlo, drop to window viewable", ferloMs, " ms");
        Stats("xargs, start to bare window viewable", xargsMs, " ms");
        Stats("CPU ms, Ferlo and its encoders", ferloCpu);
        Stats("CPU ms, xargs and its encoders", xargsCpu);
        Stats("ratio Ferlo / xargs", ratio, " x");
        std::printf("  ratio median %.3f x [target <= %.2f x: %s]\n", Median(ratio), c.target,
                    Median(ratio) <= c.target ? "met" : "missed");
        Stats("last lame exit -> main window viewable", ferloView, " ms");
        Stats("last lame exit -> bare window viewable", bareView, " ms");
        if (!ferloView.empty())
            std::printf("  viewable median %.1f ms [target <= 30 ms: %s]\n", Median(ferloView),
                        Median(ferloView) <= 30 ? "met" : "missed");
        delete mime;
        RemoveOutputs();
    }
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
