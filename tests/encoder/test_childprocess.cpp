// The spawner of the encoder's runs and its watch from the event loop.
#include "encoder/ChildProcess.h"
#include "encoder/StartedChild.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
};

QTEST_GUILESS_MAIN(TestChildProcess)
#include "test_childprocess.moc"
