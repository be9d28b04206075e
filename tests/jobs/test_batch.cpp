// Files dropped on the main window: the job list, the batch's course by the
// two ticks, the window hidden and shown again, and the report of failed
// runs; with the stand-in encoder and with the real one.
#include "console/ConsoleWindow.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "info/InfoForm.h"
#include "jobs/BatchRun.h"
#include "jobs/BatchWindow.h"
#include "jobs/FileDrop.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "jobs/OverwriteQuestion.h"
#include "tags/SourceTags.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/Id3Tag.h"
#include "tests/support/ModalScript.h"
#include "tests/support/NoQtSettingsFiles.h"
#include "tests/support/TypeText.h"
#include "tests/support/WavFile.h"
#include "ui/MainForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>
#ifdef Q_OS_WIN
#include "console/ConsoleHost.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QStringList InputsOf(const QList<TRun>& runs)
{
    QStringList inputs;
    for (const TRun& r : runs)
        inputs << r.args.value(r.args.size() - 2);
    return inputs;
}

// Drags the paths onto the window and drops them there, with the events the
// window system sends to a window that takes drops; false if the window
// refused them.
bool DropOn(QWidget* w, const QStringList& paths,
            Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    if (!w->isVisible() || !w->acceptDrops())
        return false;
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPoint pos(200, 160);
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

#ifdef Q_OS_WIN
// Whether an encoder that this program started is running now.
bool EncoderRuns()
{
    for (DWORD pid : ChildProcesses(::GetCurrentProcessId(), L"LAME.exe"))
        if (!ProcessGone(pid))
            return true;
    return false;
}
#endif

// A run goes on while its console is shown: Ferlo's own, or on Windows the
// system's console with the run's title while the encoder runs. Windows
// makes and takes away that console on its own time: a short run's console
// may still come up after the run has ended, the next batch already waiting.
bool RunGoesOn()
{
#ifdef Q_OS_WIN
    HWND w = ::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(ConsoleTitle.utf16()));
    return !ConsoleTitle.isEmpty() && w && ::IsWindowVisible(w) && EncoderRuns();
#else
    for (QWidget* c : QApplication::topLevelWidgets())
        if (qobject_cast<TConsoleWindow*>(c) && c->isVisible())
            return true;
    return false;
#endif
}

#ifdef Q_OS_WIN
// Types the text into the system's dialog of that title once it is up, as
// keys to the active window; "\r" is Enter, "\x1b" Escape.
void TypeInNativeDialog(const QString& title, const QString& text, int tries = 200)
{
    HWND w = ::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(title.utf16()));
    if (!w || !::IsWindowVisible(w)) {
        if (tries > 0)
            QTimer::singleShot(25, [=] { TypeInNativeDialog(title, text, tries - 1); });
        return;
    }
    ::SetForegroundWindow(w);
    std::vector<INPUT> keys;
    for (const QChar c : text) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        if (c == u'\r')
            in.ki.wVk = VK_RETURN;
        else if (c == u'\x1b')
            in.ki.wVk = VK_ESCAPE;
        else {
            in.ki.wScan = c.unicode();
            in.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        keys.push_back(in);
        in.ki.dwFlags |= KEYEVENTF_KEYUP;
        keys.push_back(in);
    }
    ::SendInput(UINT(keys.size()), keys.data(), sizeof(INPUT));
}
#endif

// Counts the main window's hide and show events, and looks at it while a
// run goes on.
class TWindowWatch : public QObject
{
public:
    explicit TWindowWatch(QWidget* w) : m_w(w)
    {
        w->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (RunGoesOn()) {
                ++samples;
                shownDuringRun = shownDuringRun || m_w->isVisible() || m_w->acceptDrops();
                if (duringRun)
                    duringRun();
            }
        });
        m_timer.start(5);
    }

    int hides = 0;
    int shows = 0;
    int samples = 0;
    bool shownDuringRun = false;
    std::function<void()> duringRun;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            ++hides;
        else if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }

private:
    QWidget* m_w;
    QTimer m_timer;
};

} // namespace

// What the batch's window showed, each time it changed, and whether a
// console then lay over it.
class TBatchWindowLog : public QObject
{
public:
    struct TShown
    {
        QString count, left, running, failed;
        int bar = 0;
        bool covered = false;
    };

    TBatchWindowLog() { qApp->installEventFilter(this); }

    QList<TShown> shown;
    QString title;
    QPointer<TBatchProgressWindow> window;
    std::function<void(TBatchProgressWindow*)> onChange;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<TBatchProgressWindow*>(o);
        if (e->type() != QEvent::Show || !w || w == window)
            return false;
        window = w;
        title = w->windowTitle();
        connect(w, &TBatchProgressWindow::changed, this, [this, w] {
            TShown now{w->CountText(), w->TimeLeft(), w->RunningText(), w->FailedText(),
                       w->BarValue()};
            for (QWidget* c : QApplication::topLevelWidgets())
                if (qobject_cast<TConsoleWindow*>(c) && c->isVisible())
                    now.covered = now.covered || c->frameGeometry().intersects(w->frameGeometry());
            shown << now;
            if (onChange)
                onChange(w);
        });
        return false;
    }
};

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropBuildsJobList();
    void dropsOnlyWhileShown();
    void noDialog();
    void allDialogsFirstCancelled();
    void alternatingCancelled();
    void coursesAtOnce_data();
    void coursesAtOnce();
    void jobSwitchedOff();
    void noEncoder();
    void folderOnly();
    void settingsPerBatch();
    void failedRunReported();
    void reportNamesRemovedFile();
    void dropOnAnyControl_data();
    void dropOnAnyControl();
    void unreadableNames();
    void windowBackAfterFailure();
    void nonAudioReported();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void overwriteQuestionText();
    void realEncoderWithTags();
    void realEncoderReadsOggVorbis();
    void realEncoderTagIsWhatTheDialogShows();
    void openDialogByKeys();
    void openDialogFolder_data();
    void openDialogFolder();
    void openDialogOpensWhereLastUsed();
    void f1OpensInfoWindow();
    void batchWindowFollowsRuns();
    void cancelAll_data();
    void cancelAll();

private:
    // Written as the shell and the drop give paths: with native separators.
    QString Path(const QString& name) const
    {
        return QDir::toNativeSeparators(m_dir->filePath(name));
    }
    QString LogPath() const { return Path(QStringLiteral("log")); }
    void ShowForms();
    // False when the stand-in encoder could not be set up: the caller's
    // QVERIFY stops the test there, before any use of the missing form.
    [[nodiscard]] bool UseFake();
    void UseLame();
    QStringList Wavs(const QStringList& names);
    // Drops the files and waits until the batch has shown the window again.
    void DropAndWait(const QStringList& paths, TWindowWatch& watch);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TJobForm> m_jobForm;
};

void TestBatch::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(LogPath()));
    InitJobs(0);
}

void TestBatch::cleanup()
{
    UnsetFakeLameEnv();
    JobForm = nullptr;
    MainForm = nullptr;
    m_jobForm.reset();
    m_form.reset();
    DoneEncoderCore();
    InitJobs(0);
    ParallelRuns = 1;
    CurrentSettings = {};
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

// The forms as the program makes them, the main window shown.
void TestBatch::ShowForms()
{
    m_form = std::make_unique<TMainForm>();
    MainForm = m_form.get();
    m_jobForm = std::make_unique<TJobForm>();
    JobForm = m_jobForm.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

bool TestBatch::UseFake()
{
    if (!InstallFakeLame(Path(EncoderFileName)))
        return false;
    qputenv("FAKE_LAME_SLEEP_MS", "60"); // long enough to look at the window
    InitEncoderCore();
    if (!EncoderFound)
        return false;
    ShowForms();
    return m_form != nullptr;
}

void TestBatch::UseLame()
{
    QVERIFY(InstallRealLame());
    InitEncoderCore(); // off Windows nothing in the current directory: lame on PATH
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    ShowForms();
}

QStringList TestBatch::Wavs(const QStringList& names)
{
    QStringList paths;
    for (const QString& n : names) {
        paths << Path(n);
        QFile f(paths.last());
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // Each starts as its format does, so that it is run.
        f.write(n.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive) ? QByteArray("fLaC")
                                                                        : WavStartOnly);
    }
    return paths;
}

void TestBatch::DropAndWait(const QStringList& paths, TWindowWatch& watch)
{
    const int hides = watch.hides;
    QVERIFY(DropOn(m_form.get(), paths));
    // Posted: nothing has run when the drop returns.
    QCOMPARE(watch.hides, hides);
    QVERIFY(m_form->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(watch.hides > hides && m_form->isVisible(), 20000);
    QVERIFY(m_form->acceptDrops());
}

void TestBatch::dropBuildsJobList()
{
    // Paths in the order given, kept whole, no other URLs, no folders.
    const QString deep = QString(100, u'a') + u'/' + QString(100, u'b') + u'/' + QString(100, u'c');
    QVERIFY(QDir().mkpath(Path(deep)));
    const QString longName = deep + QLatin1String("/lang.wav");
    QVERIFY(QDir().mkpath(Path(QStringLiteral("sub.wav"))));
    const QStringList paths = Wavs({"b.wav", longName, "a.OGG", "c.txt"});
    QVERIFY(!paths.isEmpty());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(paths[0]), QUrl(QStringLiteral("https://example.org/x.wav")),
                  QUrl::fromLocalFile(Path(QStringLiteral("sub.wav"))),
                  QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[2]),
                  QUrl::fromLocalFile(paths[3])});
    const QStringList local = LocalFilePaths(&mime);
    QCOMPARE(local, (QStringList{paths[0], Path(QStringLiteral("sub.wav")), paths[1], paths[2],
                                 paths[3]}));
    BuildJobList(local);
    QCOMPARE(Jobs.size(), size_t(3));
    QCOMPARE(JobCount, 3);
    QCOMPARE(Jobs[0].InFile, paths[0]);
    QCOMPARE(Jobs[1].InFile, paths[1]);
    QVERIFY(Jobs[1].InFile.size() > 300);
    QCOMPARE(Jobs[2].Format, uint8_t(FormatOgg));

    QMimeData none;
    none.setUrls({QUrl(QStringLiteral("https://example.org/x.wav"))});
    QVERIFY(LocalFilePaths(&none).isEmpty());
    QMimeData text;
    text.setText(paths[0]);
    QVERIFY(LocalFilePaths(&text).isEmpty());
}

void TestBatch::dropsOnlyWhileShown()
{
    QVERIFY(UseFake());
    QVERIFY(m_form->acceptDrops());
    m_form->hide();
    QVERIFY(!m_form->acceptDrops());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->acceptDrops());

    // Only local files are taken, and never as a move.
    const QStringList wav = Wavs({"a.wav"});
    QVERIFY(!DropOn(m_form.get(), {}));
    QVERIFY(!DropOn(m_form.get(), wav, Qt::MoveAction));
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(LogPath()));
}

void TestBatch::noDialog()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    TModalScript dialogs;
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav"});
    m_form->SID3->setChecked(false);
    // Long enough for the system's console on Windows to come up and be seen.
    qputenv("FAKE_LAME_SLEEP_MS", "300");
    DropAndWait(wavs, watch);

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(InputsOf(runs), wavs);
    QCOMPARE(watch.hides, 1);
    QVERIFY(watch.samples > 0);
    QVERIFY2(!watch.shownDuringRun, "the main window was shown or took drops during a run");
    QVERIFY(dialogs.shown.isEmpty()); // no dialog, and no report of failures
}

void TestBatch::allDialogsFirstCancelled()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(true);
    m_form->SImmed->setChecked(true);
    TModalScript dialogs(
        {[](QWidget*) { JobForm->BOK->click(); }, [](QWidget*) { JobForm->BCancel->click(); }});
    DropAndWait(Wavs({"eins.wav", "zwei.wav", "drei.wav"}), watch);

    QCOMPARE(dialogs.shown, (QStringList{"Job-Einstellungen (1/3)", "Job-Einstellungen (2/3)"}));
    QVERIFY(!QFile::exists(LogPath()));
}

void TestBatch::alternatingCancelled()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(true);
    m_form->SImmed->setChecked(false);
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav"});
    QList<TRun> runsAtDialog2;
    TModalScript dialogs({[](QWidget*) { JobForm->BOK->click(); },
                          [&](QWidget*) {
                              runsAtDialog2 = ReadLog(LogPath());
                              QVERIFY(!m_form->isVisible());
                              JobForm->BCancel->click();
                          }});
    DropAndWait(wavs, watch);

    QVERIFY2(dialogs.shown.size() == 2, qPrintable(dialogs.shown.join(QLatin1String(" | "))));
    QCOMPARE(runsAtDialog2.size(), 1);
    QVERIFY2(runsAtDialog2[0].Ended(), "job 1 was still running when dialog 2 opened");
    QCOMPARE(InputsOf(ReadLog(LogPath())), QStringList{wavs[0]});
}

void TestBatch::coursesAtOnce_data()
{
    QTest::addColumn<bool>("immediately"); // "sofort"
    QTest::addColumn<int>("cancelAt");     // the dialog cancelled, 0 for none
    QTest::newRow("sofort") << true << 0;
    QTest::newRow("sofort, last dialog cancelled") << true << 4;
    QTest::newRow("dialog by dialog") << false << 0;
    QTest::newRow("dialog by dialog, third cancelled") << false << 3;
}

// Two at once, chosen in the window's menu: with "sofort" every dialog
// first, then the runs two at a time; without, the next dialog while the
// earlier runs go on, and a cancel lets them end and starts no other. The
// window comes back once the last run has ended.
void TestBatch::coursesAtOnce()
{
    QFETCH(bool, immediately);
    QFETCH(int, cancelAt);
    if (ProcessorCores() < 2)
        QSKIP("the menu offers 2 at once from 2 cores on");
    QVERIFY(UseFake());
    QMenu* menu = m_form->findChild<QMenu*>(QStringLiteral("ParallelRunsMenu"));
    QVERIFY(menu);
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("2"))
            a->trigger();
    QCOMPARE(ParallelRuns, 2);

    qputenv("FAKE_LAME_SLEEP_MS", "1200");
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(true);
    m_form->SImmed->setChecked(immediately);
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav", "vier.wav"});
    std::vector<QList<TRun>> runsAtDialog;
    std::vector<TModalScript::Step> steps;
    for (int n = 1; n <= 4; ++n)
        steps.push_back([&, n](QWidget*) {
            // The runs started before this dialog have logged their start.
            QElapsedTimer t;
            t.start();
            while (!immediately && ReadLog(LogPath()).size() < n - 1 && t.elapsed() < 5000)
                QTest::qWait(5);
            runsAtDialog.push_back(ReadLog(LogPath()));
            (n == cancelAt ? JobForm->BCancel : JobForm->BOK)->click();
        });
    TModalScript dialogs(steps);
    DropAndWait(wavs, watch);

    const QList<TRun> runs = ReadLog(LogPath());
    for (const TRun& run : runs)
        QVERIFY(run.Ended());
    QVERIFY2(!watch.shownDuringRun, "the main window came back before the last run ended");
    if (immediately) {
        QCOMPARE(dialogs.shown.size(), cancelAt ? cancelAt : 4);
        QVERIFY(runsAtDialog.back().isEmpty()); // every dialog before the first run
        QCOMPARE(InputsOf(runs).size(), cancelAt ? 0 : 4);
        if (!cancelAt)
            QCOMPARE(MostAtOnce(runs), 2);
        return;
    }
    // Dialog 2 comes up while run 1 goes on; dialog 3 once one of two has ended.
    QCOMPARE(runsAtDialog[1].size(), 1);
    QVERIFY(!runsAtDialog[1][0].Ended());
    QCOMPARE(runsAtDialog[2].size(), 2);
    QVERIFY(runsAtDialog[2][0].Ended() || runsAtDialog[2][1].Ended());
    QCOMPARE(InputsOf(runs), cancelAt ? wavs.mid(0, 2) : wavs);
    QCOMPARE(MostAtOnce(runs), 2);
    QCOMPARE(dialogs.shown.size(), cancelAt ? cancelAt : 4);
}

void TestBatch::jobSwitchedOff()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(true);
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav"});
    for (bool immediate : {true, false}) {
        QFile::remove(LogPath());
        m_form->SImmed->setChecked(immediate);
        TModalScript dialogs({[](QWidget*) { JobForm->BOK->click(); },
                              [](QWidget*) {
                                  JobForm->JDoIt->setChecked(false);
                                  JobForm->BOK->click();
                              },
                              [](QWidget*) { JobForm->BOK->click(); }});
        DropAndWait(wavs, watch);
        QCOMPARE(dialogs.shown.size(), 3);
        QCOMPARE(InputsOf(ReadLog(LogPath())), (QStringList{wavs[0], wavs[2]}));
        QVERIFY(!Jobs[1].DoIt);
    }
}

void TestBatch::noEncoder()
{
    QVERIFY(UseFake());
    EncoderFound = false;
    TWindowWatch watch(m_form.get());
    TModalScript dialogs;
    m_form->SID3->setChecked(true);
    QVERIFY(DropOn(m_form.get(), Wavs({"eins.wav"})));
    bool after = false;
    QMetaObject::invokeMethod(
        qApp, [&] { after = true; }, Qt::QueuedConnection); // behind the posted batch
    QTRY_VERIFY(after);
    QCOMPARE(watch.hides, 0);
    QVERIFY(m_form->isVisible());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(!QFile::exists(LogPath()));
    QCOMPARE(Jobs.size(), size_t(1)); // the list was built all the same
}

void TestBatch::folderOnly()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    TModalScript dialogs;
    m_form->SID3->setChecked(true);
    QVERIFY(QDir().mkdir(Path(QStringLiteral("Ordner.wav"))));
    DropAndWait({Path(QStringLiteral("Ordner.wav"))}, watch);
    QCOMPARE(watch.hides, 1);
    QVERIFY(Jobs.empty());
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(!QFile::exists(LogPath()));
}

void TestBatch::settingsPerBatch()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav"});
    m_form->SID3->setChecked(false);
    QVERIFY(m_form->SOriginal->isChecked());
    DropAndWait({wavs[0]}, watch);

    // Changed between the drops: the second batch only. Changed during a
    // run: not for the rest of that batch.
    m_form->SOriginal->setChecked(false);
    watch.duringRun = [&] { m_form->SOriginal->setChecked(true); };
    qputenv("FAKE_LAME_SLEEP_MS", "300"); // the console seen, as in noDialog
    DropAndWait(wavs, watch);

    const QList<TRun> runs = ReadLog(LogPath());
    QCOMPARE(runs.size(), 3);
    QVERIFY(!runs[0].args.contains(QStringLiteral("-o")));
    QVERIFY(runs[1].args.contains(QStringLiteral("-o")));
    QVERIFY(runs[2].args.contains(QStringLiteral("-o")));
    QVERIFY(m_form->SOriginal->isChecked());
}

void TestBatch::failedRunReported()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav"});
    m_form->SID3->setChecked(false);
    qputenv("FAKE_LAME_FAIL_ON", "zwei");
    qputenv("FAKE_LAME_EXIT", "1");
    qputenv("FAKE_LAME_OUTPUT", "Encoding\nlame: unrecognized option --voice\n");

    QString text;
    bool windowShownUnderBox = false;
    TModalScript boxes({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Ferlo"));
        text = box->text();
        windowShownUnderBox = m_form->isVisible();
        box->close();
    }});
    DropAndWait(wavs, watch);
    QTRY_COMPARE(boxes.shown.size(), 1);

    QCOMPARE(InputsOf(ReadLog(LogPath())), wavs); // the batch went on
    QVERIFY(windowShownUnderBox);
#ifdef Q_OS_WIN
    // The output went to the encoder's own console: the exit code tells.
    const QString why = QStringLiteral("Der Encoder endete mit dem Fehlercode 1.");
#else
    const QString why = QStringLiteral("lame: unrecognized option --voice");
#endif
    QCOMPARE(text, QStringLiteral("Diese Datei wurde nicht codiert:\n\n") + wavs[1] +
                       QStringLiteral("\n    ") + why);
}

void TestBatch::reportNamesRemovedFile()
{
    const std::vector<TRunFailure> failures = {
        {QStringLiteral("/musik/eins.wav"), QStringLiteral("Abgebrochen: Ferlo wurde beendet."),
         true},
        {QStringLiteral("/musik/zwei.wav"), QStringLiteral("lame: kaputt"), false}};
    QCOMPARE(FailureReportText(failures),
             QStringLiteral("Diese 2 Dateien wurden nicht codiert:\n\n/musik/eins.wav\n"
                            "    Abgebrochen: Ferlo wurde beendet.\n"
                            "    Die unvollständige Ausgabedatei wurde entfernt.\n\n"
                            "/musik/zwei.wav\n    lame: kaputt"));
}

// What a control shows as its text, to see that a drop left it alone.
QString ShownText(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* s = qobject_cast<QSlider*>(w))
        return QString::number(s->value());
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->text();
    return QString();
}

void TestBatch::dropOnAnyControl_data()
{
    QTest::addColumn<QString>("control");
    for (const char* name : {"SFLPfreq", "SFHPwfreq", "SPreset", "SCBRRate", "SQuality", "SModeBox",
                             "SMCBR", "LPreset", "BAdd", "SID3"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestBatch::dropOnAnyControl()
{
    // Files dropped on a control are the window's drop; text dropped there
    // is nobody's.
    QFETCH(QString, control);
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(false);
    QWidget* target = m_form->findChild<QWidget*>(control);
    QVERIFY(target);
    const QString before = ShownText(target);

    QMimeData text;
    text.setText(QStringLiteral("500"));
    QVERIFY(!DropAt(target, &text));
    const QStringList wav = Wavs({"drei.wav"});
    QVERIFY(DropFilesAt(target, wav));
    QTRY_VERIFY_WITH_TIMEOUT(watch.hides > 0 && m_form->isVisible(), 20000);
    QCOMPARE(InputsOf(ReadLog(LogPath())), wav);
    QCOMPARE(ShownText(target), before);

    // Nor do the job dialog's edits and track number take a drop.
    m_jobForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_jobForm.get()));
    for (QWidget* w :
         {static_cast<QWidget*>(m_jobForm->JTitle), static_cast<QWidget*>(m_jobForm->JTrack),
          static_cast<QWidget*>(m_jobForm->JOut)}) {
        const QString was = ShownText(w);
        QVERIFY(!DropAt(w, &text));
        QVERIFY(!DropFilesAt(w, wav));
        QCOMPARE(ShownText(w), was);
    }
    m_jobForm->hide();
}

void TestBatch::unreadableNames()
{
    // A folder whose name is Latin-1 under a UTF-8 system: its files are
    // named in one box, the other files of the drop are encoded.
#ifdef Q_OS_WIN
    QSKIP("Windows file names are Unicode: every name has its path");
#else
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    m_form->SID3->setChecked(false);
    const QStringList good = Wavs({"eins.wav", "zwei.wav"});
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/Alt\xe4";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const char* const names[] = {"/lied.wav", "/stück.wav"};
    // QTemporaryDir cannot name them either.
    const auto removeFolder = qScopeGuard([&] {
        for (const char* name : names)
            ::unlink((folder + name).constData());
        ::rmdir(folder.constData());
    });
    QList<QUrl> urls{QUrl::fromLocalFile(good[0])};
    for (const char* name : names) {
        const QByteArray path = folder + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, WavStartOnly.constData(), size_t(WavStartOnly.size())),
                 ssize_t(WavStartOnly.size()));
        ::close(fd);
        urls << QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    }
    urls << QUrl::fromLocalFile(good[1]);
    QMimeData mime;
    mime.setUrls(urls);

    QString text;
    bool batchWaited = false;
    TModalScript boxes({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Ferlo"));
        text = box->text();
        batchWaited = !QFile::exists(LogPath()) && m_form->isVisible();
        box->close();
    }});
    QVERIFY(DropAt(m_form.get(), &mime));
    QTRY_VERIFY_WITH_TIMEOUT(watch.hides > 0 && m_form->isVisible(), 20000);
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(batchWaited);
    const QString shownFolder = QFile::decodeName(folder);
    QCOMPARE(text, QStringLiteral("Diese 2 Dateien können nicht gelesen werden: Ihre Dateinamen "
                                  "passen nicht zur Zeichenkodierung des Systems.\n\n") +
                       shownFolder + QStringLiteral("/lied.wav\n") + shownFolder +
                       QStringLiteral("/stück.wav"));
    QCOMPARE(InputsOf(ReadLog(LogPath())), good);
#endif
}

void TestBatch::windowBackAfterFailure()
{
    // However the batch ends, the window is shown again: here the step that
    // hides it fails half-way.
    QVERIFY(UseFake());
    bool shown = false;
    TBatchWindow window;
    window.ReadSettings = [] { return DefaultPreset.Settings; };
    window.Hide = [&] {
        m_form->hide();
        throw std::runtime_error("kaputt");
    };
    window.Show = [&] {
        m_form->show();
        shown = true;
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunJobs(window));
    QVERIFY(shown);
    QVERIFY(m_form->isVisible());

    // Many failures: the text lists the first ten, the details all.
    std::vector<TRunFailure> failures;
    for (int i = 0; i < 12; ++i)
        failures.push_back({QStringLiteral("/m/%1.wav").arg(i), QStringLiteral("Fehler")});
    const QString text = FailureReportText(failures);
    QVERIFY(text.startsWith(QStringLiteral("Diese 12 Dateien wurden nicht codiert:")));
    QVERIFY(text.contains(QStringLiteral("/m/9.wav\n    Fehler")));
    QVERIFY(!text.contains(QStringLiteral("/m/10.wav")));
    QVERIFY(text.endsWith(QStringLiteral("... und 2 weitere (siehe Details).")));
    QVERIFY(FailureReportText({}).isEmpty());
}

// Files that are no audio of their format are not run: the real encoder
// would make noise of them. They are reported; the others are encoded.
void TestBatch::nonAudioReported()
{
    UseLame();
    if (QTest::currentTestFailed())
        return;
    m_form->SID3->setChecked(false);
    const QString empty = Path(QStringLiteral("leer.wav"));
    const QString text = Path(QStringLiteral("text.wav"));
    const QString good = Path(QStringLiteral("gut.wav"));
    QVERIFY(QFile(empty).open(QIODevice::WriteOnly));
    QFile t(text);
    QVERIFY(t.open(QIODevice::WriteOnly) && t.write("Das ist kein Ton.\n") > 0);
    t.close();
    QVERIFY(WriteWav(good, 1));

    QString report;
    TModalScript boxes({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        report = box->text();
        box->close();
    }});
    TWindowWatch watch(m_form.get());
    DropAndWait({empty, text, good}, watch);
    QTRY_COMPARE(boxes.shown.size(), 1);

    const QString why = QStringLiteral("\n    keine gültige Audiodatei (Format Windows Wave)");
    QCOMPARE(report, QStringLiteral("Diese 2 Dateien wurden nicht codiert:\n\n") + empty + why +
                         QStringLiteral("\n\n") + text + why);
    QVERIFY(!QFile::exists(Path(QStringLiteral("leer.mp3"))));
    QVERIFY(!QFile::exists(Path(QStringLiteral("text.mp3"))));
    QFile mp3(Path(QStringLiteral("gut.mp3")));
    QVERIFY(mp3.open(QIODevice::ReadOnly));
    QVERIFY(mp3.size() > 4000);
}

enum class Course
{
    NoDialog,
    DialogsFirst,
    Alternating
};

void TestBatch::overwriteQuestion_data()
{
    QTest::addColumn<Course>("course");
    QTest::addColumn<TOverwriteAnswer>("answer");
    const struct
    {
        const char* name;
        Course course;
    } courses[] = {{"no dialog", Course::NoDialog},
                   {"dialogs first", Course::DialogsFirst},
                   {"dialog and run by turns", Course::Alternating}};
    const struct
    {
        const char* name;
        TOverwriteAnswer answer;
    } answers[] = {{"overwrite", TOverwriteAnswer::Overwrite},
                   {"skip", TOverwriteAnswer::Skip},
                   {"cancel", TOverwriteAnswer::Cancel}};
    for (const auto& c : courses)
        for (const auto& a : answers)
            QTest::addRow("%s, %s", c.name, a.name) << c.course << a.answer;
}

// Outputs that are there already: one question before the first run (in the
// dialogs' turns, when the job's dialog is confirmed), and its answer holds.
void TestBatch::overwriteQuestion()
{
    QFETCH(Course, course);
    QFETCH(TOverwriteAnswer, answer);
    QVERIFY(UseFake());
    qputenv("FAKE_LAME_PARTIAL", "neu"); // what a run writes to its output
    const QStringList wavs = Wavs({"eins.wav", "zwei.wav", "drei.wav"});
    const QStringList mine = {Path(QStringLiteral("eins.mp3")), Path(QStringLiteral("drei.mp3"))};
    for (const QString& mp3 : mine) {
        QFile f(mp3);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("WICHTIG") == 7);
    }
    m_form->SID3->setChecked(course != Course::NoDialog);
    m_form->SImmed->setChecked(course == Course::DialogsFirst);

    QStringList questions;
    const auto ok = [](QWidget*) { JobForm->BOK->click(); };
    const auto reply = [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        questions << box->text();
        const char* button = answer == TOverwriteAnswer::Overwrite ? "BOverwrite"
                             : answer == TOverwriteAnswer::Skip    ? "BSkip"
                                                                   : "BCancel";
        auto* b = box->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(b);
        b->click();
    };
    std::vector<TModalScript::Step> steps;
    switch (course) {
    case Course::NoDialog:
        steps = {reply};
        break;
    case Course::DialogsFirst:
        steps = {ok, ok, ok, reply};
        break;
    case Course::Alternating:
        steps = {ok, reply, ok, ok, reply};
        break;
    }
    TModalScript dialogs(steps);
    TWindowWatch watch(m_form.get());
    DropAndWait(wavs, watch);

    const QString both = QStringLiteral("Diese 2 Ausgabedateien gibt es schon:\n\n") + mine[0] +
                         u'\n' + mine[1] + QStringLiteral("\n\nSollen sie überschrieben werden?");
    const auto one = [](const QString& name) {
        return QStringLiteral("Diese Ausgabedatei gibt es schon:\n\n") + name +
               QStringLiteral("\n\nSoll sie überschrieben werden?");
    };
    if (course != Course::Alternating)
        QCOMPARE(questions, QStringList{both});
    else if (answer == TOverwriteAnswer::Cancel)
        QCOMPARE(questions, QStringList{one(mine[0])}); // the batch ends there
    else
        QCOMPARE(questions, (QStringList{one(mine[0]), one(mine[1])}));
    QCOMPARE(dialogs.shown.size(),
             questions.size() +
                 (course == Course::NoDialog                                            ? 0
                  : answer == TOverwriteAnswer::Cancel && course == Course::Alternating ? 1
                                                                                        : 3));

    const QStringList ran = InputsOf(ReadLog(LogPath()));
    const QByteArray kept = answer == TOverwriteAnswer::Overwrite ? "neu" : "WICHTIG";
    switch (answer) {
    case TOverwriteAnswer::Overwrite:
        QCOMPARE(ran, wavs);
        break;
    case TOverwriteAnswer::Skip:
        QCOMPARE(ran, QStringList{wavs[1]});
        break;
    case TOverwriteAnswer::Cancel:
        QVERIFY(ran.isEmpty());
        break;
    }
    for (const QString& mp3 : mine) {
        QFile f(mp3);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    }
    QVERIFY(m_form->isVisible());
}

void TestBatch::overwriteQuestionText()
{
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("/m/%1.mp3").arg(i);
    const QString text = OverwriteQuestionText(names);
    QVERIFY(
        text.startsWith(QStringLiteral("Diese 12 Ausgabedateien gibt es schon:\n\n/m/1.mp3\n")));
    QVERIFY(text.contains(QStringLiteral("\n/m/10.mp3\nund 2 weitere\n\n")));
    QVERIFY(!text.contains(QStringLiteral("/m/11.mp3")));
}

void TestBatch::realEncoderWithTags()
{
    UseLame();
    if (QTest::currentTestFailed())
        return;
    m_form->SID3->setChecked(true);
    m_form->SImmed->setChecked(true);

    const QStringList wavs = {Path(QStringLiteral("Mein Stück.wav")),
                              Path(QStringLiteral("Zwei.wav"))};
    for (const QString& wav : wavs)
        QVERIFY(WriteWav(wav, 1));

    TModalScript dialogs({[&](QWidget*) {
                              TJobForm* f = JobForm;
                              TypeText(f->JTitle, QStringLiteral("Über Äpfel"));
                              TypeText(f->JArtist, QStringLiteral("Die Ärzte"));
                              TypeText(f->JYear, QStringLiteral("1998"));
                              f->JGenre->setCurrentIndex(
                                  f->JGenre->findText(QStringLiteral("Punk Rock")));
                              TypeText(f->JComment, QStringLiteral("schön laut"));
                              QTest::mouseClick(f->JUseTrack, Qt::LeftButton);
                              f->JTrack->selectAll();
                              TypeText(f->JTrack, QStringLiteral("5"));
                              QTest::mouseClick(f->JAutoAdvance, Qt::LeftButton);
                              QTest::mouseClick(f->JAlbumMode, Qt::LeftButton);
                              QTest::mouseClick(f->BOK, Qt::LeftButton);
                          },
                          [&](QWidget*) {
                              TJobForm* f = JobForm;
                              QCOMPARE(f->JTrack->text(), QStringLiteral("6"));
                              TypeText(f->JTitle, QStringLiteral("Zweites Lied"));
                              QTest::mouseClick(f->BOK, Qt::LeftButton);
                          }});
    TWindowWatch watch(m_form.get());
    DropAndWait(wavs, watch);
    QCOMPARE(dialogs.shown.size(), 2);

    const struct
    {
        const char* file;
        QString title;
        int track;
    } expected[] = {{"Mein Stück.mp3", QStringLiteral("Über Äpfel"), 5},
                    {"Zwei.mp3", QStringLiteral("Zweites Lied"), 6}};
    for (const auto& e : expected) {
        QFile f(Path(QString::fromUtf8(e.file)));
        QVERIFY2(f.open(QIODevice::ReadOnly), e.file);
        const QByteArray tag = f.readAll().right(128);
        QCOMPARE(tag.left(3), QByteArray("TAG"));
        QCOMPARE(Id3Field(tag, 3, 30), e.title.toLatin1());
        QCOMPARE(Id3Field(tag, 33, 30), QStringLiteral("Die Ärzte").toLatin1());
        QCOMPARE(Id3Field(tag, 63, 30), QByteArray());
        QCOMPARE(tag.mid(93, 4), QByteArray("1998"));
        QCOMPARE(Id3Field(tag, 97, 28), QStringLiteral("schön laut").toLatin1());
        QCOMPARE(tag.at(125), '\0');
        QCOMPARE(int(uchar(tag.at(126))), e.track);
        QCOMPARE(int(uchar(tag.at(127))), 121);
    }
}

// Ctrl+O, the files picked in the dialog with keys: they are taken as a drop
// of them, in their order.
void TestBatch::openDialogByKeys()
{
    QVERIFY(UseFake());
    const QStringList files = Wavs({QStringLiteral("Lied ä 1.wav"), "b.WAV", "c.txt"});
    QStringList filters;
    QString title;
    bool several = false;
    QStringList picked;
    TModalScript dialogs({[&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) {
            w->close();
            return;
        }
        auto never = qScopeGuard([d] { // should the keys not close it
            if (d->isVisible())
                d->reject();
        });
        filters = d->nameFilters();
        title = d->windowTitle();
        several = d->fileMode() == QFileDialog::ExistingFiles;
        d->setDirectory(QDir::currentPath()); // where the user goes to the files
        // The audio filter shows the two audio files, in any case, not c.txt;
        // Ctrl+A picks both and Enter takes them.
        auto* list = d->findChild<QAbstractItemView*>(QStringLiteral("listView"));
#ifdef Q_OS_WIN
        if (!list) { // the system's own dialog: the two names typed, and Enter
            never.dismiss();
            picked = QStringList{files[0], files[1]};
            // It opens in the music folder: the files' folder first.
            TypeInNativeDialog(title, QDir::toNativeSeparators(QDir::currentPath()) +
                                          u"\r\"Lied ä 1.wav\" \"b.WAV\"\r"_qs);
            return;
        }
#endif
        QVERIFY(list);
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        for (const QString& file : d->selectedFiles())
            picked << QDir::toNativeSeparators(file); // as the window takes them
        QTest::keyClick(d, Qt::Key_Return);
    }});
    TWindowWatch watch(m_form.get());
    m_form->activateWindow(); // the keys are the active window's
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::keyClick(m_form->focusWidget() ? m_form->focusWidget() : m_form.get(), Qt::Key_O,
                    Qt::ControlModifier);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(title, QStringLiteral("Audiodateien codieren"));
    QVERIFY(several);
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith(QLatin1String("Audiodateien (*.wav *.mp1 *.mp2 *.mp3 *.ogg")));
    QVERIFY(filters[0].contains(QLatin1String(" *.flac ")));
    QCOMPARE(filters[1], QStringLiteral("Alle Dateien (*)"));
    QTRY_VERIFY_WITH_TIMEOUT(watch.hides == 1 && m_form->isVisible(), 20000);
    QCOMPARE(picked.size(), 2);
    QVERIFY(picked.contains(files[0]) && picked.contains(files[1]));
    QCOMPARE(InputsOf(ReadLog(LogPath())), picked);

    // Cancelled: no batch.
    TModalScript cancel;
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::keyClick(m_form.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(cancel.shown.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(watch.hides, 1);
}

void TestBatch::openDialogFolder_data()
{
    QTest::addColumn<bool>("music");     // the home folder holds the music folder
    QTest::addColumn<QString>("last");   // the folder last used, relative to home
    QTest::addColumn<QString>("opened"); // where the dialog opens, relative to home
    QTest::newRow("first use, music folder") << true << QString() << "Music";
    QTest::newRow("first use, no music folder") << false << QString() << "";
    QTest::newRow("last used") << true << "Alben"
                               << "Alben";
    QTest::newRow("last used, gone since") << true << "weg"
                                           << "Music";
}

void TestBatch::openDialogFolder()
{
#ifdef Q_OS_WIN
    QSKIP("the music folder is the system's own there (see openDialogOpensWhereLastUsed)");
#else
    QFETCH(bool, music);
    QFETCH(QString, last);
    QFETCH(QString, opened);
    const QString home = Path(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Alben")));
    if (music)
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Music")));
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME"); // no user-dirs.dirs: the music folder is ~/Music
    const QString expected = opened.isEmpty() ? home : home + u'/' + opened;
    QCOMPARE(OpenDialogFolder(last.isEmpty() ? QString() : home + u'/' + last), expected);
#endif
}

// Ctrl+O opens in the user's music folder (or home), not in the working
// folder (on Windows the program's own), and next time where it was used.
void TestBatch::openDialogOpensWhereLastUsed()
{
    QVERIFY(UseFake());
    const QString sub = Path(QStringLiteral("Alben"));
    QVERIFY(QDir().mkdir(sub));
    {
        QFile f(sub + QStringLiteral("/a.wav"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(WavStartOnly) == WavStartOnly.size());
    }
    QStringList folders;
    const auto lookAndPick = [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) {
            w->close();
            return;
        }
        folders << QDir(d->directory()).absolutePath();
#ifdef Q_OS_WIN
        if (!d->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
            // The system's own dialog: the file's whole name typed.
            TypeInNativeDialog(d->windowTitle(),
                               folders.size() > 1
                                   ? QStringLiteral("\x1b")
                                   : QDir::toNativeSeparators(sub) + QStringLiteral("\\a.wav\r"));
            return;
        }
#endif
        if (folders.size() > 1) {
            d->reject();
            return;
        }
        // The user goes to the album's folder and takes its file there.
        d->setDirectory(sub);
        d->selectFile(QStringLiteral("a.wav"));
        static_cast<QDialog*>(d)->accept();
    };
    TModalScript dialogs({lookAndPick, lookAndPick});
    TWindowWatch watch(m_form.get());
    // The keys for the system's dialog go to the active window.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->OpenFiles();
    QTRY_VERIFY_WITH_TIMEOUT(watch.hides == 1 && m_form->isVisible(), 20000);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->OpenFiles();
    QCOMPARE(dialogs.shown.size(), 2);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString first = QFileInfo(music).isDir() ? music : QDir::homePath();
    QCOMPARE(folders, QStringList({QDir(first).absolutePath(), QDir(sub).absolutePath()}));
    QVERIFY(folders[0] != QDir::currentPath());
}

void TestBatch::f1OpensInfoWindow()
{
    QVERIFY(UseFake());
    // Made with the other forms, and not made yet: the program makes it
    // once the start is over, and F1 before then makes it at once.
    for (const bool madeAtStart : {true, false}) {
        InfoForm = madeAtStart ? new TInfoForm : nullptr;
        auto forget = qScopeGuard([] {
            delete InfoForm;
            InfoForm = nullptr;
        });
        TModalScript dialogs;
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(m_form.get(), Qt::Key_F1);
        QCOMPARE(dialogs.shown, QStringList{QStringLiteral("InfoForm")});
    }
}

// An Ogg Vorbis file, as sox makes one (under Wine: the build), dropped on
// the window: the real encoder makes an MP3 of it.
void TestBatch::realEncoderReadsOggVorbis()
{
    const QString ogg = Path(QStringLiteral("Klang.ogg"));
#ifdef Q_OS_WIN
    QVERIFY(QFile::copy(QStringLiteral(FORMAT_FIXTURES "/Ton.ogg"), ogg));
#else
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {"-n", "-r", "44100", "-c", "2", ogg, "synth", "1", "sine", "440"});
    QVERIFY2(sox.waitForFinished(20000) && sox.exitCode() == 0,
             "sox failed or is missing (scripts/install-deps installs it)");
#endif
    UseLame();
    if (QTest::currentTestFailed())
        return;
    m_form->SID3->setChecked(false);
    TModalScript failureReport; // closes one, should it come
    TWindowWatch watch(m_form.get());
    DropAndWait({ogg}, watch);
    QCOMPARE(failureReport.shown, QStringList());
    QCOMPARE(Jobs.size(), 1);
    QCOMPARE(Jobs[0].Format, uint8_t(FormatOgg));

    QFile f(Path(QStringLiteral("Klang.mp3")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray mp3 = f.readAll();
    QVERIFY2(mp3.size() > 4000, QByteArray::number(mp3.size()));
    // An MPEG-1 layer III frame header: sync, version, layer.
    QCOMPARE(int(uchar(mp3[0])), 0xFF);
    QCOMPARE(int(uchar(mp3[1])) & 0xFE, 0xFA);
}

// Text ID3v1 cannot hold, typed and pasted into the dialog: what the
// dialog shows when confirmed is what the encoder's ID3v2 tag holds.
void TestBatch::realEncoderTagIsWhatTheDialogShows()
{
    UseLame();
    if (QTest::currentTestFailed())
        return;
    m_form->SID3->setChecked(true);
    m_form->SImmed->setChecked(true);
    const QString wav = Path(QStringLiteral("Lied.wav"));
    QVERIFY(WriteWav(wav, 1));

    QStringList shown; // title, artist, album, comment
    TModalScript dialogs({[&](QWidget*) {
        TJobForm* f = JobForm;
        TypeText(f->JTitle, u"€uro Łódź 日本 – „x“"_qs);
        QApplication::clipboard()->setText(u"„Zitat“ – Die Ärzte 😀"_qs);
        f->JArtist->paste();
        TypeText(f->JAlbum, u"Œuvre ½"_qs);
        QTest::mouseClick(f->JUseTrack, Qt::LeftButton);
        TypeText(f->JComment, u"123456789012345678901234567€"_qs);
        shown = QStringList{f->JTitle->text(), f->JArtist->text(), f->JAlbum->text(),
                            f->JComment->text()};
        QTest::mouseClick(f->BOK, Qt::LeftButton);
    }});
    TWindowWatch watch(m_form.get());
    DropAndWait({wav}, watch);
    QCOMPARE(dialogs.shown.size(), 1);

    // The ID3v2 tag holds what the dialog showed, whole; the ID3v1 tag what fits.
    const QString mp3 = Path(QStringLiteral("Lied.mp3"));
    const TSourceTags tags = ReadSourceTags(mp3, FormatMP3);
    QVERIFY(tags.Id3v2);
    QCOMPARE(tags.Title, u"€uro Łódź 日本 – „x“"_qs);
    QCOMPARE(QStringList({tags.Title, tags.Artist, tags.Album, tags.Comment}), shown);
    QCOMPARE(tags.Track, 1);
    QFile f(mp3);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray tag = f.readAll().right(128);
    QCOMPARE(tag.left(3), QByteArray("TAG"));
    QCOMPARE(int(uchar(tag[126])), 1); // ID3v1.1's track
}

// A batch of several files: the count, a bar by the sources' lengths (1, 1,
// 1 and 3 s, the stand-in taking the same time for each), the time left
// once a few have ended, the file running and the failure, beside the
// consoles.
void TestBatch::batchWindowFollowsRuns()
{
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    QStringList wavs;
    for (int i = 1; i <= 4; ++i) {
        wavs << Path(QStringLiteral("Lied %1.wav").arg(i));
        QVERIFY(WriteWav(wavs.last(), i == 4 ? 3 : 1));
    }
    m_form->SID3->setChecked(false);
    // Long enough for an estimate after the third (its few seconds gone).
    qputenv("FAKE_LAME_SLEEP_MS", "1100");
    qputenv("FAKE_LAME_FAIL_ON", "Lied 2");
    qputenv("FAKE_LAME_EXIT", "1");
    // The lengths are read beside the runs; the runs wait for them, so that
    // the bar's steps below are the weighted ones.
    const QString lengthsRead = Path(QStringLiteral("lengths read"));
    qputenv("FAKE_LAME_HOLD_UNTIL", QFile::encodeName(lengthsRead));
    TBatchWindowLog log;
    log.onChange = [&](TBatchProgressWindow* w) {
        if (w->LengthsRead() && !QFile::exists(lengthsRead))
            QFile(lengthsRead).open(QIODevice::WriteOnly);
    };
    TModalScript report({[](QWidget* w) { w->close(); }});
    DropAndWait(wavs, watch);
    QTRY_COMPARE(report.shown.size(), 1);

    QCOMPARE(log.title, QStringLiteral("Ferlo - 4 Dateien"));
    QVERIFY(log.window && !log.window->isVisible()); // gone with the batch
    QVERIFY(!log.shown.isEmpty());
    QCOMPARE(log.shown.first().count, QStringLiteral("0 von 4 Dateien"));
    QCOMPARE(log.shown.first().bar, 0);
    const int bars[] = {0, 167, 333, 500, 1000}; // of 6 s in all
    for (int done = 1; done <= 4; ++done) {
        const QString count = QStringLiteral("%1 von 4 Dateien").arg(done);
        const auto at = std::find_if(log.shown.begin(), log.shown.end(),
                                     [&](const auto& s) { return s.count == count; });
        QVERIFY2(at != log.shown.end(), qPrintable(count));
        // The next run may have begun while the last one's file was put
        // under its name: a little of it may be on the bar already.
        QVERIFY2(at->bar >= bars[done] && at->bar <= bars[done] + 5,
                 qPrintable(QString::number(at->bar)));
        QCOMPARE(at->failed,
                 done < 2 ? QString() : QStringLiteral("Nicht codiert: 1 (Lied 2.wav)"));
        // The time left: none while fewer than two have ended.
        if (done < 2)
            QVERIFY2(at->left.isEmpty(), qPrintable(at->left));
    }
    for (int i = 1; i <= 4; ++i)
        QVERIFY(std::any_of(log.shown.begin(), log.shown.end(), [&](const auto& s) {
            return s.running == QStringLiteral("Lied %1.wav").arg(i);
        }));
    QVERIFY(std::any_of(log.shown.begin(), log.shown.end(), [](const auto& s) {
        return s.count == QStringLiteral("3 von 4 Dateien") &&
               s.left.startsWith(QStringLiteral("noch etwa "));
    }));
    QVERIFY(
        std::none_of(log.shown.begin(), log.shown.end(), [](const auto& s) { return s.covered; }));
}

void TestBatch::cancelAll_data()
{
    QTest::addColumn<bool>("closeBox"); // the window's close box, else the button
    QTest::newRow("Alle abbrechen") << false;
    QTest::newRow("close box") << true;
}

// Asked first; then the runs stop as a closed console stops its own, their
// cut-off outputs go, nothing more starts, and the report names them all.
void TestBatch::cancelAll()
{
    QFETCH(bool, closeBox);
    QVERIFY(UseFake());
    TWindowWatch watch(m_form.get());
    const QStringList wavs = Wavs({"a.wav", "b.wav", "c.wav", "d.wav"});
    m_form->SID3->setChecked(false);
    ParallelRuns = 2;
    qputenv("FAKE_LAME_SLEEP_MS", "60000");
    qputenv("FAKE_LAME_PARTIAL", "neu");
    TBatchWindowLog log;
    bool asked = false;
    // Pressed once both runs have said they run: a run stopped before its
    // encoder wrote its log would not show as begun.
    std::function<void(TBatchProgressWindow*)> press = [&](TBatchProgressWindow* w) {
        if (InputsOf(ReadLog(LogPath())).size() < 2) {
            QTimer::singleShot(10, w, [&press, w] { press(w); });
            return;
        }
        if (closeBox)
            w->close();
        else
            w->findChild<QPushButton*>()->click();
    };
    log.onChange = [&](TBatchProgressWindow* w) {
        if (asked || !w->RunningText().contains(u'\n'))
            return;
        asked = true;
        QTimer::singleShot(0, w, [&press, w] { press(w); });
    };
    QString question, report;
    TModalScript boxes({[&](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            QVERIFY(box);
                            question = box->text();
                            QCOMPARE(box->icon(), QMessageBox::Question);
                            box->button(QMessageBox::Yes)->click();
                        },
                        [&](QWidget* w) {
                            auto* box = qobject_cast<QMessageBox*>(w);
                            QVERIFY(box);
                            report = box->text();
                            box->close();
                        }});
    DropAndWait(wavs, watch);
    QTRY_COMPARE(boxes.shown.size(), 2);

    QVERIFY(asked);
    QVERIFY(question.startsWith(QStringLiteral("Alle Läufe abbrechen?")));
    QStringList ran = InputsOf(ReadLog(LogPath())); // at once: in either order
    ran.sort();
    QCOMPARE(ran, wavs.mid(0, 2));
    for (const QString& wav : wavs)
        QVERIFY(!QFile::exists(QString(wav).replace(QLatin1String(".wav"), QLatin1String(".mp3"))));
    const QString stopped = QStringLiteral("\n    Abgebrochen: Alle Läufe wurden abgebrochen.\n"
                                           "    Die unvollständige Ausgabedatei wurde entfernt.");
    const QString notBegun = QStringLiteral("\n    Nicht begonnen: Alle Läufe wurden abgebrochen.");
    QCOMPARE(report, QStringLiteral("Diese 4 Dateien wurden nicht codiert:\n\n") + wavs[0] +
                         stopped + QStringLiteral("\n\n") + wavs[1] + stopped +
                         QStringLiteral("\n\n") + wavs[2] + notBegun + QStringLiteral("\n\n") +
                         wavs[3] + notBegun);
    QCOMPARE(log.shown.last().count, QStringLiteral("4 von 4 Dateien"));
    QVERIFY(log.window && !log.window->isVisible()); // gone with the batch
}

Q_COREAPP_STARTUP_FUNCTION(KeepQtSettingsOutOfFiles)
QTEST_MAIN(TestBatch)
#include "test_batch.moc"
