#include "encoder/CommandLine.h"
#ifdef Q_OS_WIN
#include "console/ConsoleHost.h"
#endif
#include "console/ConsolePlaces.h"
#include "console/ConsoleText.h"
#include "console/ConsoleWindow.h"
#include "decode/DecodePlan.h"
#include "encoder/AudioLength.h"
#include "encoder/AudioStart.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "encoder/ParallelRuns.h"
#include "encoder/RunOutput.h"
#include "jobs/JobList.h"
#include "tests/support/ExampleSettings.h"
#include "tests/support/FakeLame.h"
#include "tests/support/Id3Tag.h"
#include "tests/support/WavFile.h"
#include "tests/support/WithoutFileRights.h"

#include <QLockFile>
#include <QPointer>
#include <QScrollBar>
#include <QtEndian>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TJob MakeJob(const QString& inFile)
{
    TJob job;
    job.InFile = inFile;
    job.OutFile = inFile + QLatin1String(".mp3");
    job.DoIt = true;
    return job;
}

// The job as the encoder gets it: its output a file of the run's own in
// the output's folder.
TJob AsRun(TJob job)
{
    job.OutFile = StarredOutput(job.OutFile);
    return job;
}

QStringList ArgvOf(const TJob& job)
{
    return ArgumentList(BuildCommandArgs(CurrentSettings, AsRun(job)));
}

#ifdef Q_OS_WIN
// The console window of the run whose encoder has that process id, a window
// of the system's, shown by the run's console host. Found through the
// process, not by title: test programs may run side by side in one Wine
// session, with consoles of the same titles.
HWND SystemConsoleOf(qint64 pid)
{
    HANDLE program = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!program)
        return nullptr;
    HANDLE host = OpenConsoleHostOf(program);
    ::CloseHandle(program);
    if (!host)
        return nullptr;
    HWND w = ConsoleWindowOfHost(host);
    ::CloseHandle(host);
    return w;
}
#endif

TConsoleWindow* VisibleConsole()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TConsoleWindow*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

// What a console window looked like while its run went on.
struct TConsoleSeen
{
    QString title;
    bool active = false;
    QStringList lines;
};

// Looks at the console windows from inside the runs' event loops. Every
// showing of a console is one run's console. With closeAfterStart it closes
// each console as the user would, once its run has logged its start and the
// console has been up for closeAfterMs.
class TConsoleWatcher : public QObject
{
public:
    TConsoleWatcher(const QString& log, bool closeAfterStart, int closeAfterMs = 300)
        : m_log(log), m_close(closeAfterStart), m_closeAfterMs(closeAfterMs)
    {
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(10);
    }

    QList<TConsoleSeen> seen;
    int hides = 0; // of the consoles

protected:
#ifdef Q_OS_WIN
    // The system's consoles are no widgets of ours: Look() finds them.
    bool eventFilter(QObject*, QEvent*) override
    {
        return false;
    }
#else
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A run's console: shown for it, or, shown already, taken over from
        // the slot's last run with the new run's title.
        auto* console = qobject_cast<TConsoleWindow*>(o);
        if (console && (e->type() == QEvent::Show ||
                        (e->type() == QEvent::WindowTitleChange && console->isVisible()))) {
            seen.append(TConsoleSeen());
            m_shown.start();
        }
        if (console && e->type() == QEvent::Hide)
            ++hides;
        return false;
    }
#endif

private:
#ifdef Q_OS_WIN
    void Look()
    {
        const QList<TRun> runs = ReadLog(m_log);
        if (runs.isEmpty() || runs.last().Ended())
            return;
        const qint64 pid = runs.last().pid;
        HWND w = SystemConsoleOf(pid);
        if (!w)
            return;
        if (pid != m_pid) {
            m_pid = pid;
            seen.append(TConsoleSeen());
            m_shown.start();
        }
        TConsoleSeen& s = seen.last();
        // Wine shows the window first and gives it its title a moment later.
        wchar_t title[ConsoleTitleCapacity + 2] = {};
        if (::GetWindowTextW(w, title, int(std::size(title))) > 0)
            s.title = QString::fromWCharArray(title);
        s.active = s.active || ::GetForegroundWindow() == w;
        // Closed again while it is up: a close that comes while a loaded
        // Wine is still setting the console up goes unheard.
        if (m_close && m_shown.elapsed() >= m_closeAfterMs &&
            (m_closedPid != pid || m_sinceClose.elapsed() >= 500)) {
            m_closedPid = pid;
            m_sinceClose.start();
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        }
    }
    qint64 m_pid = 0;
    qint64 m_closedPid = 0;
    QElapsedTimer m_sinceClose;
#else
    void Look()
    {
        TConsoleWindow* c = VisibleConsole();
        if (!c || seen.isEmpty())
            return;
        TConsoleSeen& s = seen.last();
        s.title = c->windowTitle();
        s.active = s.active || QApplication::activeWindow() == c;
        s.lines.clear();
        for (const QString& line : c->Text().Lines())
            s.lines << line;
        if (m_close && ReadLog(m_log).size() >= seen.size() && m_shown.elapsed() >= m_closeAfterMs)
            c->close();
    }
#endif

    QString m_log;
    bool m_close;
    int m_closeAfterMs;
    QElapsedTimer m_shown;
    QTimer m_timer;
};

// The offscreen platform activates every window it shows, whatever the
// window asks for; there only the request itself can be checked.
bool PlatformKeepsFocus()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ||
           QGuiApplication::platformName() == QLatin1String("windows");
}

// What the failure report says about a run that must make its file: empty
// when it did.
QString FailureLine(const TJob& job)
{
    const std::optional<TRunFailure> failure = EncodeJob(job);
    return failure ? failure->LastLine : QString();
}

// How long the runs that are to be seen last: Wine may show a console
// half a second late under load.
#ifdef Q_OS_WIN
const QByteArray SeenRunMs = "1500";
#else
const QByteArray SeenRunMs = "300";
#endif

// No console of Ferlo's own there: the encoder writes into the system's.
#ifdef Q_OS_WIN
#define SKIP_OWN_CONSOLE() QSKIP("the encoder's console is the system's own on Windows")
#else
#define SKIP_OWN_CONSOLE()
#endif

} // namespace

class TestEncoder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void consoleText_data();
    void consoleText();
    void consoleTextScrollBack();
    void consoleTextLastLine();
    void consoleWindow();
    void consoleFollowsOutput();

    void encoderPath_data();
    void encoderPath();
    void plantedEncoder_data();
    void plantedEncoder();
    void runsOneAfterAnother();
    void skippedJobsAndEmptyList();
    void consoleTitle_data();
    void consoleTitle();
    void argumentsReachEncoderUnchanged_data();
    void argumentsReachEncoderUnchanged();
    void unstartableEncoder_data();
    void unstartableEncoder();
    void closingConsoleEndsOnlyThatRun_data();
    void closingConsoleEndsOnlyThatRun();
    void consoleShowsProgress();
    void failureRecord_data();
    void failureRecord();
    void inputStartChecked_data();
    void inputStartChecked();
    void outputIsInputNeverWritten();
    void cutOffOutputRemoved_data();
    void cutOffOutputRemoved();
    void consolePlaces_data();
    void consolePlaces();
    void consoleAreaBesideWindow_data();
    void consoleAreaBesideWindow();
    void runsAtOnce_data();
    void runsAtOnce();
    void endingOneOrAllOfSeveral_data();
    void endingOneOrAllOfSeveral();
    void collidingFilesNeverAtOnce_data();
    void collidingFilesNeverAtOnce();

    void lameDefaultPreset();
    void lameTag_data();
    void lameTag();
    void lameFailure_data();
    void lameFailure();
    void lameReadsFormat_data();
    void lameReadsFormat();
    void decodedIntoLame_data();
    void decodedIntoLame();
    void brokenSourceFails_data();
    void brokenSourceFails();
    void confinedDecoderInTheRun();
    void missingDecoder();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    QString LogPath() const { return Path(QStringLiteral("log")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestEncoder::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(LogPath()));
    CurrentSettings = DefaultPreset.Settings;
}

void TestEncoder::cleanup()
{
    UnsetFakeLameEnv();
    DoneEncoderCore();
    InitJobs(0);
    ParallelRuns = 1;
    CurrentSettings = {};
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

// ---- the console's text ------------------------------------------------

void TestEncoder::consoleText_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("lines") << "eins\nzwei\n" << QStringList{"eins", "zwei", ""};
    QTest::newRow("progress in place")
        << " 10%\r 20%\r100%\nfertig" << QStringList{"100%", "fertig"};
    QTest::newRow("shorter text overwrites") << "abcdef\rXY" << QStringList{"XYcdef"};
    QTest::newRow("erase to end of line") << "abcdef\rXY\x1b[K" << QStringList{"XY"};
    // The encoder's progress block: three lines, then cursor up to redraw them.
    QTest::newRow("redrawn block")
        << "Frame\n  1/40\nbar\x1b[K\nkbps\x1b[K\x1b[A\x1b[A\r 40/40\nbar2\x1b[K\nkbps2\x1b[K\n"
        << QStringList{"Frame", " 40/40", "bar2", "kbps2", ""};
    QTest::newRow("wraps at 80 columns")
        << QString(85, u'x') << QStringList{QString(80, u'x'), "xxxxx"};
    QTest::newRow("tab and unknown escapes")
        << "a\tb\x1b[1;31mc\x1b(B" << QStringList{"a       bc"};
    QTest::newRow("umlauts") << "Größe: 1 Ä\n" << QStringList{"Größe: 1 Ä", ""};
}

void TestEncoder::consoleText()
{
    QFETCH(QString, output);
    QFETCH(QStringList, lines);

    // Output arrives in chunks of any size: whole, or one character at a time.
    TConsoleText whole;
    whole.Feed(output);
    TConsoleText pieces;
    for (const QChar c : output)
        pieces.Feed(QStringView(&c, 1));

    for (const TConsoleText* text : {&whole, &pieces}) {
        const QStringList got(text->Lines().begin(), text->Lines().end());
        QCOMPARE(got, lines);
    }
}

void TestEncoder::consoleTextScrollBack()
{
    TConsoleText text(80, 5);
    for (int i = 0; i < 10; ++i)
        text.Feed(QStringLiteral("Zeile %1\n").arg(i));
    text.Feed(QStringLiteral("\x1b[9Aoben"));
    const QStringList got(text.Lines().begin(), text.Lines().end());
    QCOMPARE(got, (QStringList{"obene 6", "Zeile 7", "Zeile 8", "Zeile 9", ""}));
}

// The last line whole, however many rows its length wrapped it over: the
// encoder's word on a long path is read from it.
void TestEncoder::consoleTextLastLine()
{
    const QString refused =
        QStringLiteral("Can't init infile '/home/anna/Musik/Ein Interpret mit langem Namen/"
                       "Das Album/07 - Ein Lied mit einem langen Titel.mp3'");
    TConsoleText text(80, 4);
    text.Feed(u"Zeile\n"_qs + refused + u"\n"_qs);
    QCOMPARE(text.LastLine(), refused);
    text.Feed(QString(80, u'x') + u"\nkurz"_qs); // full to the column, then ended
    QCOMPARE(text.LastLine(), u"kurz"_qs);
    text.Feed(u"\n"_qs + QString(400, u'y')); // wrapped past the scroll-back
    QCOMPARE(text.LastLine(), QString(320, u'y'));
}

void TestEncoder::consoleWindow()
{
    SKIP_OWN_CONSOLE();
    QWidget mainWindow;
    mainWindow.show();
    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    TConsoleWindow console(QStringLiteral("Ferlo - Codiere Lied.wav ..."));
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QCoreApplication::processEvents();

    QCOMPARE(console.windowTitle(), QStringLiteral("Ferlo - Codiere Lied.wav ..."));
    QVERIFY(console.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!console.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(console.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    if (PlatformKeepsFocus())
        QCOMPARE(QApplication::activeWindow(), &mainWindow);
    // A grid whatever face fontconfig calls monospace: every printable
    // ASCII character advances as far as the space, and 80 of them fit.
    const QFontMetricsF fm(console.font());
    const qreal advance = fm.horizontalAdvance(QLatin1Char(' '));
    for (char c = 0x21; c < 0x7f; ++c)
        QVERIFY2(fm.horizontalAdvance(QLatin1Char(c)) == advance,
                 qPrintable(QStringLiteral("'%1' advances %2, the space %3 (%4)")
                                .arg(QLatin1Char(c))
                                .arg(fm.horizontalAdvance(QLatin1Char(c)))
                                .arg(advance)
                                .arg(QFontInfo(console.font()).family())));
    QVERIFY(80 * advance <= console.viewport()->width());
    QCOMPARE(console.viewport()->height(), 24 * console.CellSize().height());

    // Black on light grey, as the console colours 0x70.
    const QPalette pal = console.viewport()->palette();
    QCOMPARE(pal.color(QPalette::Base), QColor(192, 192, 192));
    QCOMPARE(pal.color(QPalette::Text), QColor(Qt::black));

    // All 80 columns are seen: a glyph in the last one is drawn whole, as
    // wide as the same glyph in the first, with background to its right.
    console.AppendOutput(QLatin1Char('M') + QString(78, u' ') + QLatin1Char('M'));
    const QImage image = console.viewport()->grab().toImage();
    const QPoint blank(image.width() - 2, image.height() - 2);
    QCOMPARE(QColor(image.pixel(blank)), QColor(192, 192, 192));
    const auto inkColumns = [&image, &console](int from, int to) {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < console.CellSize().height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::pair(first, last);
    };
    const int lastColumn = int(fm.horizontalAdvance(QString(79, u'M')));
    const auto [a0, a1] = inkColumns(0, lastColumn / 2);
    const auto [b0, b1] = inkColumns(lastColumn / 2, image.width());
    QVERIFY2(a0 >= 0, "no text painted in the first column");
    QVERIFY2(b0 >= lastColumn - 1,
             qPrintable(QStringLiteral("column 80 not seen, ink at %1").arg(b0)));
    QVERIFY2(std::abs((b1 - b0) - (a1 - a0)) <= 1, "the glyph in column 80 is cut");
    QVERIFY(b1 < image.width() - 1);
    QVERIFY(fm.horizontalAdvance(QString(80, u'M')) <= console.viewport()->width());
}

// The screen follows the output within a refresh; a scroll bar only once the
// text is longer than the screen, its view then at the newest line.
void TestEncoder::consoleFollowsOutput()
{
    SKIP_OWN_CONSOLE();
    TConsoleWindow console(QStringLiteral("Ferlo - Codiere Lied.wav ..."));
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QScrollBar* bar = console.verticalScrollBar();
    for (int i = 0; i < 10; ++i)
        console.AppendOutput(QStringLiteral("Zeile %1\n").arg(i));
    QTest::qWait(2 * TConsoleWindow::RefreshMs);
    QVERIFY(!bar->isVisible());

    for (int i = 10; i < 40; ++i)
        console.AppendOutput(QStringLiteral("Zeile %1\n").arg(i));
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 41 - TConsoleWindow::Rows);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(console.viewport()->width() >=
            QFontMetricsF(console.font()).horizontalAdvance(QString(80, u'M')));

    // The next run starts on an empty screen under its own title.
    console.Reset(QStringLiteral("Ferlo - Codiere Zwei.wav ..."));
    QCOMPARE(console.windowTitle(), QStringLiteral("Ferlo - Codiere Zwei.wav ..."));
    QCOMPARE(console.Text().Lines().size(), size_t(1));
    QTRY_VERIFY(!bar->isVisible());
}

// ---- where the encoder is ----------------------------------------------

enum class Place
{
    CurrentDir,
    DirectoryNamedLikeIt,
    ProgramDirOnly
};

void TestEncoder::encoderPath_data()
{
    QTest::addColumn<Place>("place");
    QTest::newRow("file in the current directory") << Place::CurrentDir;
    QTest::newRow("directory named like the encoder") << Place::DirectoryNamedLikeIt;
    QTest::newRow("only beside the program") << Place::ProgramDirOnly;
}

void TestEncoder::encoderPath()
{
    QFETCH(Place, place);
    const QString inCurrent = Path(EncoderFileName);
    const QString besideProgram = QCoreApplication::applicationDirPath() + u'/' + EncoderFileName;
#ifdef Q_OS_WIN
    const QString systemLame; // no search: LAME.exe in the current folder or none
#else
    const QString systemLame = QStandardPaths::findExecutable(QStringLiteral("lame"));
#endif
    // The program's folder is shared with the other test programs built
    // from this file, which may run at the same time.
    QLockFile besideLock(besideProgram + QLatin1String(".lock"));
    if (place == Place::ProgramDirOnly)
        QVERIFY(besideLock.tryLock(60000));
    auto removeBesideProgram = qScopeGuard([&] {
        if (place == Place::ProgramDirOnly)
            QFile::remove(besideProgram);
    });

    switch (place) {
    case Place::CurrentDir:
        QVERIFY(InstallFakeLame(inCurrent));
        break;
    case Place::DirectoryNamedLikeIt:
        QVERIFY(QDir().mkdir(inCurrent));
        break;
    case Place::ProgramDirOnly:
        if (QFileInfo::exists(besideProgram)) {
            removeBesideProgram.dismiss();
            QSKIP("something named lame already lies beside the test program");
        }
        QVERIFY(InstallFakeLame(besideProgram));
        break;
    }
    InitEncoderCore();

    switch (place) {
    case Place::CurrentDir:
        QCOMPARE(EncoderPath, QDir::toNativeSeparators(inCurrent));
        QVERIFY(EncoderFound);
        break;
#ifdef Q_OS_WIN
    case Place::DirectoryNamedLikeIt:
    case Place::ProgramDirOnly:
        QCOMPARE(EncoderPath, QDir::toNativeSeparators(inCurrent));
        QVERIFY(!EncoderFound);
        break;
#else
    case Place::DirectoryNamedLikeIt:
        // A folder is not the encoder: the one on PATH is used.
        QVERIFY2(!systemLame.isEmpty(), "lame is not installed (scripts/install-deps installs it)");
        QCOMPARE(EncoderPath, systemLame);
        QVERIFY(EncoderFound);
        break;
    case Place::ProgramDirOnly:
        // Not the program's folder: the system-wide encoder, if any.
        QCOMPARE(EncoderPath, systemLame.isEmpty() ? inCurrent : systemLame);
        QVERIFY(EncoderPath != besideProgram);
        break;
#endif
    }
}

#ifndef Q_OS_WIN
enum class Planted
{
    Own,
    GroupWritable,
    OthersWritable,
    AnotherUsers,
    NotExecutable,
    LinkToAnotherUsers
};

// What InitEncoderCore writes on standard error.
QString StandardErrorOf(const std::function<void()>& f, const QString& file)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile out(file);
    return out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
}
#endif

void TestEncoder::plantedEncoder_data()
{
#ifndef Q_OS_WIN
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("why"); // empty: it is run
    QTest::newRow("own, writable by the user only") << Planted::Own << QString();
    QTest::newRow("group writable") << Planted::GroupWritable << "auch für andere beschreibbar";
    QTest::newRow("writable by all") << Planted::OthersWritable << "auch für andere beschreibbar";
    QTest::newRow("another user's") << Planted::AnotherUsers << "gehört einem anderen Benutzer";
    QTest::newRow("not executable") << Planted::NotExecutable << "nicht ausführbar";
    QTest::newRow("link to another user's")
        << Planted::LinkToAnotherUsers << "gehört einem anderen Benutzer";
#endif
}

// An encoder in the working folder runs only when it is the user's own:
// otherwise the one on PATH, and standard error says which.
void TestEncoder::plantedEncoder()
{
#ifdef Q_OS_WIN
    QSKIP("the working folder's LAME.exe is the encoder on Windows");
#else
    QFETCH(Planted, planted);
    QFETCH(QString, why);
    const QString systemLame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    QVERIFY2(!systemLame.isEmpty(), "lame is not installed (scripts/install-deps installs it)");
    const QString planted_ = Path(EncoderFileName);
    const QString real =
        planted == Planted::LinkToAnotherUsers ? Path(QStringLiteral("echt")) : planted_;
    QVERIFY(InstallFakeLame(real));
    const QByteArray name = QFile::encodeName(real);
    const mode_t modes[] = {0755, 0775, 0757, 0755, 0644, 0755};
    QCOMPARE(::chmod(name.constData(), modes[int(planted)]), 0);
    if (planted == Planted::AnotherUsers || planted == Planted::LinkToAnotherUsers) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    }
    if (planted == Planted::LinkToAnotherUsers)
        QVERIFY(QFile::link(real, planted_));

    const QString err = StandardErrorOf([] { InitEncoderCore(); }, Path(QStringLiteral("err")));
    QVERIFY(EncoderFound);
    if (why.isEmpty()) {
        QCOMPARE(EncoderPath, planted_);
        QCOMPARE(err, QStringLiteral("Ferlo: Encoder aus dem Arbeitsordner: %1\n").arg(planted_));
    } else {
        QCOMPARE(EncoderPath, systemLame);
        QCOMPARE(err, QStringLiteral("Ferlo: %1 wird nicht ausgeführt (%2); Encoder: %3\n")
                          .arg(planted_, why, systemLame));
    }
#endif
}

// ---- runs with the stand-in encoder --------------------------------------

void TestEncoder::runsOneAfterAnother()
{
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    qputenv("FAKE_LAME_SLEEP_MS", SeenRunMs);
    qputenv("FAKE_LAME_EXIT", "3"); // a failing run does not stop the batch

    InitJobs(2);
    Jobs[0] = MakeJob(QStringLiteral("/musik/eins.wav"));
    Jobs[1] = MakeJob(QStringLiteral("/musik/zwei.wav"));
    JobCount = 2;
    TConsoleWatcher watcher(LogPath(), false);
    const std::vector<TRunFailure> failures = EncodeAllJobs();

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 2);
    QCOMPARE(failures.size(), size_t(2));
    QCOMPARE(failures[1].InFile, Jobs[1].InFile);
    QCOMPARE(failures[1].LastLine, QStringLiteral("Der Encoder endete mit dem Fehlercode 3."));
    QCOMPARE(runs[0].args, ArgvOf(Jobs[0]));
    QCOMPARE(runs[1].args, ArgvOf(Jobs[1]));
    QVERIFY(runs[0].end > 0 && runs[1].end > 0);
    QVERIFY2(runs[1].start >= runs[0].end, "the second run started before the first ended");

    QCOMPARE(WithoutTemporaryName(CommandLine), EncoderPath + BuildCommandLine(AsRun(Jobs[1])));
    QCOMPARE(ConsoleTitle, QStringLiteral("Ferlo - Codiere zwei.wav ..."));
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen[0].title, QStringLiteral("Ferlo - Codiere eins.wav ..."));
    QCOMPARE(watcher.seen[1].title, QStringLiteral("Ferlo - Codiere zwei.wav ..."));
    QVERIFY(!VisibleConsole());
#ifndef Q_OS_WIN
    // The second run took the first one's console as it stood, hidden once
    // after the last run.
    QCOMPARE(watcher.hides, 1);
#endif
}

void TestEncoder::skippedJobsAndEmptyList()
{
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();

    TJob skipped = MakeJob(QStringLiteral("/musik/nein.wav"));
    skipped.DoIt = false;
    CommandLine = QStringLiteral("vorher");
    ConsoleTitle = QStringLiteral("Titel vorher");
    EncodeJob(skipped);
    QCOMPARE(CommandLine, QStringLiteral("vorher"));
    QCOMPARE(ConsoleTitle, QStringLiteral("Titel vorher"));
    QVERIFY(!QFile::exists(LogPath()));

    InitJobs(0);
    EncodeAllJobs();
    QVERIFY(!QFile::exists(LogPath()));

    // The batch passes over a skipped job and runs the next one.
    InitJobs(2);
    Jobs[0] = skipped;
    Jobs[1] = MakeJob(QStringLiteral("/musik/ja.wav"));
    JobCount = 2;
    EncodeAllJobs();
    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].args, ArgvOf(Jobs[1]));
}

void TestEncoder::consoleTitle_data()
{
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("title");

    QTest::newRow("full path") << "/home/a/Musik/Lied.wav"
                               << "Ferlo - Codiere Lied.wav ...";
    QTest::newRow("no directory") << "Lied.wav"
                                  << "Ferlo - Codiere Lied.wav ...";
#ifdef Q_OS_WIN
    // Both separators cut there, whichever the path was written with.
    QTest::newRow("backslashes") << "C:\\Musik\\Lied.wav"
                                 << "Ferlo - Codiere Lied.wav ...";
    QTest::newRow("mixed") << "C:\\Musik/Neu\\Alt/Lied.wav"
                           << "Ferlo - Codiere Lied.wav ...";
#else
    QTest::newRow("backslash is no separator") << "/musik/a\\Lied.wav"
                                               << "Ferlo - Codiere a\\Lied.wav ...";
#endif
    const QString name = QString(236, u'n') + QLatin1String(".wav");
    QTest::newRow("240-character name")
        << "/musik/" + name << QString("Ferlo - Codiere " + name + " ...").left(254);
}

void TestEncoder::consoleTitle()
{
    QFETCH(QString, inFile);
    QFETCH(QString, title);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();

    EncodeJob(MakeJob(inFile));
    QCOMPARE(ConsoleTitle, title);
    QVERIFY(ConsoleTitle.size() <= 254);
}

void TestEncoder::argumentsReachEncoderUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");

    QTest::newRow("blanks") << "mit Leer zeichen.wav"
                            << "zwei Worte";
    QTest::newRow("double quotes") << "Zitat \"x\".wav"
                                   << "Er sagt \"Hallo\"";
    QTest::newRow("backslash before quote") << "a\\\" b.wav"
                                            << "c:\\\"";
    QTest::newRow("apostrophes") << "Rock 'n' Roll.wav"
                                 << "It's";
    QTest::newRow("dollar") << "$HOME ${PATH}.wav"
                            << "$USER";
    QTest::newRow("backticks") << "`date` $(id).wav"
                               << "`id`";
    QTest::newRow("leading dash") << "-o --help.wav"
                                  << "-q";
    QTest::newRow("umlauts") << "Größe ÄÖÜ ß.wav"
                             << "Lied über Ä";
    QTest::newRow("semicolon and pipe") << "a; b | c & d.wav"
                                        << "x > y";
}

void TestEncoder::argumentsReachEncoderUnchanged()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();

    TJob job = MakeJob(Path(QStringLiteral("Ordner mit 'Zeichen' \"$x\"/") + name));
    job.AddTag = true;
    job.Title = title;
    EncodeJob(job);

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 1);
    const QStringList& argv = runs[0].args;
    QCOMPARE(argv, ArgvOf(job));
    QCOMPARE(argv.mid(argv.size() - 2), (QStringList{job.InFile, StarredOutput(job.OutFile)}));
    QCOMPARE(argv.at(argv.indexOf(QStringLiteral("--tt")) + 1), title);
}

void TestEncoder::unstartableEncoder_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("removed after start") << true;
#ifdef Q_OS_WIN
    QTest::newRow("not a program") << false;
#else
    QTest::newRow("not executable") << false;
#endif
}

void TestEncoder::unstartableEncoder()
{
    QFETCH(bool, removed);
    const QString encoder = Path(EncoderFileName);
    QVERIFY(InstallFakeLame(encoder));
    InitEncoderCore();
    QVERIFY(EncoderFound);
    if (removed)
        QVERIFY(QFile::remove(encoder));
#ifdef Q_OS_WIN
    else // no execute mark there: a file that is no program
        QVERIFY(QFile::remove(encoder) && WriteWav(encoder, 1));
#else
    else
        QVERIFY(QFile::setPermissions(encoder, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif

    InitJobs(2);
    Jobs[0] = MakeJob(QStringLiteral("/musik/eins.wav"));
    Jobs[1] = MakeJob(QStringLiteral("/musik/zwei.wav"));
    JobCount = 2;
    TConsoleWatcher watcher(LogPath(), false);
    const std::vector<TRunFailure> failures = EncodeAllJobs(); // returns without waiting
    QCOMPARE(WithoutTemporaryName(CommandLine), EncoderPath + BuildCommandLine(AsRun(Jobs[1])));
    QVERIFY(!QFile::exists(LogPath()));
    QCOMPARE(watcher.seen.size(), 0);
    QCOMPARE(failures.size(), size_t(2));
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(failures[i].InFile, Jobs[i].InFile);
        QCOMPARE(failures[i].LastLine,
                 QStringLiteral("Der Encoder konnte nicht gestartet werden."));
    }

    // Once the encoder is back, runs work again with the same set-up.
    QVERIFY(InstallFakeLame(encoder));
    EncodeJob(Jobs[0]);
    QCOMPARE(ReadLog(LogPath()).size(), 1);
}

void TestEncoder::closingConsoleEndsOnlyThatRun_data()
{
    QTest::addColumn<bool>("ignoresTerm");
    QTest::addColumn<int>("closeAfterMs"); // how long the console is up before it is closed
    QTest::newRow("ends on request") << false << 300;
    QTest::newRow("closed at once") << false << 0;
#ifndef Q_OS_WIN // no SIGTERM there: the run is ended outright
    QTest::newRow("deaf to SIGTERM") << true << 300;
#endif
}

void TestEncoder::closingConsoleEndsOnlyThatRun()
{
    QFETCH(bool, ignoresTerm);
    QFETCH(int, closeAfterMs);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    qputenv("FAKE_LAME_SLEEP_MS", "60000"); // hangs until its console is closed
    if (ignoresTerm)
        qputenv("FAKE_LAME_IGNORE_TERM", "1");

    InitJobs(2);
    Jobs[0] = MakeJob(QStringLiteral("/musik/eins.wav"));
    Jobs[1] = MakeJob(QStringLiteral("/musik/zwei.wav"));
    JobCount = 2;
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    TConsoleWatcher watcher(LogPath(), true, closeAfterMs);
    const std::vector<TRunFailure> failures = EncodeAllJobs();

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 2); // the batch went on after the first console was closed
    QCOMPARE(failures.size(), size_t(2));
    for (const TRunFailure& failure : failures)
        QCOMPARE(failure.LastLine,
                 QStringLiteral("Abgebrochen: Das Konsolenfenster wurde geschlossen."));
    for (const TRun& run : runs) {
        QCOMPARE(run.end, -1);
        QVERIFY(ProcessGone(run.pid));
    }
    QCOMPARE(lastClosed.count(), 0);
}

void TestEncoder::consoleShowsProgress()
{
    SKIP_OWN_CONSOLE();
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    // UTF-8 umlauts written byte by byte, so characters arrive split.
    qputenv("FAKE_LAME_OUTPUT", "Kodiere Größe\n 10%\r 50%\r100% Ä\n");
    qputenv("FAKE_LAME_SLEEP_MS", "300");

    // Two runs: each console shows its own run's output only.
    InitJobs(2);
    Jobs[0] = MakeJob(QStringLiteral("/musik/eins.wav"));
    Jobs[1] = MakeJob(QStringLiteral("/musik/zwei.wav"));
    JobCount = 2;
    TConsoleWatcher watcher(LogPath(), false);
    QVERIFY(EncodeAllJobs().empty());
    QCOMPARE(watcher.seen.size(), 2);
    for (const TConsoleSeen& seen : watcher.seen) {
        QCOMPARE(seen.lines, (QStringList{"Kodiere Größe", "100% Ä", ""}));
        if (PlatformKeepsFocus())
            QVERIFY2(!seen.active, "the console took the focus");
    }
    QCOMPARE(watcher.seen[1].title, QStringLiteral("Ferlo - Codiere zwei.wav ..."));
    QVERIFY(!VisibleConsole());
}

void TestEncoder::failureRecord_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QString>("lastLine"); // empty: no failure

#ifdef Q_OS_WIN
    // The output goes to the system's console, unread: the exit code speaks.
    QTest::newRow("success with output")
        << QByteArray("Encoding\nfertig\n") << QByteArray("0") << QString();
    QTest::newRow("error output") << QByteArray("lame: unrecognized option --voice\n")
                                  << QByteArray("1") << "Der Encoder endete mit dem Fehlercode 1.";
    return;
#endif
    QTest::newRow("success with output")
        << QByteArray("Encoding\nfertig\n") << QByteArray("0") << QString();
    QTest::newRow("error line then blank lines")
        << QByteArray("LAME 3.100\nlame: unrecognized option --voice  \n\n  \n") << QByteArray("1")
        << "lame: unrecognized option --voice";
    QTest::newRow("progress line overwritten by error")
        << QByteArray(" 10%\rCan't init outfile 'x.mp3'") << QByteArray("255")
        << "Can't init outfile 'x.mp3'";
    QTest::newRow("no output") << QByteArray() << QByteArray("2")
                               << "Der Encoder endete mit dem Fehlercode 2.";
}

void TestEncoder::failureRecord()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, lastLine);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    qputenv("FAKE_LAME_OUTPUT", output);
    qputenv("FAKE_LAME_EXIT", exitCode);

    const TJob job = MakeJob(QStringLiteral("/musik/eins.wav"));
    const std::optional<TRunFailure> failure = EncodeJob(job);
    QCOMPARE(failure.has_value(), !lastLine.isEmpty());
    if (failure) {
        QCOMPARE(failure->InFile, job.InFile);
        QCOMPARE(failure->LastLine, lastLine);
    }
    TJob skipped = job;
    skipped.DoIt = false;
    QVERIFY(!EncodeJob(skipped));
}

void TestEncoder::inputStartChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("runs");

    const QByteArray tag10000("ID3\x04\x00\x00\x00\x00\x4e\x10", 10); // a 10000-byte body
    const QByteArray w64 = QByteArray("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16) +
                           QByteArray(8, '\0') + QByteArray("wave\xf3\xac\xd3\x11", 8);
    QTest::newRow("empty WAVE") << "leer.wav" << QByteArray() << int(FormatWave) << false;
    QTest::newRow("text as WAVE") << "text.wav" << QByteArray("Hallo Welt\n") << int(FormatWave)
                                  << false;
    QTest::newRow("RIFF but no WAVE")
        << "avi.wav" << QByteArray("RIFF\x24\0\0\0AVI ", 12) << int(FormatWave) << false;
    QTest::newRow("WAVE") << "a.wav" << WavStartOnly << int(FormatWave) << true;
    QTest::newRow("RF64") << "a.wav" << QByteArray("RF64\xff\xff\xff\xffWAVE") << int(FormatWave)
                          << true;
    QTest::newRow("empty raw") << "leer.raw" << QByteArray() << int(FormatRaw) << false;
    QTest::newRow("raw: any bytes") << "a.pcm" << QByteArray("Hallo") << int(FormatRaw) << true;
    QTest::newRow("text as MP3") << "text.mp3" << QByteArray("Hallo Welt\n") << int(FormatMP3)
                                 << false;
    QTest::newRow("MP3 frame after junk")
        << "a.mp3" << QByteArray("junk\xff\xfb\x90\x64\0\0", 10) << int(FormatMP3) << true;
    QTest::newRow("MP2 behind ID3v2")
        << "a.mp2" << tag10000 + QByteArray(10000, 'x') << int(FormatMP2) << true;
    QTest::newRow("Ogg") << "a.ogg" << QByteArray("OggS\0\x02", 6) << int(FormatOgg) << true;
    QTest::newRow("Ogg as FLAC") << "a.flac" << QByteArray("OggS\0\x02", 6) << int(FormatFLAC)
                                 << false;
    QTest::newRow("FLAC behind a long ID3v2")
        << "a.flac" << tag10000 + QByteArray(10000, '\0') + "fLaC" << int(FormatFLAC) << true;
    QTest::newRow("AIFF") << "a.aiff" << QByteArray("FORM\0\0\0\0AIFF", 12) << int(FormatAIFF)
                          << true;
    QTest::newRow("Opus") << "a.opus" << QByteArray("OggS") << int(FormatOpus) << true;
    QTest::newRow("Sun/NeXT") << "a.au" << QByteArray(".snd") << int(FormatAU) << true;
    QTest::newRow("Wave64") << "a.w64" << w64 << int(FormatW64) << true;
    QTest::newRow("text as CAF") << "a.caf" << QByteArray("caf") << int(FormatCAF) << false;
    QTest::newRow("CAF") << "a.caf" << QByteArray("caff\0\x01", 6) << int(FormatCAF) << true;
}

// A file whose start is not that of its format never reaches the encoder:
// its run fails with the reason, before anything is started.
void TestEncoder::inputStartChecked()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QFETCH(int, format);
    QFETCH(bool, runs);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    QFile f(Path(name));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(start) == start.size());
    f.close();
    TJob job = MakeJob(Path(name));
    job.Format = uint8_t(format);

    const std::optional<TRunFailure> failure = EncodeJob(job);
    QCOMPARE(ReadLog(LogPath()).size(), runs ? 1 : 0);
    const QString refusal =
        QStringLiteral("keine gültige Audiodatei (Format %1)").arg(FormatName(format));
    if (RunsDecoded(format)) {
        // Decoded: the decoder runs and finds the start's stub no audio.
        QVERIFY(failure);
        QCOMPARE(failure->LastLine == refusal, !runs);
        return;
    }
    QCOMPARE(failure.has_value(), !runs);
    if (failure)
        QCOMPARE(failure->LastLine, refusal);
}

void TestEncoder::outputIsInputNeverWritten()
{
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    qputenv("FAKE_LAME_PARTIAL", "kaputt");
    const QString in = Path(QStringLiteral("Ton.wav"));
    QVERIFY(WriteWav(in, 1));
    const qint64 size = QFileInfo(in).size();
    TJob job = MakeJob(in);
    for (const QString& out : {in, Path(QStringLiteral("./Ton.wav"))}) {
        job.OutFile = out;
        const std::optional<TRunFailure> failure = EncodeJob(job);
        QVERIFY(failure);
        QVERIFY(
            failure->LastLine.startsWith(QLatin1String("Die Ausgabedatei ist die Eingabedatei")));
    }
    QVERIFY(ReadLog(LogPath()).isEmpty());
    QCOMPARE(QFileInfo(in).size(), size);
}

void TestEncoder::cutOffOutputRemoved_data()
{
    QTest::addColumn<QString>("howItEnds"); // exit, fail, crash, close, stop
    QTest::addColumn<bool>("removed");
    QTest::newRow("ended normally") << "exit" << false;
    // A failed run leaves nothing under the final name either.
    QTest::newRow("ended with an error") << "fail" << true;
    QTest::newRow("killed by a signal") << "crash" << true;
    QTest::newRow("console closed") << "close" << true;
    QTest::newRow("program ending") << "stop" << true;
}

void TestEncoder::cutOffOutputRemoved()
{
    QFETCH(QString, howItEnds);
    QFETCH(bool, removed);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    qputenv("FAKE_LAME_PARTIAL", "ID3 and a few frames");
    const bool hangs = howItEnds == QLatin1String("close") || howItEnds == QLatin1String("stop");
    qputenv("FAKE_LAME_SLEEP_MS", hangs ? "60000" : "50");
    if (howItEnds == QLatin1String("fail"))
        qputenv("FAKE_LAME_EXIT", "1");
    if (howItEnds == QLatin1String("crash"))
        qputenv("FAKE_LAME_CRASH", "1");

    const QString input = Path(QStringLiteral("eins.wav"));
    QVERIFY(WriteWav(input, 1));
    InitJobs(2);
    Jobs[0] = MakeJob(input);
    Jobs[1] = MakeJob(Path(QStringLiteral("zwei.wav")));
    JobCount = howItEnds == QLatin1String("stop") ? 2 : 1;
    TConsoleWatcher watcher(LogPath(), howItEnds == QLatin1String("close"));
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, this, [&] {
        // Once the encoder has begun its file (a name of the run's own).
        if (howItEnds == QLatin1String("stop") &&
            !QDir(m_dir->path())
                 .entryList({QStringLiteral(".ferlo-*")}, QDir::Files | QDir::Hidden)
                 .isEmpty())
            StopEncoderRuns();
    });
    stopper.start(10);
    const std::vector<TRunFailure> failures = EncodeAllJobs();

    QCOMPARE(QFile::exists(Jobs[0].OutFile), !removed);
    QVERIFY(QFile::exists(input));
    // The run's own file is gone, whatever happened.
    QCOMPARE(
        QDir(m_dir->path()).entryList({QStringLiteral(".ferlo-*")}, QDir::Files | QDir::Hidden),
        QStringList());
    const bool failed = howItEnds != QLatin1String("exit");
    QCOMPARE(failures.size(), size_t(failed ? 1 : 0)); // a stopped batch starts no other run
    if (failed)
        QCOMPARE(failures[0].PartialRemoved, removed);
    if (howItEnds == QLatin1String("stop")) {
        QCOMPARE(ReadLog(LogPath()).size(), 1);
        QCOMPARE(failures[0].LastLine, QStringLiteral("Abgebrochen: Ferlo wurde beendet."));
        QVERIFY(EncoderRunsStopped());
        QVERIFY(!EncodeJob(Jobs[1]));
        QCOMPARE(ReadLog(LogPath()).size(), 1);
    }
}

// ---- runs at once -----------------------------------------------------------

namespace {

// The run of the log with the job's arguments.
TRun RunOf(const QList<TRun>& runs, const TJob& job)
{
    const QStringList args = ArgvOf(job);
    for (const TRun& r : runs)
        if (r.args == args)
            return r;
    return TRun();
}

// The consoles shown at one moment, looked at from inside the runs' loop.
class TConsolesAtOnce : public QObject
{
public:
    explicit TConsolesAtOnce(const QString& log) : m_log(log)
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(10);
    }
    int most = 0;
    bool active = false;
    QStringList titles; // when most were seen
    // Each console's frame (on Linux its last, as the window system moves a
    // console to its place only once it is up; on Windows the one its run
    // saw placed), and the consoles seen at the same moment.
    QHash<QString, QRect> frames;
    QList<std::pair<QString, QString>> together;
    std::function<void()> onLook;

private:
    void Look()
    {
        QStringList keys, nowTitles;
#ifdef Q_OS_WIN
        // The system's consoles of the runs going on, from the moment each
        // run has seen its console at the place it asked for: till then Wine
        // may show it anywhere.
        for (const TRun& r : ReadLog(m_log)) {
            HWND w = r.Ended() || !r.placed ? nullptr : SystemConsoleOf(r.pid);
            // A console on its way out may be hidden or parked anywhere
            // before its run has logged its end.
            if (!w || !::IsWindowVisible(w) || ::IsIconic(w))
                continue;
            RECT rc;
            ::GetWindowRect(w, &rc);
            keys << QStringLiteral("%1@%2").arg(r.pid).arg(r.start); // pids come again
            // The frame where the run saw it placed: on a busy machine Wine
            // may park a console elsewhere before its run has logged its end.
            if (!frames.contains(keys.last()))
                frames[keys.last()] =
                    QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
            wchar_t title[ConsoleTitleCapacity + 2] = {};
            ::GetWindowTextW(w, title, int(std::size(title)));
            nowTitles << QString::fromWCharArray(title);
            active = active || ::GetForegroundWindow() == w;
        }
#else
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<TConsoleWindow*>(w); c && c->isVisible()) {
                keys << c->windowTitle();
                frames[keys.last()] = c->frameGeometry();
                nowTitles << c->windowTitle();
                active = active || QApplication::activeWindow() == c;
            }
#endif
        // A console just up may still be on its way to its place (Linux:
        // the window system's answer to the move; Windows waits above).
        QStringList settled;
        for (const QString& key : keys) {
            if (!m_firstSeen.contains(key))
                m_firstSeen.insert(key, m_clock.elapsed());
            if (m_clock.elapsed() - m_firstSeen.value(key) >= SettleMs)
                settled << key;
        }
        for (int i = 0; i < settled.size(); ++i)
            for (int j = i + 1; j < settled.size(); ++j)
                if (!together.contains(std::pair(settled[i], settled[j])))
                    together.append(std::pair(settled[i], settled[j]));
        if (keys.size() > most) {
            most = int(keys.size());
            titles = nowTitles;
        }
        if (onLook)
            onLook();
    }
#ifdef Q_OS_WIN
    static constexpr qint64 SettleMs = 0; // each run reports its console in place
#else
    static constexpr qint64 SettleMs = 100;
#endif
    QString m_log;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_firstSeen;
};

} // namespace

void TestEncoder::consolePlaces_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("minHeight"); // the frame's height: a console that keeps its size
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << 100;
    QTest::newRow("1024 x 768, panel on top") << QRect(0, 30, 1024, 738) << 100;
    QTest::newRow("1024 x 768, fixed size") << QRect(0, 30, 1024, 738) << 430;
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << 100;
    QTest::newRow("1024 x 768 at scale 2") << QRect(0, 0, 512, 384) << 100;
    QTest::newRow("1024 x 768 at scale 2, fixed size") << QRect(0, 0, 512, 384) << 430;
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << 100;
    QTest::newRow("second screen, fixed size") << QRect(1920, 0, 1920, 1080) << 430;
    QTest::newRow("beside a batch window") << QRect(0, 30, 664, 738) << 100;
}

// Never past an edge; side by side, none below its least height, while
// they fit so; else cascades in which every title bar's start shows.
void TestEncoder::consolePlaces()
{
    QFETCH(QRect, screen);
    QFETCH(int, minHeight);
    const QSize frame(660, 430);
    const int step = 32;
    const bool fitsScreen = screen.width() >= frame.width() && screen.height() >= frame.height();
    const int sideBySide = std::max(1, screen.width() / frame.width()) *
                           (screen.height() / std::min(minHeight, screen.height()));
    for (int count = 1; count <= 16; ++count) {
        QList<QRect> placed;
        for (int i = 0; i < count; ++i)
            placed << ConsoleFrame(i, count, frame, minHeight, screen, step);
        for (int i = 0; i < count; ++i) {
            const QString what = QStringLiteral("%1 of %2").arg(i).arg(count);
            QVERIFY2(screen.contains(placed[i]), qPrintable(what));
            if (minHeight >= frame.height())
                QCOMPARE(placed[i].size(), frame.boundedTo(screen.size()));
            if (count <= sideBySide) {
                QVERIFY2(placed[i].height() >= std::min(minHeight, screen.height()),
                         qPrintable(what));
                for (int j = i + 1; j < count; ++j)
                    QVERIFY2(!placed[j].intersects(placed[i]), qPrintable(what));
            } else if (fitsScreen) {
                // The title bar's start is on the screen and no later
                // (upper) window lies over it.
                const QPoint title = placed[i].topLeft() + QPoint(step / 2, step / 2);
                for (int j = i + 1; j < count; ++j)
                    QVERIFY2(!placed[j].contains(title), qPrintable(what));
            }
        }
    }
}

void TestEncoder::consoleAreaBesideWindow_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("column"); // the window on the right, else at the bottom
    QTest::newRow("1024 x 768") << QRect(0, 30, 1024, 738) << true;
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << true;
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << false;
    QTest::newRow("second screen, 800 x 600") << QRect(1920, 0, 800, 600) << false;
    QTest::newRow("1024 x 768 at scale 2") << QRect(0, 0, 512, 384) << false;
}

void TestEncoder::consoleAreaBesideWindow()
{
    QFETCH(QRect, screen);
    QFETCH(bool, column);
    const QSize window(340, 200);
    const TConsoleArea area = ConsoleAreaBeside(screen, QSize(660, 430), 100, window);
    QCOMPARE(area.Window.size(), window);
    QVERIFY(screen.contains(area.Window));
    QVERIFY(screen.contains(area.Consoles));
    QVERIFY(!area.Consoles.intersects(area.Window));
    QCOMPARE(area.Consoles.height() == screen.height(), column);
    QCOMPARE(area.Consoles.width() == screen.width(), !column);
}

void TestEncoder::runsAtOnce_data()
{
    QTest::addColumn<int>("parallelRuns");
    QTest::addColumn<int>("jobs");
    QTest::newRow("2") << 2 << 5;
    QTest::newRow("4") << 4 << 9;
    QTest::newRow("all cores") << 0 << ProcessorCores() + 2;
}

// At most N at once, all N used, a freed slot taken by the next job in list
// order, the failures in list order however the runs end, a console each.
void TestEncoder::runsAtOnce()
{
    QFETCH(int, parallelRuns);
    QFETCH(int, jobs);
    const int slotCount = RunSlotsOf(parallelRuns);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    ParallelRuns = parallelRuns;
    qputenv("FAKE_LAME_SLEEP_MS", SeenRunMs);
    qputenv("FAKE_LAME_EXIT", "3");
    qputenv("FAKE_LAME_SLOW_ON", "Stück 0.");
    qputenv("FAKE_LAME_SLOW_MS", "1500"); // the first job ends last
    qputenv("FAKE_LAME_WAIT_PLACED", "1");

    InitJobs(jobs);
    for (int i = 0; i < jobs; ++i)
        Jobs[size_t(i)] = MakeJob(Path(QStringLiteral("Stück %1.wav").arg(i)));
    JobCount = jobs;
    TConsolesAtOnce consoles(LogPath());
#ifdef Q_OS_WIN
    // The runs go on until every slot's console has been seen up at once: a
    // loaded Wine may take longer to show and place them all than a run
    // lasts.
    const QString allSeen = Path(QStringLiteral("all-seen"));
    qputenv("FAKE_LAME_HOLD_UNTIL", QFile::encodeName(QDir::toNativeSeparators(allSeen)));
    consoles.onLook = [&] {
        if (consoles.most >= slotCount && !QFile::exists(allSeen))
            QFile(allSeen).open(QIODevice::WriteOnly);
    };
#endif
    const std::vector<TRunFailure> failures = EncodeAllJobs();

    const QList<TRun> runs = ReadLog(LogPath());
    QString missing; // what Ferlo said of a run the stand-in never logged
    if (runs.size() != jobs)
        for (const TRunFailure& f : failures)
            missing += QStringLiteral(" [%1: %2 %3]").arg(f.InFile, f.LastLine, f.Cause);
    QVERIFY2(
        runs.size() == jobs,
        qPrintable(
            QStringLiteral("%1 of %2 runs logged;%3").arg(runs.size()).arg(jobs).arg(missing)));
    QCOMPARE(MostAtOnce(runs), slotCount);
    for (int k = 0; k < jobs; ++k) {
        const TRun run = RunOf(runs, Jobs[size_t(k)]);
        QVERIFY(run.Ended());
        const auto endedBefore = std::count_if(runs.begin(), runs.end(),
                                               [&](const TRun& r) { return r.end <= run.start; });
        QVERIFY2(endedBefore >= k - slotCount + 1, qPrintable(QString::number(k)));
    }
    QCOMPARE(failures.size(), size_t(jobs));
    for (int k = 0; k < jobs; ++k)
        QCOMPARE(failures[size_t(k)].InFile, Jobs[size_t(k)].InFile);
#ifdef Q_OS_WIN
    for (const TRun& run : runs) // each console reached the place its run asked for
        QVERIFY2(run.placed, qPrintable(QString::number(run.pid)));
#endif

    // A console each, with its own title, placed so that none hides another
    // wholly; none takes the focus.
    QCOMPARE(consoles.most, slotCount);
#ifndef Q_OS_WIN // Wine gives a console its title a moment after it is up
    QCOMPARE(QSet<QString>(consoles.titles.begin(), consoles.titles.end()).size(), slotCount);
    for (const QString& t : consoles.titles)
        QVERIFY2(t.startsWith(QStringLiteral("Ferlo - Codiere Stück ")), qPrintable(t));
#endif
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QRect& f : consoles.frames) {
#ifdef Q_OS_WIN // the system's console, whose frame is only estimated beforehand
        QVERIFY(screen.contains(f.topLeft() + QPoint(16, 8)));
#else
        QVERIFY2(screen.contains(f), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                    .arg(f.x())
                                                    .arg(f.y())
                                                    .arg(f.width())
                                                    .arg(f.height())));
#endif
    }
    QVERIFY(!consoles.together.isEmpty());
    for (const auto& [a, b] : consoles.together) {
        const QRect f = consoles.frames[a], g = consoles.frames[b];
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        QString runsText;
        for (const TRun& r : runs)
            runsText += QStringLiteral(" [%1 %2 %3]")
                            .arg(r.pid)
                            .arg(r.start / 1000000)
                            .arg(r.end / 1000000);
        QVERIFY2(!f.contains(g) && !g.contains(f),
                 qPrintable(text(f) + u' ' + text(g) + u' ' + a + u' ' + b + runsText));
    }
    if (PlatformKeepsFocus())
        QVERIFY(!consoles.active);
    QVERIFY(!VisibleConsole());
}

void TestEncoder::endingOneOrAllOfSeveral_data()
{
    QTest::addColumn<bool>("stopAll"); // the program ends, or one console is closed
    QTest::newRow("one console closed") << false;
    QTest::newRow("program ending") << true;
}

// Several runs going on: closing one console ends that run only; the end of
// the program ends every one. The cut-off MP3s go, the others stay.
void TestEncoder::endingOneOrAllOfSeveral()
{
    QFETCH(bool, stopAll);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    ParallelRuns = 3;
    qputenv("FAKE_LAME_PARTIAL", "ID3 and a few frames");
    qputenv("FAKE_LAME_SLEEP_MS", stopAll ? "60000" : "2500");
    qputenv("FAKE_LAME_SLOW_ON", "zwei");
    qputenv("FAKE_LAME_SLOW_MS", "60000"); // ends only when its console is closed

    const QStringList names{"eins", "zwei", "drei", "vier"};
    InitJobs(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        Jobs[size_t(i)] = MakeJob(Path(names[i] + QLatin1String(".wav")));
        QVERIFY(WriteWav(Jobs[size_t(i)].InFile, 1));
    }
    JobCount = int(names.size());
    // The first and third go on until the fourth has taken the freed slot.
    const QString fourthStarted = Path(QStringLiteral("fourth-started"));
    if (!stopAll)
        qputenv("FAKE_LAME_HOLD_UNTIL", QFile::encodeName(QDir::toNativeSeparators(fourthStarted)));
    TConsolesAtOnce consoles(LogPath());
    bool acted = false;
    consoles.onLook = [&] {
        const QList<TRun> runs = ReadLog(LogPath());
        if (acted && runs.size() >= 4 && !QFile::exists(fourthStarted))
            QFile(fourthStarted).open(QIODevice::WriteOnly);
        // Once each of the three has begun its file (a name of its own).
        if (acted || runs.size() < 3 ||
            QDir(m_dir->path())
                    .entryList({QStringLiteral(".ferlo-*")}, QDir::Files | QDir::Hidden)
                    .size() < 3)
            return;
        acted = true;
        if (stopAll) {
            StopEncoderRuns();
            return;
        }
#ifdef Q_OS_WIN
        if (HWND w = SystemConsoleOf(RunOf(runs, Jobs[1]).pid))
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        else
            acted = false;
#else
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QLatin1String("Ferlo - Codiere zwei.wav ..."))
                w->close();
#endif
    };
    const std::vector<TRunFailure> failures = EncodeAllJobs();
    QVERIFY(acted);

    const QList<TRun> runs = ReadLog(LogPath());
    for (const TRun& run : runs)
        QVERIFY(ProcessGone(run.pid));
    if (stopAll) {
        QCOMPARE(runs.size(), 3); // the fourth never started
        QCOMPARE(failures.size(), size_t(3));
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(failures[i].InFile, Jobs[i].InFile);
            QCOMPARE(failures[i].LastLine, QStringLiteral("Abgebrochen: Ferlo wurde beendet."));
            QVERIFY(failures[i].PartialRemoved);
            QVERIFY(!QFile::exists(Jobs[i].OutFile));
        }
    } else {
        QCOMPARE(runs.size(), 4); // the fourth took the freed slot
        QCOMPARE(failures.size(), size_t(1));
        QCOMPARE(failures[0].InFile, Jobs[1].InFile);
        QCOMPARE(failures[0].LastLine,
                 QStringLiteral("Abgebrochen: Das Konsolenfenster wurde geschlossen."));
        QVERIFY(failures[0].PartialRemoved);
        for (size_t i : {0, 2, 3})
            QVERIFY(QFile::exists(Jobs[i].OutFile));
        QVERIFY(!QFile::exists(Jobs[1].OutFile));
        QVERIFY(RunOf(runs, Jobs[0]).Ended() && RunOf(runs, Jobs[2]).Ended());
        QVERIFY(RunOf(runs, Jobs[3]).start < RunOf(runs, Jobs[0]).end);
    }
    for (const QString& name : names)
        QVERIFY(QFile::exists(Path(name + QLatin1String(".wav"))));
}

void TestEncoder::collidingFilesNeverAtOnce_data()
{
    QTest::addColumn<QString>("in0");
    QTest::addColumn<QString>("out0");
    QTest::addColumn<QString>("in1");
    QTest::addColumn<QString>("out1");
    QTest::addColumn<bool>("collide");
    QTest::newRow("one output name") << "a.wav"
                                     << "x.mp3"
                                     << "b.wav"
                                     << "x.mp3" << true;
    QTest::newRow("one reads what the other writes") << "a.wav"
                                                     << "m.mp3"
                                                     << "m.mp3"
                                                     << "m.recoded.mp3" << true;
    QTest::newRow("one writes what the other reads") << "m.mp3"
                                                     << "m.recoded.mp3"
                                                     << "b.wav"
                                                     << "m.mp3" << true;
    QTest::newRow("same name by another way") << "a.wav"
                                              << "x.mp3"
                                              << "b.wav"
                                              << "sub/../x.mp3" << true;
#ifdef Q_OS_WIN
    QTest::newRow("names differing in case") << "a.wav"
                                             << "x.mp3"
                                             << "b.wav"
                                             << "X.MP3" << true;
#else
    QTest::newRow("names differing in case") << "a.wav"
                                             << "x.mp3"
                                             << "b.wav"
                                             << "X.MP3" << false;
#endif
    QTest::newRow("apart") << "a.wav"
                           << "a.mp3"
                           << "b.wav"
                           << "b.mp3" << false;
}

void TestEncoder::collidingFilesNeverAtOnce()
{
    QFETCH(QString, in0);
    QFETCH(QString, out0);
    QFETCH(QString, in1);
    QFETCH(QString, out1);
    QFETCH(bool, collide);
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    InitEncoderCore();
    ParallelRuns = 4;
    qputenv("FAKE_LAME_SLEEP_MS", "400");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));

    InitJobs(3);
    Jobs[0] = MakeJob(Path(in0));
    Jobs[0].OutFile = Path(out0);
    Jobs[1] = MakeJob(Path(in1));
    Jobs[1].OutFile = Path(out1);
    Jobs[2] = MakeJob(Path(QStringLiteral("c.wav")));
    JobCount = 3;
    QVERIFY(EncodeAllJobs().empty());

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 3);
    const TRun first = RunOf(runs, Jobs[0]), second = RunOf(runs, Jobs[1]);
    QVERIFY(first.Ended() && second.Ended());
    QCOMPARE(second.start >= first.end, collide);
    // In list order: the third job waits behind the second.
    QCOMPARE(RunOf(runs, Jobs[2]).start >= first.end, collide);
}

// ---- runs with the real encoder ----------------------------------------

void TestEncoder::lameDefaultPreset()
{
    QVERIFY(InstallRealLame());
    InitEncoderCore(); // off Windows nothing in the current directory: the one on PATH
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    const QString wav = Path(QStringLiteral("Ton.wav"));
    QVERIFY(WriteWav(wav, 1));
    TJob job = MakeJob(wav);
    job.OutFile = Path(QStringLiteral("Ton.mp3"));

    QCOMPARE(FailureLine(job), QString());
    QFile f(job.OutFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();
    QVERIFY(mp3.size() > 1000);
    QVERIFY2(!mp3.startsWith("ID3"), "no tag asked for, but an ID3v2 tag written");

    const auto* h = reinterpret_cast<const uchar*>(mp3.constData());
    QCOMPARE(h[0], uchar(0xff));
    QCOMPARE(h[1] & 0xe0, 0xe0);  // frame sync
    QCOMPARE((h[1] >> 3) & 3, 3); // MPEG-1
    QCOMPARE((h[1] >> 1) & 3, 1); // layer III
    QCOMPARE(h[2] >> 4, 8);       // 112 kbit/s
    QCOMPARE((h[2] >> 2) & 3, 0); // 44.1 kHz
    QCOMPARE(h[3] >> 6, 1);       // joint stereo
    QVERIFY(!mp3.right(128).startsWith("TAG"));
}

void TestEncoder::lameTag_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("asciiLocale");
    QTest::addColumn<QByteArray>("stored"); // the tag's title bytes

    QTest::newRow("worked example") << "Musik"
                                    << "Alt.wav"
                                    << "Lied" << false << QByteArray("Lied");
#ifdef Q_OS_WIN
    // Windows allows no double quote in a file name, only in the title.
    QTest::newRow("quote and umlaut")
        << "Mein 'Ordner' 1"
#else
    QTest::newRow("quote and umlaut")
        << "Mein \"Ordner\" 1"
#endif
        << "-Ton 'a'.wav"
        << "Sag \"Ja\" zu Ä" << false << QByteArray("Sag \"Ja\" zu \xc4");
    // The encoder converts the title from its locale's charset (on Windows
    // from its Unicode arguments) to Latin-1; a text beyond Latin-1 goes to
    // an ID3v2 tag (test_sourcetags).
    QTest::newRow("umlaut under C locale") << "Musik"
                                           << "Alt.wav"
                                           << "Über Ä" << true
                                           << QByteArray("\xdc"
                                                         "ber \xc4");
}

void TestEncoder::lameTag()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, asciiLocale);
    QFETCH(QByteArray, stored);

    const QByteArray oldLcAll = qgetenv("LC_ALL");
    const bool hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
    auto restoreLocale = qScopeGuard([&] {
        if (hadLcAll)
            qputenv("LC_ALL", oldLcAll);
        else
            qunsetenv("LC_ALL");
        std::setlocale(LC_ALL, "");
    });
    if (asciiLocale) {
        qputenv("LC_ALL", "C");
        std::setlocale(LC_ALL, "C");
    }
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");

    QVERIFY(QDir().mkpath(Path(folder)));
    const QString wav = Path(folder + u'/' + name);
    QVERIFY(WriteWav(wav, 1));
    TJob job = MakeJob(wav);
    job.OutFile = Path(folder + QLatin1String("/Alt.mp3"));
    job.AddTag = true;
    job.Title = title;
    job.Artist = QStringLiteral("Band");
    job.Year = QStringLiteral("2001");
    job.Genre = 17;
    job.Track = 3;
    CurrentSettings = VbrExampleSettings();

    QCOMPARE(FailureLine(job), QString());
    QFile f(job.OutFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();
    QVERIFY(mp3.size() > 1000);
    QVERIFY2(!mp3.startsWith("ID3"), "--id3v1-only, but an ID3v2 tag written");

    // ID3v1.1: title, artist, album, year, comment of 28 bytes, 0, track, genre.
    const QByteArray tag = mp3.right(128);
    QCOMPARE(tag.left(3), QByteArray("TAG"));
    QCOMPARE(Id3Field(tag, 3, 30), stored);
    QCOMPARE(Id3Field(tag, 33, 30), QByteArray("Band"));
    QCOMPARE(Id3Field(tag, 63, 30), QByteArray());
    QCOMPARE(tag.mid(93, 4), QByteArray("2001"));
    QCOMPARE(Id3Field(tag, 97, 28), QByteArray());
    QCOMPARE(tag.at(125), '\0');
    QCOMPARE(int(uchar(tag.at(126))), 3);
    QCOMPARE(int(uchar(tag.at(127))), 17);
}

// Settings the window offers that Debian's lame 3.100 refuses: the run fails
// and says why in its last line.
enum class Fault
{
    VoiceMode,
    OutputIsFolder,
    OutputFolderMissing,
    InputUnreadable,
    InputGone,
    InputNotReadByLame
};

void TestEncoder::lameFailure_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("lastLine"); // %1: the encoder's path, %2 the input, %3 the output
    QTest::addColumn<QString>("cause");    // what Ferlo finds out itself

    QTest::newRow("voice mode") << Fault::VoiceMode << "%1: unrecognized option --voice"
                                << QString();
    // The encoder writes a file of the run's own: a folder under the final
    // name is refused before the run.
    QTest::newRow("output is a folder")
        << Fault::OutputIsFolder << "Die Ausgabedatei kann nicht angelegt werden: Es ist ein Ordner"
        << "";
    // A missing output folder is made; one under a file cannot be, and the
    // encoder is not started.
    QTest::newRow("output folder cannot be made")
        << Fault::OutputFolderMissing
        << "Der Ausgabeordner kann nicht angelegt werden: Ein Teil des Pfades ist kein Ordner"
        << QString();
    QTest::newRow("input unreadable") << Fault::InputUnreadable << "Can't init infile '%2'"
                                      << "Die Datei kann nicht gelesen werden: Zugriff verweigert";
    QTest::newRow("input gone after the drop")
        << Fault::InputGone << "Can't init infile '%2'"
        << "Die Datei kann nicht gelesen werden: Datei oder Ordner nicht vorhanden";
    // Ferlo reads the file and finds a frame header; lame finds no stream.
    QTest::newRow("input lame cannot read") << Fault::InputNotReadByLame << "Can't init infile '%2'"
                                            << "Der Encoder konnte die Datei nicht lesen";
}

void TestEncoder::lameFailure()
{
    QFETCH(Fault, fault);
    QFETCH(QString, lastLine);
    QFETCH(QString, cause);
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    const QString in = Path(QStringLiteral("Ton.wav"));
    QVERIFY(WriteWav(in, 1));
    TJob job = MakeJob(in);
    job.Format = FormatWave;
    job.OutFile = Path(QStringLiteral("Ton.mp3"));
    CurrentSettings.MaskOptions.VoiceMode = fault == Fault::VoiceMode;
    std::unique_ptr<TWithoutFileRights> noRights;
    switch (fault) {
    case Fault::VoiceMode:
        break;
    case Fault::OutputIsFolder:
        QVERIFY(QDir().mkdir(job.OutFile));
        break;
    case Fault::OutputFolderMissing:
        job.OutFile = Path(QStringLiteral("Ton.wav/fehlt/Ton.mp3"));
        break;
    case Fault::InputUnreadable:
#ifdef Q_OS_WIN
        QSKIP("no mode bits on Windows");
#else
        QVERIFY(QFile::setPermissions(in, QFileDevice::WriteOwner));
        // Root is denied too, the encoder it starts as well.
        noRights = std::make_unique<TWithoutFileRights>();
        QVERIFY2(noRights->Ok(), "the rights that override mode bits cannot be given up");
#endif
        break;
    case Fault::InputGone:
        QVERIFY(QFile::remove(in));
        break;
    case Fault::InputNotReadByLame: {
#ifdef Q_OS_WIN
        QSKIP("the encoder's last line stays in its own console");
#endif
        job.InFile = Path(QStringLiteral("Ton.mp3"));
        job.Format = FormatMP3;
        job.OutFile = Path(QStringLiteral("Ton (neu).mp3"));
        // A header of a free-format layer I frame and nothing behind it.
        QFile f(job.InFile);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray("\xFF\xFF\x00\x00", 4)) == 4);
        break;
    }
    }

    const std::optional<TRunFailure> failure = EncodeJob(job);
    noRights.reset();
    QVERIFY2(failure, "a failed run reported as success");
    QCOMPARE(failure->InFile, job.InFile);
    if (fault == Fault::InputNotReadByLame) {
        // The report's first word on it is German: the encoder's line put
        // so, or, where a decoder takes a second try, what it found.
        const QString first = failure->Cause.isEmpty() ? failure->LastLine : failure->Cause;
        QVERIFY2(first == cause ||
                     first ==
                         QStringLiteral(
                             "Das Format der Quelldatei ist unbekannt oder sie ist beschädigt"),
                 qPrintable(first));
        return;
    }
    QCOMPARE(failure->Cause, cause);
#ifdef Q_OS_WIN
    // Its output stays in its console; what counts is that the run failed.
    // What is refused before the run has no console.
    if (fault == Fault::OutputIsFolder || fault == Fault::OutputFolderMissing)
        QCOMPARE(failure->LastLine, lastLine);
    else
        QVERIFY(
            failure->LastLine.startsWith(QLatin1String("Der Encoder endete mit dem Fehlercode")));
#else
    QCOMPARE(WithoutTemporaryName(failure->LastLine),
             QString(lastLine)
                 .replace(QLatin1String("%1"), EncoderPath)
                 .replace(QLatin1String("%2"), job.InFile)
                 .replace(QLatin1String("%3"), StarredOutput(job.OutFile)));
#endif
    QVERIFY(!QFileInfo(job.OutFile).isFile());
}

// Each input format, made by the tool that writes it (under Wine: made so
// by the build): the job from AddJob, with the input option its format asks
// for (none where lame reads the file through libsndfile), run by the real
// lame, gives a whole MP3.
void TestEncoder::lameReadsFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("tool"); // %1 the WAV, %2 the file it makes
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("out");
    const QStringList sox{QStringLiteral("sox"), QStringLiteral("%1"), QStringLiteral("%2")};
    const QString mp3 = QStringLiteral("Ton.mp3");
    QTest::newRow("FLAC") << "Ton.flac" << int(FormatFLAC) << sox << "" << mp3;
    QTest::newRow("AIFF") << "Ton.aiff" << int(FormatAIFF) << sox << "" << mp3;
    QTest::newRow("AIFF-C") << "Ton.aifc" << int(FormatAIFF) << sox << "" << mp3;
    QTest::newRow("Ogg Opus") << "Ton.opus" << int(FormatOpus)
                              << QStringList{"opusenc", "--quiet", "%1", "%2"} << "" << mp3;
    QTest::newRow("Sun/NeXT") << "Ton.au" << int(FormatAU) << sox << "" << mp3;
    QTest::newRow("Wave64") << "Ton.w64" << int(FormatW64) << sox << "" << mp3;
    QTest::newRow("CAF") << "Ton.caf" << int(FormatCAF) << sox << "" << mp3;
    QTest::newRow("Ogg Vorbis") << "Ton.ogg" << int(FormatOgg) << sox << "" << mp3;
    QTest::newRow("MPEG layer III")
        << "Ton.mp3" << int(FormatMP3) << QStringList{"lame", "--quiet", "%1", "%2"} << "--mp3input"
        << "Ton.recoded.mp3";
    QTest::newRow("raw PCM") << "Ton.raw" << int(FormatRaw) << sox << "-r" << mp3;
}

void TestEncoder::lameReadsFormat()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QStringList, tool);
    QFETCH(QString, option);
    QFETCH(QString, out);
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    const QString in = Path(name);
#ifdef Q_OS_WIN
    QVERIFY(QFile::copy(QStringLiteral(FORMAT_FIXTURES "/") + name, in));
    Q_UNUSED(tool);
#else
    const QString wav = Path(QStringLiteral("Ton.wav"));
    QVERIFY(WriteWav(wav, 1));
    QStringList args = tool.mid(1);
    args.replaceInStrings(QStringLiteral("%1"), wav).replaceInStrings(QStringLiteral("%2"), in);
    QCOMPARE(QProcess::execute(tool.first(), args), 0);
    QVERIFY(QFile::remove(wav));
#endif

    InitJobs(1);
    AddJob(in);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    QCOMPARE(int(Jobs[0].Format), format);
    QCOMPARE(Jobs[0].OutFile, Path(out));
    const QStringList argv = ArgvOf(Jobs[0]);
    if (option.isEmpty())
        QVERIFY2(!argv.join(u' ').contains(QLatin1String("input")), qPrintable(argv.join(u' ')));
    else
        QVERIFY2(argv.contains(option), qPrintable(argv.join(u' ')));
    QCOMPARE(FailureLine(Jobs[0]), QString());

    QFile f(Jobs[0].OutFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();
    const auto* h = reinterpret_cast<const uchar*>(mp3.constData());
    QVERIFY(mp3.size() > 4);
    QCOMPARE(h[0], uchar(0xff));
    QCOMPARE(h[1] & 0xe0, 0xe0);  // frame sync
    QCOMPARE((h[1] >> 3) & 3, 3); // MPEG-1
    QCOMPARE((h[1] >> 1) & 3, 1); // layer III
    // Decoded again, it holds the second of sound it was made from.
    QCOMPARE(QProcess::execute(EncoderPath, {QStringLiteral("--quiet"), QStringLiteral("--decode"),
                                             Jobs[0].OutFile, Path(QStringLiteral("back.wav"))}),
             0);
    const qint64 seconds100 = (QFileInfo(Path(QStringLiteral("back.wav"))).size() - 44) * 100 /
                              (((h[2] >> 2) & 3) == 1 ? 48000 * 4 : 44100 * 4);
    QVERIFY2(seconds100 >= 95 && seconds100 <= 110, qPrintable(QString::number(seconds100)));
}

namespace {

const QString DecodeSources = QStringLiteral(DECODE_SOURCES);

// What ffmpeg decodes of each source (make-decode-sources).
qint64 SamplesOf(const QString& name)
{
    QFile counts(DecodeSources + QStringLiteral("/counts.txt"));
    if (!counts.open(QIODevice::ReadOnly))
        return -1;
    while (!counts.atEnd()) {
        const QList<QByteArray> f = counts.readLine().trimmed().split(' ');
        if (f.size() == 2 && QString::fromUtf8(f[0]) == name)
            return f[1].toLongLong();
    }
    return -1;
}

std::optional<TStreamLength> Mp3LengthOfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray mp3 = f.readAll();
    const auto* b = reinterpret_cast<const unsigned char*>(mp3.constData());
    const size_t tag = Id3v2TagLength(b, size_t(mp3.size()));
    return Mp3Length(b + tag, size_t(mp3.size()) - tag, true);
}

#ifndef Q_OS_WIN
// The text of the console a run used (kept for the slot's next run).
QStringList ConsoleLines()
{
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* console = qobject_cast<TConsoleWindow*>(w))
            for (const QString& line : console->Text().Lines())
                lines << line;
    return lines;
}
#endif

} // namespace

// Every format the encoder does not read itself goes through ferlo-decode
// into lame: as many samples as ffmpeg decodes of it, gapless in the MP3;
// a WAVE of four channels, which lame refuses, goes through it as well.
void TestEncoder::decodedIntoLame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate"); // the source's
    for (const char* n : {"Ton-alac.m4a", "Ton-aac.m4a", "Ton.m4b", "Film.mp4", "Film.mov"})
        QTest::newRow(n) << n << int(FormatMP4) << 44100;
    QTest::newRow("AAC") << "Ton.aac" << int(FormatAAC) << 44100;
    QTest::newRow("WMA") << "Ton.wma" << int(FormatASF) << 44100;
    QTest::newRow("WavPack") << "Ton.wv" << int(FormatWavPack) << 44100;
    QTest::newRow("Musepack") << "Ton.mpc" << int(FormatMusepack) << 44100;
    QTest::newRow("TTA") << "Ton.tta" << int(FormatTTA) << 44100;
    QTest::newRow("Monkey's Audio") << "Ton.ape" << int(FormatAPE) << 44100;
    QTest::newRow("Matroska (Opus)") << "Ton.mka" << int(FormatMatroska) << 48000;
    QTest::newRow("WebM") << "Ton.webm" << int(FormatMatroska) << 44100;
    QTest::newRow("Matroska video") << "Film.mkv" << int(FormatMatroska) << 44100;
    QTest::newRow("AC-3") << "Ton.ac3" << int(FormatAC3) << 44100;
    QTest::newRow("E-AC-3") << "Ton.eac3" << int(FormatAC3) << 44100;
    QTest::newRow("DTS") << "Ton.dts" << int(FormatDTS) << 44100;
    QTest::newRow("DSF") << "Ton.dsf" << int(FormatDSD) << 352800;
    QTest::newRow("DFF") << "Ton.dff" << int(FormatDSD) << 352800;
    QTest::newRow("FLAC") << "Ton.flac" << int(FormatFLAC) << 44100;
    QTest::newRow("FLAC 96 kHz") << "Ton-96k.flac" << int(FormatFLAC) << 96000;
    QTest::newRow("Ogg Vorbis") << "Ton.ogg" << int(FormatOgg) << 44100;
    QTest::newRow("AIFF 24 bits") << "Ton.aiff" << int(FormatAIFF) << 44100;
    QTest::newRow("AIFF 4 channels") << "Vier.aiff" << int(FormatAIFF) << 44100;
    QTest::newRow("WAVE 4 channels") << "Vier.wav" << int(FormatWave) << 44100;
}

void TestEncoder::decodedIntoLame()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(int, rate);
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    const QString in = Path(name);
    QVERIFY(QFile::copy(DecodeSources + u'/' + name, in));
    const qint64 samples = SamplesOf(name);
    QVERIFY2(samples > 0, "no count (test make_decode_sources)");

    InitJobs(1);
    AddJob(in);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    QCOMPARE(int(Jobs[0].Format), format);
    QCOMPARE(FailureLine(Jobs[0]), QString());
    if (format != FormatWave) {
        QVERIFY2(CommandLine.startsWith(DecoderPath + QLatin1String(" \"") + in + "\" | "),
                 qPrintable(CommandLine));
        // The encoder reads standard input and writes the run's temporary
        // file beside the output.
        const qsizetype stdinAt = CommandLine.lastIndexOf(QLatin1String(" \"-\" \""));
        QVERIFY2(stdinAt > 0, qPrintable(CommandLine));
        const QString written = CommandLine.mid(stdinAt + 6).chopped(1);
        QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(Jobs[0].OutFile).absolutePath());
        QVERIFY2(IsTemporaryOutputName(QFileInfo(written).fileName()), qPrintable(CommandLine));
    }
#ifndef Q_OS_WIN // the system's console there, out of the test's reach
    // The decoder's progress line is in the run's console, at its end.
    const QStringList lines = ConsoleLines();
    QVERIFY2(lines.join(u'\n').contains(QRegularExpression(
                 QStringLiteral("Dekodiert \\d+:\\d\\d von \\d+:\\d\\d \\(100%\\), noch 0:00"))),
             qPrintable(lines.join(u'\n')));
#endif

    const std::optional<TStreamLength> mp3 = Mp3LengthOfFile(Jobs[0].OutFile);
    QVERIFY(mp3);
    if (mp3->Rate == rate) {
        QCOMPARE(mp3->Samples, samples); // gapless: not one sample lost or added
    } else {
        // lame changed the rate (above 48 kHz): as long, to a frame.
        QVERIFY2(std::abs(mp3->Seconds() - double(samples) / rate) < 0.03,
                 qPrintable(QString::number(mp3->Seconds())));
    }
}

// A broken source fails its run with the cause, and leaves no MP3: decoded
// ones by the decoder's word, WAVE files by the MP3's length against the
// length the header declares.
void TestEncoder::brokenSourceFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    const QString cut = QStringLiteral("Die Quelldatei ist beschädigt oder unvollständig (endet "
                                       "nach %1 von %2)");
    QTest::newRow("FLAC cut in its metadata") << "Schnitt-Kopf.flac" << cut.arg("0:00", "0:03");
    QTest::newRow("FLAC cut in half") << "Schnitt-Mitte.flac" << cut.arg("0:01", "0:03");
    QTest::newRow("garbage after a FLAC header") << "Muell.flac" << cut.arg("0:00", "0:03");
    QTest::newRow("FLAC of no samples") << "Leer.flac"
                                        << "Die Quelldatei enthält keine Audiodaten";
    QTest::newRow("M4A cut in half") << "Schnitt.m4a"
                                     << "Die Quelldatei ist beschädigt oder unvollständig";
    QTest::newRow("WavPack cut in half") << "Schnitt.wv" << cut.arg("0:01", "0:03");
    QTest::newRow("WAVE cut in half") << "Schnitt.wav" << cut.arg("0:01", "0:03");
    QTest::newRow("WAVE of no samples") << "Leer.wav"
                                        << "Die Quelldatei enthält keine Audiodaten";
}

void TestEncoder::brokenSourceFails()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    const QString in = Path(name);
    QVERIFY(QFile::copy(DecodeSources + u'/' + name, in));
    InitJobs(1);
    AddJob(in);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    const std::optional<TRunFailure> failure = EncodeJob(Jobs[0]);
    QVERIFY2(failure, "a broken source reported as encoded");
    QCOMPARE(failure->LastLine, line);
    QVERIFY(!QFileInfo::exists(Jobs[0].OutFile));
    QVERIFY(QFileInfo::exists(in));
}

// The decoder made to try a forbidden call mid-run: the call is refused,
// the run reported with the decoder's word, and its MP3 removed.
void TestEncoder::confinedDecoderInTheRun()
{
#ifdef Q_OS_WIN
    QSKIP("the confinement's test under Wine is the Windows decoder's own");
#else
    SKIP_OWN_CONSOLE();
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    const QString real = DecoderPath;
    QVERIFY(QFileInfo(real).isExecutable());
    const QString wrapper = Path(QStringLiteral("decoder-that-breaks-out"));
    QFile w(wrapper);
    QVERIFY(w.open(QIODevice::WriteOnly));
    w.write("#!/bin/sh\nexec '" + QFile::encodeName(real) + "' --test-forbidden-call \"$@\"\n");
    w.close();
    QVERIFY(
        w.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    DecoderPath = wrapper;
    const QString in = Path(QStringLiteral("Ton.flac"));
    QVERIFY(QFile::copy(DecodeSources + QStringLiteral("/Ton.flac"), in));
    InitJobs(1);
    AddJob(in);
    TrimJobs();
    const std::optional<TRunFailure> failure = EncodeJob(Jobs[0]);
    QVERIFY2(failure, "a run whose decoder broke its confinement reported as encoded");
    QVERIFY2(failure->LastLine.startsWith(
                 QLatin1String("Der Decoder hat einen unerlaubten Systemaufruf versucht")),
             qPrintable(failure->LastLine));
    QVERIFY(!QFileInfo::exists(Jobs[0].OutFile));
#endif
}

// Without its decoder a decoded run fails at once and says so; the encoder
// waiting on the pipe ends with it.
void TestEncoder::missingDecoder()
{
    if (!RunsDecoded(FormatFLAC))
        QSKIP("this build has no decoder");
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    DecoderPath = Path(QStringLiteral("kein-decoder"));
    const QString in = Path(QStringLiteral("Ton.flac"));
    QVERIFY(QFile::copy(DecodeSources + QStringLiteral("/Ton.flac"), in));
    TJob job = MakeJob(in);
    job.Format = FormatFLAC;
    job.OutFile = Path(QStringLiteral("Ton.mp3"));
    const std::optional<TRunFailure> failure = EncodeJob(job);
    QVERIFY(failure);
    QCOMPARE(failure->LastLine, QStringLiteral("Der Decoder konnte nicht gestartet werden."));
    QVERIFY(!QFileInfo::exists(job.OutFile));
}

QTEST_MAIN(TestEncoder)
#include "test_encoder.moc"
