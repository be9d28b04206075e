// Ferlo on a Wayland compositor (a headless weston, scripts/with-weston):
// maximize requests, the main window during a batch, dialogs placed by the
// compositor over the main window.
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"
#include "tests/support/WavFile.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// Counts the destruction of a window's surface: a Wayland toplevel that
// goes loses its place.
class TSurfaceWatch : public QObject
{
public:
    explicit TSurfaceWatch(QWindow* w) { w->installEventFilter(this); }
    int destroyed = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            ++destroyed;
        return false;
    }
};

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void maximizeLeavesWindowAsItIs_data();
    void maximizeLeavesWindowAsItIs();
    void mainWindowKeepsItsSurfaceDuringBatch();
    void dialogsTransientForMainWindow();
    void dialogsLiveDuringBatch_data();
    void dialogsLiveDuringBatch();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
};

void TestWayland::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             qPrintable(QGuiApplication::platformName()));
}

void TestWayland::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(InstallFakeLame(m_dir->filePath(QStringLiteral("lame"))));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(m_dir->filePath(QStringLiteral("log"))));
    SetUpUnits();
    QVERIFY(EncoderFound);
    CreateForms();
}

void TestWayland::cleanup()
{
    DestroyForms();
    ReleaseUnits();
    UnsetFakeLameEnv();
    QDir::setCurrent(m_oldCurrent);
    m_dir.reset();
}

void TestWayland::maximizeLeavesWindowAsItIs_data()
{
    QTest::addColumn<QString>("window");
    for (const char* w : {"MainForm", "JobForm", "InfoForm", "console", "message box"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestWayland::maximizeLeavesWindowAsItIs()
{
    // What the title bar's maximize button does: the window asks the
    // compositor to be maximized, which answers with the whole screen. A
    // window that keeps its fixed size then loses its connection, and the
    // program with it.
    QFETCH(QString, window);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    std::unique_ptr<QWidget> own;
    QWidget* w = nullptr;
    if (window == QLatin1String("MainForm"))
        w = MainForm;
    else if (window == QLatin1String("JobForm"))
        w = JobForm;
    else if (window == QLatin1String("InfoForm"))
        w = InfoForm;
    else if (window == QLatin1String("console"))
        w = (own = std::make_unique<TConsoleWindow>(QStringLiteral("Ferlo - Codiere x.wav ...")))
                .get();
    else {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ferlo"),
                                    QStringLiteral("Text"), QMessageBox::Ok, MainForm);
        own.reset(box);
        w = box;
    }
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(200);
    const QSize size = w->size();

    w->windowHandle()->setWindowStates(w->windowHandle()->windowStates() | Qt::WindowMaximized);
    // Every repaint commits the window's size to the compositor.
    for (int i = 0; i < 25; ++i) {
        w->update();
        QTest::qWait(40);
    }
    QTRY_VERIFY(!(w->windowState() & Qt::WindowMaximized));
    QTRY_COMPARE(w->size(), size);
    QVERIFY(w->isVisible());
    w->hide();
}

void TestWayland::mainWindowKeepsItsSurfaceDuringBatch()
{
    // Hiding would destroy the toplevel, and the compositor would place it
    // anew: the main window stays mapped, disabled and without drops.
    qputenv("FAKE_LAME_SLEEP_MS", "300");
    MainForm->SID3->setChecked(false);
    const auto awake = qScopeGuard([] { qunsetenv("FAKE_LAME_SLEEP_MS"); });
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    TSurfaceWatch surface(MainForm->windowHandle());
    const QString wav = m_dir->filePath(QStringLiteral("eins.wav"));
    QFile f(wav);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(WavStartOnly) == WavStartOnly.size());
    f.close();

    bool sawRun = false;
    bool inert = true;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget* c : QApplication::topLevelWidgets())
            if (qobject_cast<TConsoleWindow*>(c) && c->isVisible()) {
                sawRun = true;
                inert = inert && MainForm->isVisible() && !MainForm->SPreset->isEnabled() &&
                        !MainForm->BInfo->isEnabled() && !MainForm->acceptDrops();
            }
    });
    look.start(5);
    QVERIFY(DropFilesAt(MainForm, {wav}));
    QTRY_VERIFY_WITH_TIMEOUT(sawRun &&
                                 ReadLog(m_dir->filePath(QStringLiteral("log"))).size() == 1 &&
                                 MainForm->SPreset->isEnabled(),
                             20000);
    QVERIFY(inert);
    QCOMPARE(surface.destroyed, 0);
    QVERIFY(MainForm->acceptDrops());
}

void TestWayland::dialogsTransientForMainWindow()
{
    // Only a transient window is placed over its parent by the compositor.
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QWindow* main = MainForm->windowHandle();
    for (QWidget* dialog : {static_cast<QWidget*>(JobForm), static_cast<QWidget*>(InfoForm)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowHandle()->transientParent(), main);
        dialog->hide();
    }
    QWindow* boxParent = nullptr;
    const auto lookAtBox = [&](QWidget* box) {
        boxParent = box->windowHandle()->transientParent();
        box->close();
    };
    TModalScript boxes({lookAtBox, lookAtBox});
    ShowMessage(MainForm, QStringLiteral("Frage"));
    QCOMPARE(boxParent, main);
    boxParent = nullptr;
    TFerloApplication::ShowError(QStringLiteral("Unable to write to Ferlo389.ini"));
    QCOMPARE(boxParent, main);
}

void TestWayland::dialogsLiveDuringBatch_data()
{
    QTest::addColumn<QString>("route"); // how the files come: names, drop, Ctrl+O
    QTest::addColumn<bool>("first");    // "sofort": every dialog before the first run
    QTest::addColumn<int>("runs");      // runs at once
    QTest::addColumn<bool>("existing"); // an output there already: the question too
    QTest::newRow("names, sofort") << "names" << true << 1 << false;
    QTest::newRow("names, dialog and run in turn") << "names" << false << 1 << false;
    QTest::newRow("names, runs at once") << "names" << false << 2 << false;
    QTest::newRow("names, sofort, runs at once") << "names" << true << 2 << false;
    QTest::newRow("names, overwrite question") << "names" << true << 1 << true;
    QTest::newRow("names, in turn, overwrite question") << "names" << false << 1 << true;
    QTest::newRow("drop, in turn") << "drop" << false << 1 << true;
    QTest::newRow("Ctrl+O, sofort") << "open" << true << 1 << true;
}

void TestWayland::dialogsLiveDuringBatch()
{
    // The main window stays mapped during a batch: the job dialog and the
    // boxes over it must still take the user's clicks, and the batch end.
    QFETCH(QString, route);
    QFETCH(bool, first);
    QFETCH(int, runs);
    QFETCH(bool, existing);
    const int oldRuns = ParallelRuns;
    ParallelRuns = runs;
    const auto restore = qScopeGuard([oldRuns] { ParallelRuns = oldRuns; });
    MainForm->SID3->setChecked(true);
    MainForm->SImmed->setChecked(first);
    QStringList wavs;
    for (const char* name : {"w01.wav", "w02.wav"}) {
        wavs << m_dir->filePath(QLatin1String(name));
        QFile f(wavs.back());
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(WavStartOnly) == WavStartOnly.size());
    }
    if (existing) {
        QFile out(m_dir->filePath(QStringLiteral("w02.mp3")));
        QVERIFY(out.open(QIODevice::WriteOnly));
    }

    // Each window is clicked as the user would; one that does not take the
    // click is closed, so that the batch ends all the same, and counted.
    QStringList dead;
    const auto click = [&](QWidget* window, QAbstractButton* button) {
        if (!QTest::qWaitForWindowExposed(window))
            dead << window->windowTitle() + QStringLiteral(" (not shown)");
        else if (!window->isEnabled() || !button->isEnabled())
            dead << window->windowTitle() + QStringLiteral(" (disabled)");
        else
            QTest::mouseClick(button, Qt::LeftButton);
        if (window->isVisible()) {
            if (auto* d = qobject_cast<QDialog*>(window))
                d->reject();
            else
                window->close();
        }
    };
    const auto next = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (auto* overwrite = box->findChild<QPushButton*>(QStringLiteral("BOverwrite"))) {
                click(box, overwrite);
                return;
            }
            dead << box->text() + QStringLiteral(" (unexpected)");
            box->reject();
            return;
        }
        if (w != JobForm) {
            dead << w->windowTitle() + QStringLiteral(" (unexpected)");
            w->close();
            return;
        }
        click(JobForm, JobForm->BOK);
    };
    TModalScript windows;
    if (route == QLatin1String("open"))
        windows.Add([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isEnabled()) {
                dead << w->windowTitle();
                w->close();
                return;
            }
            // The files' folder and their names typed, as the user may.
            d->setDirectory(m_dir->path());
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                dead << QStringLiteral("no name field");
                d->reject();
                return;
            }
            name->setText(QStringLiteral("\"w01.wav\" \"w02.wav\""));
            static_cast<QDialog*>(d)->accept(); // as its Open button does
        });
    for (int i = 0; i < 3 + int(existing); ++i)
        windows.Add(next);

    if (route == QLatin1String("names")) {
        // As `ferlo w01.wav w02.wav`: before the window first shows.
        MainForm->TakeFiles(wavs);
    } else {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        if (route == QLatin1String("drop")) {
            QVERIFY(DropFilesAt(MainForm, wavs));
        } else {
            // The shortcut itself: a key sent into the focused edit meets no
            // keyboard of the headless compositor's and ends Qt's client.
            QShortcut* ctrlO = nullptr;
            for (QShortcut* s : MainForm->findChildren<QShortcut*>())
                if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_O))
                    ctrlO = s;
            QVERIFY(ctrlO);
            emit ctrlO->activated();
        }
    }
    // The batch is over when the window is back with every window seen;
    // a window that took no click cancelled it.
    const int shown = 2 + int(existing) + int(route == QLatin1String("open"));
    const int before = int(route == QLatin1String("open")); // the file dialog
    QTRY_VERIFY2_WITH_TIMEOUT(windows.shown.size() > before && MainForm->isVisible() &&
                                  MainForm->SPreset->isEnabled() && MainForm->acceptDrops(),
                              qPrintable(windows.shown.join(u',') + u';' + dead.join(u',')), 20000);
    QCOMPARE(dead, QStringList());
    QCOMPARE(windows.shown.size(), shown);
    QCOMPARE(ReadLog(m_dir->filePath(QStringLiteral("log"))).size(), 2);
}

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland.moc"
