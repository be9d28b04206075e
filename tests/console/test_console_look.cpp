// Windows: each run's console as the user sees it, looked at from outside
// while the encoder runs: black on light grey over the whole buffer, the
// encoder's text kept, and under Wine the window in the middle of the screen.
#include "console/ConsoleHost.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "jobs/JobList.h"
#include "tests/support/FakeLame.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestConsoleLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeBufferFilled();
};

namespace {

struct TSeen
{
    bool attached = false;
    COORD size{};
    int cellsNotFilled = -1;
    QString firstRow;
    RECT frame{};
    RECT work{};
};

// The console of the running encoder, as another program attached to it reads it.
bool LookAt(DWORD pid, TSeen* seen)
{
    if (!::AttachConsole(pid))
        return false;
    seen->attached = true;
    HANDLE out =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(out, &info)) {
        seen->size = info.dwSize;
        std::vector<WORD> attributes(size_t(info.dwSize.X) * size_t(info.dwSize.Y));
        DWORD read = 0;
        ::ReadConsoleOutputAttribute(out, attributes.data(), DWORD(attributes.size()), COORD{0, 0},
                                     &read);
        seen->cellsNotFilled = int(attributes.size() - read);
        for (DWORD i = 0; i < read; ++i)
            if (attributes[i] != 0x70)
                ++seen->cellsNotFilled;
        std::vector<wchar_t> row(size_t(info.dwSize.X));
        ::ReadConsoleOutputCharacterW(out, row.data(), DWORD(row.size()), COORD{0, 0}, &read);
        seen->firstRow = QString::fromWCharArray(row.data(), int(read)).trimmed();
    }
    if (out != INVALID_HANDLE_VALUE)
        ::CloseHandle(out);
    if (HWND window = ::GetConsoleWindow()) {
        ::GetWindowRect(window, &seen->frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        seen->work = monitor.rcWork;
    }
    ::FreeConsole();
    return true;
}

} // namespace

void TestConsoleLook::initTestCase()
{
    // Only a program without a console may attach to another: the test
    // looks as Ferlo, a program of the GUI subsystem, does.
    ::FreeConsole();
}

void TestConsoleLook::wholeBufferFilled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto back = qScopeGuard([&] {
        UnsetFakeLameEnv();
        DoneEncoderCore();
        QDir::setCurrent(old);
    });
    QVERIFY(InstallFakeLame(dir.filePath(EncoderFileName)));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(dir.filePath(QStringLiteral("log"))));
    qputenv("FAKE_LAME_OUTPUT", "Kodiere Lied.wav\n");
    const QString seenFile = dir.filePath(QStringLiteral("seen"));
    qputenv("FAKE_LAME_HOLD_UNTIL", QFile::encodeName(QDir::toNativeSeparators(seenFile)));
    CurrentSettings = DefaultPreset.Settings;
    InitEncoderCore();
    QVERIFY(EncoderFound);
    TJob job;
    job.InFile = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Lied.wav")));
    job.OutFile = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Lied.mp3")));
    job.DoIt = true;

    // Looked at while the encoder runs, until Ferlo has done its part (size,
    // fill and, under Wine, the place) and the encoder has written its line;
    // the encoder goes on until then (a minute at most), however late a
    // loaded machine does each.
    TSeen seen;
    const auto done = [&seen] {
        const LONG left = seen.frame.left - seen.work.left;
        const LONG right = seen.work.right - seen.frame.right;
        const LONG top = seen.frame.top - seen.work.top;
        const LONG bottom = seen.work.bottom - seen.frame.bottom;
        return seen.size.X == 80 && seen.size.Y == 24 && seen.cellsNotFilled == 0 &&
               seen.firstRow == QLatin1String("Kodiere Lied.wav") &&
               (!RunsUnderWine() || (qAbs(left - right) <= 1 && qAbs(top - bottom) <= 1));
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const std::vector<DWORD> runs = ChildProcesses(::GetCurrentProcessId(), L"LAME.exe");
        if (runs.empty() || QFile::exists(seenFile))
            return;
        TSeen now;
        if (LookAt(runs.front(), &now))
            seen = now;
        if (done()) {
            QFile f(seenFile);
            f.open(QIODevice::WriteOnly);
        }
    });
    look.start(50);
    EncodeJob(job);
    look.stop();

    QVERIFY2(seen.attached, "no console to look at while the encoder ran");
    QCOMPARE(seen.size.X, SHORT(80));
    QCOMPARE(seen.size.Y, SHORT(24));
    QCOMPARE(seen.cellsNotFilled, 0);
    QCOMPARE(seen.firstRow, QStringLiteral("Kodiere Lied.wav"));
    if (RunsUnderWine()) {
        // Wine would leave it at 0,0; Windows places it itself.
        const LONG left = seen.frame.left - seen.work.left;
        const LONG right = seen.work.right - seen.frame.right;
        const LONG top = seen.frame.top - seen.work.top;
        const LONG bottom = seen.work.bottom - seen.frame.bottom;
        QVERIFY2(qAbs(left - right) <= 1 && qAbs(top - bottom) <= 1,
                 qPrintable(
                     QStringLiteral("console at %1,%2").arg(seen.frame.left).arg(seen.frame.top)));
    }
}

QTEST_MAIN(TestConsoleLook)
#include "test_console_look.moc"
