// The program ended by the desktop rather than its close box: a logout's
// SIGTERM and session manager, a terminal's Ctrl+C, Ctrl+\ and hang-up; and
// what it leaves on disk. Runs on xcb under openbox (scripts/with-xvfb --wm), as on a desktop.
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "jobs/JobForm.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/ParallelRunsMenu.h"
#include "ui/Program.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Every file under the folder, relative to it, sorted.
QStringList FilesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList SectionsOf(const QString& ini)
{
    QFile f(ini);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList sections;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith('['))
            sections << QString::fromLatin1(line.trimmed());
    return sections;
}

QByteArray IniText(const QString& ini)
{
    QFile f(ini);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The titles of the X server's windows, as xwininfo lists them.
QString XWindowTitles()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(10000);
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

// The id of the client window with exactly this title, mapped or not.
QString XWindowId(const QString& title)
{
    const QString entry = u'"' + title + QStringLiteral("\": (\"ferlo\"");
    for (const QString& line : XWindowTitles().split(u'\n'))
        if (line.contains(entry))
            return line.trimmed().section(u' ', 0, 0);
    return QString();
}

// Asks the window to close, as its close box does.
bool CloseXWindow(const QString& id)
{
    return !id.isEmpty() &&
           QProcess::execute(
               QStringLiteral("python3"),
               {QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../dist/x-close-window"), id}) == 0;
}

const QStringList SavedSections = {"[Standard (112 kbps)]", "[*LastSettings]", "[*General]"};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signalEndsProgram_data();
    void signalEndsProgram();
    void sessionManagerSaves();
    void refusedWriteAtDesktopEnd_data();
    void refusedWriteAtDesktopEnd();
    void signalDuringRun_data();
    void signalDuringRun();
    void fileDialogLeavesNoFile();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestSession::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestSession::cleanup()
{
    UnsetFakeLameEnv();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestSession::signalEndsProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("withEncoder"); // without, the start-up warning is up
    QTest::newRow("SIGTERM (logout)") << int(SIGTERM) << true;
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << true;
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP) << true;
    QTest::newRow("SIGQUIT (Ctrl+\\)") << int(SIGQUIT) << true;
    QTest::newRow("SIGTERM during the warning") << int(SIGTERM) << false;
}

void TestSession::signalEndsProgram()
{
    // The installed program as the desktop starts it, in a folder and a home
    // of its own: it ends as by its close box, settings saved, status 0, and
    // no file but its own is left anywhere.
    QFETCH(int, signal);
    QFETCH(bool, withEncoder);
    const QString home = Path(QStringLiteral("home"));
    const QString work = Path(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(work));
    if (withEncoder)
        QVERIFY(InstallFakeLame(work + QStringLiteral("/lame")));

    QProcess ferlo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent")); // no system encoder
    ferlo.setProcessEnvironment(env);
    ferlo.setWorkingDirectory(work);
    ferlo.setProcessChannelMode(QProcess::ForwardedChannels);
    ferlo.start(QStringLiteral(FERLO_PATH), QStringList());
    QVERIFY(ferlo.waitForStarted());
    const QString shown = withEncoder ? QStringLiteral("\"Ferlo - Encodereinstellungen\"")
                                      : QStringLiteral("\"Ferlo\"");
    QTRY_VERIFY_WITH_TIMEOUT(XWindowTitles().contains(shown), 20000);

    QCOMPARE(::kill(pid_t(ferlo.processId()), signal), 0);
    QVERIFY(ferlo.waitForFinished(20000));
    QCOMPARE(ferlo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ferlo.exitCode(), 0);
    QCOMPARE(SectionsOf(work + QStringLiteral("/Ferlo389.ini")), SavedSections);
    QStringList expected{QStringLiteral("Ferlo389.ini")};
    if (withEncoder)
        expected << QStringLiteral("lame");
    expected.sort();
    QCOMPARE(FilesUnder(work), expected);
    QCOMPARE(FilesUnder(home), QStringList());
}

void TestSession::sessionManagerSaves()
{
    // A logout through the session manager: it asks the program to save
    // before it ends it, and may end it by force after that.
    const QString home = Path(QStringLiteral("home"));
    const QString work = Path(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(work));
    QVERIFY(InstallFakeLame(work + QStringLiteral("/lame")));
    QProcess manager;
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.start(QStringLiteral(SESSION_MANAGER_PATH), QStringList());
    QVERIFY(manager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 20000);
    const QString line = QString::fromLatin1(manager.readLine()).trimmed();
    QVERIFY2(line.startsWith(QLatin1String("SESSION_MANAGER=")), qPrintable(line));

    QProcess ferlo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("SESSION_MANAGER"), line.mid(16));
    ferlo.setProcessEnvironment(env);
    ferlo.setWorkingDirectory(work);
    ferlo.setProcessChannelMode(QProcess::ForwardedChannels);
    ferlo.start(QStringLiteral(FERLO_PATH), QStringList());
    QVERIFY(ferlo.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 20000);
    QCOMPARE(manager.readLine().trimmed(), QByteArray("saved"));
    // Saved while the program still runs.
    QCOMPARE(ferlo.state(), QProcess::Running);
    QCOMPARE(SectionsOf(work + QStringLiteral("/Ferlo389.ini")), SavedSections);

    manager.closeWriteChannel(); // now the manager tells it to die
    QVERIFY(ferlo.waitForFinished(20000));
    QCOMPARE(ferlo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ferlo.exitCode(), 0);
    QVERIFY(manager.waitForFinished(30000)); // it ends once the program has gone
}

void TestSession::refusedWriteAtDesktopEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("session manager") << "session manager";
    QTest::newRow("close box: the box stays") << "close box";
}

void TestSession::refusedWriteAtDesktopEnd()
{
    // A logout while the settings file cannot be written (here: a folder in
    // its place, made while the program runs). The refused write goes to
    // standard error, and the program ends: no box waits for a click. Ended
    // by its close box, the program shows the box and ends once it is closed.
    QFETCH(QString, end);
    const bool bySessionManager = end == u"session manager";
    const bool byCloseBox = end == u"close box";
    const QString work = Path(QStringLiteral("work"));
    const QString ini = work + QStringLiteral("/Ferlo389.ini");
    QVERIFY(QDir().mkpath(work));
    QVERIFY(InstallFakeLame(work + QStringLiteral("/lame")));
    QProcess manager;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    if (bySessionManager) {
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(QStringLiteral(SESSION_MANAGER_PATH), QStringList());
        QVERIFY(manager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 20000);
        env.insert(QStringLiteral("SESSION_MANAGER"),
                   QString::fromLatin1(manager.readLine()).trimmed().mid(16));
    }
    QProcess ferlo;
    ferlo.setProcessEnvironment(env);
    ferlo.setWorkingDirectory(work);
    ferlo.start(QStringLiteral(FERLO_PATH), QStringList());
    QVERIFY(ferlo.waitForStarted());
    const QString mainTitle = QStringLiteral("Ferlo - Encodereinstellungen");
    QTRY_VERIFY_WITH_TIMEOUT(!XWindowId(mainTitle).isEmpty(), 20000);
    if (bySessionManager) { // its save before the logout still succeeds
        QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 20000);
        QCOMPARE(manager.readLine().trimmed(), QByteArray("saved"));
    }
    // The default preset goes to the file once the window has painted.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ini), 20000);
    QVERIFY(QFile::remove(ini) && QDir().mkdir(ini));

    if (bySessionManager)
        manager.closeWriteChannel(); // now the manager tells it to die
    else if (byCloseBox)
        QVERIFY(CloseXWindow(XWindowId(mainTitle)));
    else
        QCOMPARE(::kill(pid_t(ferlo.processId()), SIGTERM), 0);
    if (byCloseBox) {
        QTRY_VERIFY_WITH_TIMEOUT(!XWindowId(QStringLiteral("Ferlo")).isEmpty(), 20000);
        QVERIFY(!ferlo.waitForFinished(500));
        QVERIFY(CloseXWindow(XWindowId(QStringLiteral("Ferlo"))));
    }
    const bool ended = ferlo.waitForFinished(20000);
    if (!ended) {
        ::kill(pid_t(ferlo.processId()), SIGKILL);
        ferlo.waitForFinished(5000);
    }
    QVERIFY2(ended, "the program still runs: a box waits");
    QCOMPARE(ferlo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ferlo.exitCode(), 0);
    QCOMPARE(ferlo.readAllStandardError().contains("Unable to write to Ferlo389.ini\n"),
             !byCloseBox);
    QVERIFY(QFileInfo(ini).isDir());
    if (bySessionManager)
        QVERIFY(manager.waitForFinished(30000)); // it ends once the program has gone
}

void TestSession::signalDuringRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("atOnce"); // runs at once, as --parallel asks for them
    QTest::newRow("SIGTERM") << int(SIGTERM) << 1;
    QTest::newRow("SIGINT") << int(SIGINT) << 1;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 1;
    QTest::newRow("SIGQUIT") << int(SIGQUIT) << 1;
    QTest::newRow("SIGTERM, 3 runs at once") << int(SIGTERM) << 3;
}

void TestSession::signalDuringRun()
{
    // The whole program in this process: a drop, and the signal while the
    // encoder writes. The run is stopped, its cut-off file removed, the
    // settings of the moment saved, and the loop returns 0. With runs at
    // once, every one of them; --parallel leaves the file's value as it was.
    QFETCH(int, signal);
    QFETCH(int, atOnce);
    ParallelRunsForStart = atOnce;
    const auto reset = qScopeGuard([] { ParallelRunsForStart = -1; });
    QVERIFY(InstallFakeLame(Path(QStringLiteral("lame"))));
    const QString log = Path(QStringLiteral("log"));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(log));
    qputenv("FAKE_LAME_SLEEP_MS", "60000");
    qputenv("FAKE_LAME_PARTIAL", "ID3 and the first frames");
    QStringList wavs, mp3s;
    for (int i = 0; i < atOnce + 1; ++i) {
        wavs << Path(QStringLiteral("Stück %1.wav").arg(i + 1));
        QVERIFY(WriteWav(wavs.last(), 1));
        mp3s << Path(QStringLiteral("Stück %1.mp3").arg(i + 1));
    }
    // Each run writes a file of its own beside its MP3's name.
    const auto runFiles = [&] {
        return QDir(m_dir->path())
            .entryList({QStringLiteral(".ferlo-*.part")}, QDir::Files | QDir::Hidden);
    };
    const auto allWriting = [&] { return runFiles().size() >= atOnce; };

    int step = 0;
    bool consoleShown = false;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (step == 0 && MainForm && MainForm->isVisible() && MainForm->windowHandle() &&
            MainForm->windowHandle()->isExposed()) {
            MainForm->SID3->setChecked(false);
            MainForm->SFLPfreq->setText(QStringLiteral("16000"));
            step = DropFilesAt(MainForm, wavs) ? 1 : 9;
        } else if (step == 1 && allWriting()) {
            for (QWidget* w : QApplication::topLevelWidgets())
                consoleShown = consoleShown || (qobject_cast<TConsoleWindow*>(w) && w->isVisible());
            ::kill(::getpid(), signal);
            step = 2;
        } else if (clock.elapsed() > 30000 && MainForm) {
            MainForm->close(); // never hang: the checks below fail instead
        }
    });
    driver.start(20);
    const int status = RunProgram();
    driver.stop();

    QCOMPARE(step, 2);
    QCOMPARE(status, 0);
    QVERIFY(consoleShown);
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(!MainForm && !JobForm);
    const QList<TRun> runs = ReadLog(log);
    QCOMPARE(runs.size(), atOnce);
    for (const TRun& run : runs)
        QVERIFY(!run.Ended() && ProcessGone(run.pid));
    for (const QString& mp3 : mp3s)
        QVERIFY(!QFile::exists(mp3));
    QCOMPARE(runFiles(), QStringList());
    for (const QString& wav : wavs)
        QVERIFY(QFile::exists(wav));
    const QString ini = Path(QStringLiteral("Ferlo389.ini"));
    QCOMPARE(SectionsOf(ini), SavedSections);
    const QByteArray text = IniText(ini);
    const int last = text.indexOf("[*LastSettings]");
    QVERIFY(text.indexOf("FilterSettings.Lowpass.Freq=16000", last) > last);
    QVERIFY(text.contains("AddID3Tags=0"));
    QVERIFY(text.contains("ParallelRuns=1\r\n"));
}

void TestSession::fileDialogLeavesNoFile()
{
    // Qt's file dialog would keep its history in ~/.config/QtProject.conf.
    auto form = std::make_unique<TJobForm>();
    TJob job;
    job.InFile = Path(QStringLiteral("eins.wav"));
    job.OutFile = Path(QStringLiteral("eins.mp3"));
    job.DoIt = true;
    form->LoadJob(job, 1, 1);
    TModalScript dialogs; // cancels the file dialog
    form->BBrowseClick();
    QCOMPARE(dialogs.shown.size(), 1);
    form.reset(); // the dialog writes its history when it goes
    QCOMPARE(FilesUnder(QDir::homePath()), QStringList());
}

// A home of its own, before anything of Qt's can look for it.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    TFerloApplication app(argc, argv);
    TestSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_session.moc"
