// The spawner of the encoder's runs and its watch from the event loop.
#include "encoder/ChildProcess.h"
#include "encoder/RunLauncher.h"
#include "encoder/StartedChild.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TSpawnRequest Shell(const char* script)
{
    return TSpawnRequest{"/bin/sh", {"sh", "-c", script}, {}, -1, -1};
}

// Runs to its end; the output it left.
QByteArray RunToEnd(TChildProcess& child)
{
    QSignalSpy finished(&child, &TChildProcess::finished);
    if (finished.isEmpty())
        [&] { QVERIFY(finished.wait(60000)); }();
    return child.ReadOutput();
}

// What the launcher's thread tells, in the order it tells it.
struct TLauncherLog
{
    std::mutex Lock;
    std::condition_variable Told;
    std::vector<std::string> Events;
    TLaunchResult Started;
    int Slot = -1;

    TRunLauncher::TExited Exited(const std::string& name)
    {
        return [this, name](size_t index) { Add(name + " exited " + std::to_string(index)); };
    }
    TRunLauncher::TLaunched Launched()
    {
        return [this](uint64_t id, int slot, TLaunchResult result) {
            {
                std::lock_guard<std::mutex> hold(Lock);
                Started = result;
                Slot = slot;
            }
            Add("launched " + std::to_string(id));
        };
    }
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(Lock);
        Events.push_back(e);
        Told.notify_all();
    }
    // Generous: the children are short, the machine may be loaded.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(Lock);
        return Told.wait_for(hold, std::chrono::seconds(60),
                             [&] { return Events.size() >= count; });
    }
};

// A child that runs until the returned fd is closed, then exits with code.
int StartHeld(int code, TStartedChild* child)
{
    int pipe[2];
    if (MakeChildPipe(pipe) != 0)
        return -1;
    TSpawnRequest request = Shell(code == 0 ? "read x; exit 0" : "read x; exit 1");
    request.InputFd = pipe[0];
    const int error = SpawnChild(request, child);
    ::close(pipe[0]);
    if (error != 0) {
        ::close(pipe[1]);
        return -1;
    }
    return pipe[1];
}

int ReapedStatus(pid_t pid)
{
    int status = -1;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

} // namespace

class TestChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void endings_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("code"); // exit code or signal
        QTest::newRow("exit code, both streams merged")
            << QByteArray("echo out; echo err >&2; echo more; exit 3")
            << QByteArray("out\nerr\nmore\n") << false << 3;
        QTest::newRow("exit 0") << QByteArray("printf done") << QByteArray("done") << false << 0;
        QTest::newRow("a signal death")
            << QByteArray("echo bye; kill -KILL $$") << QByteArray("bye\n") << true << int(SIGKILL);
        // Standard input is /dev/null: cat ends at once.
        QTest::newRow("no input") << QByteArray("cat; echo end") << QByteArray("end\n") << false
                                  << 0;
        // Much more than a pipe holds, all read before the end is told.
        QTest::newRow("large output") << QByteArray("head -c 300000 /dev/zero | tr '\\0' x")
                                      << QByteArray(300000, 'x') << false << 0;
    }
    void endings()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, output);
        QFETCH(bool, crashed);
        QFETCH(int, code);
        TChildProcess child;
        QVERIFY(child.Start(Shell(script.constData())));
        QVERIFY(child.Running());
        QCOMPARE(RunToEnd(child), output);
        QVERIFY(!child.Running());
        QCOMPARE(child.Crashed(), crashed);
        QCOMPARE(child.Crashed() ? child.TermSignal() : child.ExitCode(), code);
    }

    void missingProgram()
    {
        TChildProcess child;
        QSignalSpy finished(&child, &TChildProcess::finished);
        QVERIFY(!child.Start(TSpawnRequest{"/nonexistent/lame", {}, {}, -1, -1}));
        QVERIFY(child.FailedToStart());
        QCOMPARE(child.StartError(), ENOENT);
        // Told from the event loop, never from inside the start.
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
    }

    // The child holds 0, 1 and 2 only: no fd of the parent, close-on-exec
    // or not, and so no end of another run's pipe.
    void noFdLeaks()
    {
        const int plain = ::open("/dev/null", O_RDONLY); // without O_CLOEXEC
        QVERIFY(plain >= 0);
        int other[2];
        QCOMPARE(MakeChildPipe(other), 0);
        TChildProcess child;
        QVERIFY(child.Start(Shell("ls /proc/$$/fd")));
        QCOMPARE(RunToEnd(child), QByteArray("0\n1\n2\n"));
        ::close(plain);
        ::close(other[0]);
        ::close(other[1]);
    }

    void pipeBetweenTwo()
    {
        int pipe[2];
        QCOMPARE(MakeChildPipe(pipe), 0);
        TSpawnRequest writer = Shell("printf 'pcm'; echo note >&2");
        writer.StdoutFd = pipe[1];
        TSpawnRequest reader = Shell("tr a-z A-Z");
        reader.InputFd = pipe[0];
        TChildProcess first;
        TChildProcess second;
        QVERIFY(first.Start(writer));
        QVERIFY(second.Start(reader));
        // Only the children hold the pipe now: the reader sees its end.
        ::close(pipe[0]);
        ::close(pipe[1]);
        QCOMPARE(RunToEnd(first), QByteArray("note\n"));
        QCOMPARE(RunToEnd(second), QByteArray("PCM"));
        QCOMPARE(second.ExitCode(), 0);
    }

    void environmentLaidOver()
    {
        ::setenv("FERLO_SPAWN_TEST", "old", 1);
        TSpawnRequest request = Shell("echo \"$FERLO_SPAWN_TEST $LC_ALL\"");
        request.Environment = {"FERLO_SPAWN_TEST=new", "LC_ALL=C.UTF-8"};
        TChildProcess child;
        QVERIFY(child.Start(request));
        QCOMPARE(RunToEnd(child), QByteArray("new C.UTF-8\n"));
        ::unsetenv("FERLO_SPAWN_TEST");
    }

    // Started before any Qt object is there to watch it, then taken over.
    void adopted()
    {
        TStartedChild started;
        QCOMPARE(SpawnChild(Shell("echo early; exit 4"), &started), 0);
        QVERIFY(started.Pid > 0 && started.PidFd >= 0 && started.OutputFd >= 0);
        QVERIFY(fcntl(started.OutputFd, F_GETFL) & O_NONBLOCK);
        QVERIFY(fcntl(started.OutputFd, F_GETFD) & FD_CLOEXEC);
        QVERIFY(fcntl(started.PidFd, F_GETFD) & FD_CLOEXEC);
        TChildProcess child;
        child.Adopt(started);
        QVERIFY(child.Running());
        QCOMPARE(RunToEnd(child), QByteArray("early\n"));
        QCOMPARE(child.ExitCode(), 4);

        TStartedChild failed;
        QCOMPARE(SpawnChild(TSpawnRequest{"/nonexistent/lame", {}, {}, -1, -1}, &failed), ENOENT);
        QCOMPARE(failed.Pid, -1);
        TChildProcess none;
        QSignalSpy finished(&none, &TChildProcess::finished);
        none.Adopt(failed);
        QVERIFY(none.FailedToStart());
        QVERIFY(finished.wait(10000));
    }

    // Asked to end, killed, or gone with its owner: reaped each time.
    void ended()
    {
        TChildProcess asked;
        QVERIFY(asked.Start(Shell("exec sleep 100")));
        asked.Terminate();
        RunToEnd(asked);
        QCOMPARE(asked.TermSignal(), int(SIGTERM));

        pid_t pid;
        {
            TChildProcess owned;
            QVERIFY(owned.Start(Shell("exec sleep 100")));
            pid = owned.Pid();
        }
        // Reaped: no such process, not even a zombie.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);

        TStartedChild given;
        QCOMPARE(SpawnChild(Shell("exec sleep 100"), &given), 0);
        pid = given.Pid;
        EndStartedChild(given);
        QCOMPARE(given.PidFd, -1);
        QCOMPARE(::kill(pid, 0), -1);
    }

    // The plan made ready starts in the slot of a watched run that ended
    // well, right after that end is told and with the run still unreaped;
    // a decoded plan's pipe is held by its two processes alone.
    void launcherStartsOnGoodEnd()
    {
        TLauncherLog log;
        TRunLauncher launcher;
        TStartedChild held;
        const int release = StartHeld(0, &held);
        QVERIFY(release >= 0);
        QVERIFY(launcher.Watch(3, {held.PidFd}, log.Exited("held")));
        TLaunchPlan plan;
        plan.Decoded = true;
        plan.Decoder = Shell("printf pcm");
        plan.Encoder = Shell("tr a-z A-Z");
        QVERIFY(launcher.Prepare(7, plan, log.Launched(), log.Exited("next")));
        QVERIFY(!launcher.Prepare(8, plan, log.Launched(), log.Exited("other")));
        ::close(release);
        QVERIFY(log.WaitFor(2));
        QCOMPARE(log.Events[0], std::string("held exited 0"));
        QCOMPARE(log.Events[1], std::string("launched 7"));
        QCOMPARE(log.Slot, 3);
        QCOMPARE(ReapedStatus(held.Pid), 0);
        held.Pid = -1; // reaped: only its fds are left
        EndStartedChild(held);
        int slot = 0;
        QVERIFY(!launcher.Withdraw(7, &slot));
        QCOMPARE(slot, 3);

        TChildProcess decoder;
        decoder.SetExitToldElsewhere(true);
        decoder.Adopt(log.Started.Decoder);
        TChildProcess encoder;
        encoder.SetExitToldElsewhere(true);
        encoder.Adopt(log.Started.Encoder);
        QVERIFY(log.Started.Watched);
        // Both ends told, encoder first by its place, then the decoder's.
        QVERIFY(log.WaitFor(4));
        encoder.ExitSeen();
        decoder.ExitSeen();
        QVERIFY(!encoder.Running() && !decoder.Running());
        QCOMPARE(encoder.ReadOutput(), QByteArray("PCM"));
        QCOMPARE(encoder.ExitCode(), 0);
        QCOMPARE(decoder.ExitCode(), 0);
    }

    // A run that failed leaves the plan waiting (the failed run may be tried
    // again in its slot); one taken back never starts.
    void launcherHoldsBack_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("withdrawFirst");
        QTest::newRow("failed end") << 1 << false;
        QTest::newRow("taken back") << 0 << true;
    }
    void launcherHoldsBack()
    {
        QFETCH(int, code);
        QFETCH(bool, withdrawFirst);
        TLauncherLog log;
        TRunLauncher launcher;
        TStartedChild held;
        const int release = StartHeld(code, &held);
        QVERIFY(release >= 0);
        QVERIFY(launcher.Watch(0, {held.PidFd}, log.Exited("held")));
        TLaunchPlan plan;
        plan.Encoder = Shell("exit 0");
        QVERIFY(launcher.Prepare(1, plan, log.Launched(), log.Exited("next")));
        int slot = 0;
        if (withdrawFirst)
            QVERIFY(launcher.Withdraw(1, &slot));
        ::close(release);
        // The decision comes before the end is told.
        QVERIFY(log.WaitFor(1));
        QCOMPARE(log.Events, std::vector<std::string>{"held exited 0"});
        QCOMPARE(ReapedStatus(held.Pid) != 0, code != 0);
        held.Pid = -1; // reaped: only its fds are left
        EndStartedChild(held);
        if (!withdrawFirst)
            QVERIFY(launcher.Withdraw(1, &slot));
        QVERIFY(!launcher.Withdraw(1, &slot));
        QCOMPARE(slot, -1);
    }
};

QTEST_GUILESS_MAIN(TestChildProcess)
#include "test_childprocess.moc"
