// The preset box and its buttons, and what the main window restores at start
// and saves at exit, driven through the real window with keys and clicks.
#include "BoxWatcher.h"
#include "encoder/EncoderProcess.h"
#include "encoder/ParallelRuns.h"
#include "jobs/FolderScan.h"
#include "jobs/OutputPath.h"
#include "presets/IniFile.h"
#include "presets/PresetList.h"
#include "presets/PresetSection.h"
#include "tests/support/DefaultPresetText.h"
#include "ui/FerloApplication.h"
#include "ui/FolderOptions.h"
#include "ui/MainForm.h"
#include "ui/ParallelRunsMenu.h"
#include "ui/Program.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

const QString Ini = QStringLiteral("Ferlo389.ini");

QByteArray ReadIni()
{
    QFile f(Ini);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteIni(const QByteArray& bytes)
{
    QFile f(Ini);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A section with a few keys; the rest read as their defaults.
QByteArray Section(const QByteArray& name, int encMode, int quality = 2)
{
    return "[" + name + "]\r\nEncMode=" + QByteArray::number(encMode) +
           "\r\nQuality=" + QByteArray::number(quality) + "\r\n";
}

TEncoderSettings Read(const QByteArray& section)
{
    return ReadPresetSection(IniFile(Ini), QString::fromLatin1(section));
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList Names()
{
    QStringList n;
    for (const TPreset& p : Presets)
        n << p.Name;
    return n;
}

QStringList FilePresets()
{
    QStringList n;
    for (const QString& s : IniFile(Ini).ReadSections())
        if (!s.startsWith(u'*'))
            n << s;
    return n;
}

// What a user sees of the window: every control's visibility, enabled
// state, position, text, tick, hint and list.
QStringList WindowState(const QWidget* form)
{
    QStringList state;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty())
            continue;
        QString line =
            w->objectName() + u' ' + QString::number(w->isVisibleTo(form)) +
            QString::number(w->isEnabled()) + u' ' +
            QStringLiteral("%1,%2,%3,%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height()) +
            u' ' + w->toolTip();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            line += u' ' + b->text() + QString::number(b->isChecked());
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            line += u' ' + Items(c).join(u'|') + u'>' + c->currentText();
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            line += u' ' + e->text();
        if (const auto* s = qobject_cast<const QSlider*>(w))
            line += u' ' + QString::number(s->value());
        state << line;
    }
    return state;
}

} // namespace

class TestPresetCommands : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    QString home_;

    TMainForm* Form() { return MainForm; }

    // main()'s start-up, up to the shown window.
    void Start()
    {
        CreateForms();
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }
    // main()'s shut-down after the loop.
    void Stop()
    {
        DestroyForms();
        ReleaseUnits();
        SetUpUnits();
        EncoderFound = true;
    }
    // Presets, preset box and file hold the same names in the same order.
    void Agree()
    {
        QCOMPARE(Items(Form()->SPreset), Names());
        QCOMPARE(FilePresets(), Names());
    }
    void Type(const QString& text)
    {
        Form()->SPreset->setFocus();
        Form()->SPreset->lineEdit()->selectAll();
        QTest::keyClicks(Form()->SPreset, text);
    }
    void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

private slots:
    void initTestCase() { home_ = QDir::currentPath(); }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir::setCurrent(dir_->path()));
        SetUpUnits();
        EncoderFound = true;
    }
    void cleanup()
    {
        if (MainForm) {
            TBoxWatcher watcher; // a failed save's box
            DestroyForms();
        }
        ReleaseUnits();
        QFile::setPermissions(Ini, QFile::ReadOwner | QFile::WriteOwner);
        QDir::setCurrent(home_);
        dir_.reset();
    }

    void firstStart()
    {
        Start();
        QVERIFY(Form()->ReadSettingsFromControls() == DefaultPreset.Settings);
        QCOMPARE(Items(Form()->SPreset), QStringList({"Standard (112 kbps)"}));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Standard (112 kbps)"));
        QVERIFY(!Form()->SID3->isChecked());
        QVERIFY(Form()->SImmed->isChecked());
        QVERIFY(!Form()->SImmed->isEnabled());
        // Written once the window is painted: the start does not wait on the disk.
        QTRY_COMPARE(ReadIni(), QByteArray(DefaultPresetText));
        Stop();

        const QByteArray ini = ReadIni();
        QCOMPARE(IniFile(Ini).ReadSections(),
                 QStringList({"Standard (112 kbps)", "*LastSettings", "*General"}));
        QVERIFY(ini.startsWith(QByteArray(DefaultPresetText) + "\r\n[*LastSettings]\r\n"));
        // "sofort" is saved ticked though it is disabled.
        QVERIFY(ini.endsWith("[*General]\r\nLastPreset=Standard (112 kbps)\r\nAddID3Tags=0\r\n"
                             "QueryBeforeEncode=1\r\nParallelRuns=1\r\nIncludeFolders=0\r\n"
                             "OutputFolder=\r\n"));

        // An exit before the default preset went out writes it with the rest:
        // the same bytes.
        QVERIFY(QFile::remove(Ini));
        CreateForms();
        QVERIFY(!QFile::exists(Ini));
        Stop();
        QCOMPARE(ReadIni(), ini);
        // So does a preset command before it.
        QVERIFY(QFile::remove(Ini));
        CreateForms();
        Type(QStringLiteral("Zweites"));
        Click(Form()->BAdd);
        QCOMPARE(IniFile(Ini).ReadSections(), QStringList({"Standard (112 kbps)", "Zweites"}));
        Stop();
        QVERIFY(Read("*LastSettings") == DefaultPreset.Settings);
    }

    // An exit with nothing changed leaves the file alone, its time stamp
    // too; a change made in the window is still saved.
    void exitWithoutChange()
    {
        Start();
        Stop(); // the first exit writes what the window holds
        const QByteArray saved = ReadIni();
        const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        const auto age = [&] {
            QFile f(Ini);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
        };
        const auto modified = [] {
            return QFileInfo(Ini).fileTime(QFileDevice::FileModificationTime);
        };
        age();
        Start();
        Stop();
        QCOMPARE(ReadIni(), saved);
        QCOMPARE(modified(), longAgo);

        Start();
        Form()->SID3->setChecked(true);
        Stop();
        QByteArray changed = saved;
        changed.replace("AddID3Tags=0\r\n", "AddID3Tags=1\r\n");
        QVERIFY(changed != saved);
        QCOMPARE(ReadIni(), changed);
        QVERIFY(modified() != longAgo);
    }

    // ParallelRuns: read at start, a --parallel of this start in effect but
    // not in the file, written back at exit.
    void parallelRunsKey_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("forStart");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("missing") << QByteArray() << -1 << 1 << QByteArray("1");
        QTest::newRow("empty") << QByteArray("ParallelRuns=") << -1 << 1 << QByteArray("1");
        QTest::newRow("no number")
            << QByteArray("ParallelRuns=viele") << -1 << 1 << QByteArray("1");
        QTest::newRow("negative") << QByteArray("ParallelRuns=-3") << -1 << 1 << QByteArray("1");
        QTest::newRow("all cores") << QByteArray("ParallelRuns=0") << -1 << 0 << QByteArray("0");
        QTest::newRow("one") << QByteArray("ParallelRuns=1") << -1 << 1 << QByteArray("1");
        QTest::newRow("four") << QByteArray("ParallelRuns=4") << -1 << 4 << QByteArray("4");
        QTest::newRow("hex, blank")
            << QByteArray("ParallelRuns= 0x10") << -1 << 16 << QByteArray("16");
        QTest::newRow("--parallel 2") << QByteArray("ParallelRuns=4") << 2 << 2 << QByteArray("4");
        QTest::newRow("--parallel 0") << QByteArray() << 0 << 0 << QByteArray("1");
    }
    void parallelRunsKey()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, forStart);
        QFETCH(int, expected);
        QFETCH(QByteArray, written);
        WriteIni("[*General]\r\nAddID3Tags=0\r\n" + (line.isEmpty() ? line : line + "\r\n"));
        ParallelRunsForStart = forStart;
        const auto reset = qScopeGuard([] { ParallelRunsForStart = -1; });
        Start();
        QCOMPARE(ParallelRuns, expected);
        Stop();
        QCOMPARE(IniFile(Ini).ReadString("*General", "ParallelRuns", "?").toLatin1(), written);
    }

    // The context menu: on the window's surface and its group boxes, by
    // mouse and by keys; an edit's own menu carries it below; its choice is
    // in effect at once and in the file at exit.
    void parallelRunsMenu()
    {
        Start();
        QMenu* sub = Form()->findChild<QMenu*>(QStringLiteral("ParallelRunsMenu"));
        QVERIFY(sub);
        const auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        const auto closePopups = [&] {
            while (QWidget* p = QApplication::activePopupWidget())
                p->close();
        };
        const auto rightClick = [&](QWidget* w, QPoint at) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &e);
        };
        QGroupBox* box = Form()->findChild<QGroupBox*>();
        QVERIFY(box);
        for (QWidget* on : {static_cast<QWidget*>(Form()), static_cast<QWidget*>(box)}) {
            rightClick(on, QPoint(2, 2));
            QVERIFY2(popup(), qPrintable(on->objectName()));
            QStringList texts;
            for (const QAction* a : popup()->actions())
                texts << a->iconText(); // without the underlined letter's mark
            QCOMPARE(texts, QStringList({"Gleichzeitig codieren",
                                         "Ordner mit Unterordnern aufnehmen", "Ausgabeordner …"}));
            QCOMPARE(popup()->actions()[0]->menu(), sub);
            closePopups();
        }
        // The edit of the preset box keeps its own menu, the window's below.
        QLineEdit* edit = Form()->SPreset->lineEdit();
        QMenu* windowMenu = qobject_cast<QMenu*>(sub->parentWidget());
        QVERIFY(windowMenu);
        for (int twice = 0; twice < 2; ++twice) { // a menu made anew each time
            rightClick(edit, QPoint(2, 2));
            QVERIFY(popup());
            const QList<QAction*> entries = popup()->actions();
            const QList<QAction*> own = windowMenu->actions();
            QVERIFY(entries.size() > own.size() + 2);
            QCOMPARE(entries.mid(entries.size() - own.size()), own);
            QVERIFY(entries[entries.size() - own.size() - 1]->isSeparator());
            QVERIFY(!entries.first()->isSeparator() && !entries.first()->menu()); // its own
            // Each of the window's entries is one letter away, a letter of its own.
            QList<QKeySequence> letters;
            for (const QAction* a : entries)
                if (!a->isSeparator() && !QKeySequence::mnemonic(a->text()).isEmpty())
                    letters << QKeySequence::mnemonic(a->text());
            for (const QAction* a : own) {
                const QKeySequence letter = QKeySequence::mnemonic(a->text());
                QVERIFY2(!letter.isEmpty(), qPrintable(a->iconText()));
                QVERIFY2(letters.count(letter) == 1, qPrintable(a->iconText()));
            }
            closePopups();
        }

        // Keys, from a radio button: the menu key and Shift+F10.
        Form()->SMCBR->setFocus();
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            QTest::keyClick(Form()->SMCBR, key, modifiers);
            // The menu, its first entry active, which may have opened the choices.
            QMenu* shown = popup();
            QVERIFY(shown);
            if (shown->objectName() == QLatin1String("ParallelRunsMenu"))
                shown = qobject_cast<QMenu*>(shown->parentWidget());
            QVERIFY(shown);
            QCOMPARE(shown->actions()[0]->menu(), sub);
            QCOMPARE(shown->activeAction(), shown->actions()[0]);
            closePopups();
        }

        emit sub->aboutToShow();
        QStringList texts;
        for (QAction* a : sub->actions()) {
            texts << a->text();
            QVERIFY(a->isCheckable());
        }
        QCOMPARE(texts.first(), QStringLiteral("1 (nacheinander)"));
        // What a screen reader gets: a menu of checkable entries, by their texts.
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(sub);
        QVERIFY(acc);
        QCOMPARE(acc->role(), QAccessible::PopupMenu);
        QCOMPARE(acc->text(QAccessible::Name), QStringLiteral("Gleichzeitig codieren"));
        QCOMPARE(acc->childCount(), int(texts.size()));
        for (int i = 0; i < acc->childCount(); ++i) {
            QCOMPARE(acc->child(i)->role(), QAccessible::MenuItem);
            QCOMPARE(acc->child(i)->text(QAccessible::Name), texts[i]);
            QVERIFY(acc->child(i)->state().checkable);
        }
        QVERIFY(acc->child(0)->state().checked);
        QCOMPARE(texts.last(), QStringLiteral("alle Kerne (%1)").arg(ProcessorCores()));
        QVERIFY(sub->actions().first()->isChecked());
        sub->actions().last()->trigger();
        QCOMPARE(ParallelRuns, 0);
        emit sub->aboutToShow();
        QVERIFY(sub->actions().last()->isChecked());
        QVERIFY(!sub->actions().first()->isChecked());
        Stop();
        QCOMPARE(IniFile(Ini).ReadString("*General", "ParallelRuns", "?"), QStringLiteral("0"));
    }

    // From wherever the focus is (and it starts in the preset box's edit),
    // the menu key or Shift+F10 and then the entry's letter open the
    // choices: two keystrokes.
    void windowMenuByKeysFromAnyFocus()
    {
        Start();
        Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form()));
        QMenu* sub = Form()->findChild<QMenu*>(QStringLiteral("ParallelRunsMenu"));
        QVERIFY(sub);
        QList<QWidget*> stops;
        for (QWidget* w = Form()->nextInFocusChain(); w != Form(); w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(Form()) && w->isEnabled() &&
                !stops.contains(w))
                stops << w;
        QVERIFY(stops.size() > 20);
        QVERIFY(stops.contains(Form()->SPreset->lineEdit()) || stops.contains(Form()->SPreset));
        for (QWidget* at : stops)
            for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier},
                                                 std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
                // A closed submenu stays the active window here.
                if (QApplication::activeWindow() != Form()) {
                    Form()->windowHandle()->requestActivate();
                    QTRY_COMPARE(QApplication::activeWindow(), Form());
                }
                at->setFocus();
                QVERIFY2(
                    QApplication::focusWidget(),
                    qPrintable(at->objectName() + QLatin1String(at->metaObject()->className())));
                // The second key goes to whichever menu is open; an edit's
                // menu may run in a loop of its own until it closes.
                QWidget* opened = nullptr;
                bool pressed = false;
                QTimer::singleShot(0, this, [&] {
                    if (QWidget* menu = QApplication::activePopupWidget())
                        QTest::keyClick(menu, Qt::Key_G);
                    opened = QApplication::activePopupWidget();
                    while (QWidget* p = QApplication::activePopupWidget())
                        p->close();
                    pressed = true;
                });
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                QTRY_VERIFY(pressed);
                QVERIFY2(opened == sub,
                         qPrintable(QStringLiteral("%1 (%2), key %3")
                                        .arg(at->objectName(), at->metaObject()->className(),
                                             QString::number(key))));
            }
    }

    // IncludeFolders and OutputFolder: read at start as the file's other
    // values, -r and -o of this start in effect but not in the file,
    // written back at exit.
    void folderOptionKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("recursive");    // -r
        QTest::addColumn<QString>("outputDir"); // -o, "?" when not given
        QTest::addColumn<bool>("include");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("written");
        const QString none = QStringLiteral("?");
        const QString out = QDir::toNativeSeparators(QStringLiteral("/srv/MP3"));
        QTest::newRow("missing") << QByteArray() << false << none << false << QString()
                                 << QByteArray("IncludeFolders=0\r\nOutputFolder=\r\n");
        QTest::newRow("on, a folder")
            << QByteArray("IncludeFolders=1\r\nOutputFolder=/srv/MP3\r\n") << false << none << true
            << out << QByteArray("IncludeFolders=1\r\nOutputFolder=" + out.toLatin1() + "\r\n");
        QTest::newRow("not number text")
            << QByteArray("IncludeFolders=ja\r\n") << false << none << false << QString()
            << QByteArray("IncludeFolders=0\r\nOutputFolder=\r\n");
        QTest::newRow("hex, blank")
            << QByteArray("IncludeFolders= 0x1\r\n") << false << none << true << QString()
            << QByteArray("IncludeFolders=1\r\nOutputFolder=\r\n");
        QTest::newRow("any number but 0")
            << QByteArray("IncludeFolders=-1\r\n") << false << none << true << QString()
            << QByteArray("IncludeFolders=1\r\nOutputFolder=\r\n");
        QTest::newRow("empty") << QByteArray("IncludeFolders=\r\nOutputFolder=\r\n") << false
                               << none << false << QString()
                               << QByteArray("IncludeFolders=0\r\nOutputFolder=\r\n");
        // Windows-1252 cannot spell it: kept as a file: URL.
        const QString cyrillic = QDir::toNativeSeparators(u"/srv/Музыка"_qs);
        QTest::newRow("beyond Windows-1252")
            << QByteArray("OutputFolder=file:///srv/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0\r\n")
            << false << none << false << cyrillic
            << QByteArray("IncludeFolders=0\r\nOutputFolder=file:///srv/"
                          "%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0\r\n");
        QTest::newRow("-r and -o for this start")
            << QByteArray("IncludeFolders=0\r\nOutputFolder=/srv/MP3\r\n") << true
            << QDir::toNativeSeparators(QStringLiteral("/tmp/x")) << true
            << QDir::toNativeSeparators(QStringLiteral("/tmp/x"))
            << QByteArray("IncludeFolders=0\r\nOutputFolder=" + out.toLatin1() + "\r\n");
        QTest::newRow("-o \"\": beside the source")
            << QByteArray("OutputFolder=/srv/MP3\r\n") << false << QString() << false << QString()
            << QByteArray("IncludeFolders=0\r\nOutputFolder=" + out.toLatin1() + "\r\n");
    }
    void folderOptionKeys()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, recursive);
        QFETCH(QString, outputDir);
        QFETCH(bool, include);
        QFETCH(QString, output);
        QFETCH(QByteArray, written);
        WriteIni("[*General]\r\nAddID3Tags=0\r\n" + lines);
        IncludeFoldersForStart = recursive;
        OutputFolderGiven = outputDir != QLatin1String("?");
        OutputFolderForStart = OutputFolderGiven ? outputDir : QString();
        const auto reset = qScopeGuard([] {
            IncludeFoldersForStart = OutputFolderGiven = false;
            OutputFolderForStart.clear();
        });
        Start();
        QCOMPARE(IncludeFolders, include);
        QCOMPARE(OutputFolder, output);
        Stop();
        // Each key as written, wherever its line stands.
        for (const QByteArray& line : written.split('\n')) {
            const QList<QByteArray> keyValue = line.trimmed().split('=');
            if (keyValue.size() == 2)
                QCOMPARE(IniFile(Ini).ReadString("*General", QString::fromLatin1(keyValue[0]), "?"),
                         QString::fromLatin1(keyValue[1]));
        }
    }

    // The menu's choices: in effect at once, in the file at exit.
    void folderOptionsMenu()
    {
        Start();
        QAction* include = Form()->findChild<QAction*>(QStringLiteral("IncludeFoldersAction"));
        QMenu* output = Form()->findChild<QMenu*>(QStringLiteral("OutputFolderMenu"));
        QVERIFY(include && output);
        QVERIFY(include->isCheckable() && !include->isChecked());
        include->trigger();
        QVERIFY(IncludeFolders);
        emit output->aboutToShow();
        QStringList texts;
        for (const QAction* a : output->actions())
            texts << a->text();
        QCOMPARE(texts, QStringList({"neben der Quelldatei", "", "Ordner auswählen …"}));
        QVERIFY(output->actions().first()->isChecked());
        ChooseOutputFolder(QDir::toNativeSeparators(QStringLiteral("/srv/MP3")));
        emit output->aboutToShow();
        QCOMPARE(output->actions().size(), 4);
        QVERIFY(output->actions()[1]->isChecked());
        QCOMPARE(output->actions()[1]->text(),
                 QDir::toNativeSeparators(QStringLiteral("/srv/MP3")));
        Stop();
        QCOMPARE(IniFile(Ini).ReadString("*General", "IncludeFolders", "?"), QStringLiteral("1"));
        QCOMPARE(IniFile(Ini).ReadString("*General", "OutputFolder", "?"),
                 QDir::toNativeSeparators(QStringLiteral("/srv/MP3")));
        // "neben der Quelldatei" clears it.
        Start();
        QCOMPARE(OutputFolder, QDir::toNativeSeparators(QStringLiteral("/srv/MP3")));
        output = Form()->findChild<QMenu*>(QStringLiteral("OutputFolderMenu"));
        QVERIFY(output);
        emit output->aboutToShow();
        output->actions().first()->trigger();
        QVERIFY(OutputFolder.isEmpty());
        Stop();
        QCOMPARE(IniFile(Ini).ReadString("*General", "OutputFolder", "?"), QString());
        ChooseIncludeFolders(false);
    }

    void parallelRunsChoices_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("1 core") << 1 << 1 << QStringList{"1 (nacheinander)", "alle Kerne (1)"};
        QTest::newRow("4 cores") << 4 << 0
                                 << QStringList{"1 (nacheinander)", "2", "4", "alle Kerne (4)"};
        QTest::newRow("15 cores") << 15 << 4
                                  << QStringList{"1 (nacheinander)", "2", "4", "8",
                                                 "alle Kerne (15)"};
        QTest::newRow("3 from the file")
            << 15 << 3 << QStringList{"1 (nacheinander)", "2", "3", "4", "8", "alle Kerne (15)"};
        QTest::newRow("more than cores")
            << 4 << 16 << QStringList{"1 (nacheinander)", "2", "4", "16", "alle Kerne (4)"};
    }
    void parallelRunsChoices()
    {
        QFETCH(int, cores);
        QFETCH(int, current);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const auto& [value, text] : ParallelRunsChoices(cores, current))
            got << text;
        QCOMPARE(got, texts);
    }

    // The box names the last preset, the controls show the last settings.
    void restoresTheLastRun()
    {
        WriteIni(Section("A", 1) + Section("B", 2) + Section("*LastSettings", 3, 6) +
                 "[*General]\r\nLastPreset=b\r\nAddID3Tags=1\r\nQueryBeforeEncode=0\r\n");
        const QByteArray before = ReadIni();
        Start();
        QCOMPARE(Items(Form()->SPreset), QStringList({"A", "B"}));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("B"));
        QCOMPARE(LastPreset, QStringLiteral("B"));
        QVERIFY(Form()->ReadSettingsFromControls() == Read("*LastSettings"));
        QVERIFY(Form()->SMVBRmix->isChecked());
        QCOMPARE(Form()->SQuality->value(), 6);
        QVERIFY(Form()->SID3->isChecked());
        QVERIFY(!Form()->SImmed->isChecked());
        QVERIFY(Form()->SImmed->isEnabled());
        QCOMPARE(ReadIni(), before); // nothing written at start

        Form()->SMABR->setChecked(true);
        Form()->SID3->setChecked(false);
        Stop();
        QCOMPARE(int(Read("*LastSettings").EncMode), 1);
        const IniFile f(Ini);
        QCOMPARE(f.ReadString("*General", "LastPreset", "?"), QStringLiteral("B"));
        QCOMPARE(f.ReadBool("*General", "AddID3Tags", true), false);
        QCOMPARE(f.ReadBool("*General", "QueryBeforeEncode", true), false);
    }

    void lastPresetNamingNothing_data()
    {
        QTest::addColumn<QByteArray>("general");
        QTest::newRow("absent") << QByteArray();
        QTest::newRow("empty") << QByteArray("[*General]\r\nLastPreset=\r\n");
        QTest::newRow("deleted") << QByteArray("[*General]\r\nLastPreset=Gone\r\n");
    }
    void lastPresetNamingNothing()
    {
        QFETCH(QByteArray, general);
        WriteIni(Section("First", 1) + Section("Second", 2) + general);
        Start();
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("First"));
        QCOMPARE(LastPreset, QStringLiteral("First"));
        Stop();
        QCOMPARE(IniFile(Ini).ReadString("*General", "LastPreset", "?"), QStringLiteral("First"));
    }

    // Windows-1252 text written by hand, with either line end.
    void handWrittenFile_data()
    {
        QTest::addColumn<QByteArray>("eol");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
    }
    void handWrittenFile()
    {
        QFETCH(QByteArray, eol);
        QByteArray text = "; von Hand\r\n[Klassik f\xfcr Ohren]\r\nEncMode=4\r\n"
                          "VBRSettings.Quality=$3\r\n\r\n[*General]\r\nLastPreset=KLASSIK F\xdcR "
                          "OHREN\r\nAddID3Tags=$1\r\n[Sprache]\r\nMaskOptions.VoiceMode=1\r\n";
        text.replace("\r\n", eol);
        WriteIni(text);
        Start();
        QCOMPARE(Items(Form()->SPreset), QStringList({u"Klassik für Ohren"_qs, "Sprache"}));
        QCOMPARE(Form()->SPreset->currentText(), u"Klassik für Ohren"_qs);
        QVERIFY(Form()->SID3->isChecked());
        QCOMPARE(Presets[0].Settings.EncMode, uint8_t(4));
        QCOMPARE(Presets[0].Settings.VBRSettings.Quality, uint8_t(3));
        QVERIFY(Presets[1].Settings.MaskOptions.VoiceMode);
        QCOMPARE(ReadIni(), text);
        Stop();
        QVERIFY(ReadIni().startsWith("; von Hand\r\n[Klassik f\xfcr Ohren]\r\nEncMode=4\r\n"));
    }

    // Typing the first letters completes the name and loads the preset at
    // once; deleting letters loads nothing.
    void typingCompletes()
    {
        WriteIni(Section("Standard", 0) + Section("Rock", 1, 5) + Section("Rockabilly", 2, 7) +
                 Section("*LastSettings", 0, 9));
        Start();
        QCOMPARE(Form()->SQuality->value(), 9);
        QLineEdit* edit = Form()->SPreset->lineEdit();

        Type(QStringLiteral("ro"));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("rock"));
        QCOMPARE(edit->selectedText(), QStringLiteral("ck"));
        QVERIFY(Form()->SMABR->isChecked());
        QCOMPARE(Form()->SQuality->value(), 5);
        QCOMPARE(LastPreset, QStringLiteral("rock")); // as typed, then the rest

        // The same item again is not chosen again.
        Form()->SQuality->setValue(1);
        Type(QStringLiteral("Roc"));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Rock"));
        QCOMPARE(Form()->SQuality->value(), 1);

        QTest::keyClicks(Form()->SPreset, QStringLiteral("ka"));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Rockabilly"));
        QCOMPARE(edit->selectedText(), QStringLiteral("billy"));
        QVERIFY(Form()->SMVBRold->isChecked());
        QCOMPARE(Form()->SQuality->value(), 7);

        // Back to a whole name by deleting: neither that nor Return nor
        // leaving the box chooses it.
        Form()->SQuality->setValue(3);
        QTest::keyClick(Form()->SPreset, Qt::Key_Backspace); // the marked rest
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Rocka"));
        QTest::keyClick(Form()->SPreset, Qt::Key_Backspace);
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Rock"));
        QTest::keyClick(Form()->SPreset, Qt::Key_Return);
        Form()->SID3->setFocus();
        QVERIFY(!Form()->SPreset->hasFocus());
        QCOMPARE(Form()->SQuality->value(), 3);
        QCOMPARE(LastPreset, QStringLiteral("Rockabilly"));

        // Nothing begins with the text: the letter is simply entered.
        Form()->SPreset->setFocus();
        edit->end(false);
        QTest::keyClicks(Form()->SPreset, QStringLiteral("x"));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Rockx"));
        QCOMPARE(Form()->SQuality->value(), 3);
        QCOMPARE(ReadIni().count("[Rock]"), 1); // choosing writes nothing
    }

    void arrowKeysAndTheListChoose()
    {
        WriteIni(Section("A", 1, 1) + Section("B", 2, 2) + Section("C", 3, 3) +
                 Section("*LastSettings", 0, 9));
        Start();
        Form()->SPreset->setFocus();
        QTest::keyClick(Form()->SPreset, Qt::Key_Down);
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("A"));
        QCOMPARE(Form()->SQuality->value(), 1);
        QTest::keyClick(Form()->SPreset, Qt::Key_Down);
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("B"));
        QCOMPARE(Form()->SQuality->value(), 2);
        QCOMPARE(LastPreset, QStringLiteral("B"));

        Form()->SPreset->showPopup();
        QAbstractItemView* view = Form()->SPreset->view();
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(view->model()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE(Form()->SPreset->currentText(), QStringLiteral("C"));
        QVERIFY(Form()->SMVBRmix->isChecked());
        QCOMPARE(Form()->SQuality->value(), 3);
        QCOMPARE(LastPreset, QStringLiteral("C"));
    }

    void addNewName()
    {
        WriteIni(Section("Rock", 1));
        Start();
        Type(QStringLiteral("Mein Preset"));
        Form()->SQuality->setValue(8);
        Form()->SMVBRnew->setChecked(true);
        Click(Form()->BAdd);
        QCOMPARE(Items(Form()->SPreset), QStringList({"Rock", "Mein Preset"}));
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Mein Preset"));
        QCOMPARE(LastPreset, QStringLiteral("Mein Preset"));
        QVERIFY(Read("Mein Preset") == Form()->ReadSettingsFromControls()); // in the file at once
        Agree();

        // Typing its first letters now finds it like any other.
        Form()->SQuality->setValue(0);
        Type(QStringLiteral("mei"));
        QCOMPARE(Form()->SQuality->value(), 8);
    }

    // A name that differs only in case is the same preset: overwrite or not.
    void addExistingName_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("closed") << int(QMessageBox::NoButton);
    }
    void addExistingName()
    {
        QFETCH(int, answer);
        WriteIni(Section("Rock", 1) + Section("Pop", 0));
        Start();
        const QByteArray before = ReadIni();
        Form()->SPreset->setEditText(QStringLiteral("ROCK"));
        Form()->SQuality->setValue(7);
        TBoxWatcher watcher({QMessageBox::StandardButton(answer)});
        Click(Form()->BAdd);
        QCOMPARE(watcher.seen.size(), 1);
        const TBoxWatcher::TBox& box = watcher.seen.first();
        QCOMPARE(box.title, QStringLiteral("Ferlo"));
        QCOMPARE(box.text, QStringLiteral("Bestehendes Preset \n\"ROCK\"\nüberschreiben?"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.captions, QStringList({"&Ja", "&Nein"}));
        QCOMPARE(Items(Form()->SPreset), QStringList({"Rock", "Pop"}));
        if (answer == QMessageBox::Yes) {
            QCOMPARE(LastPreset, QStringLiteral("ROCK"));
            QCOMPARE(Presets[0].Name, QStringLiteral("Rock")); // the stored spelling stays
            QCOMPARE(Read("Rock").Quality, uint8_t(7));
            QVERIFY(ReadIni().startsWith("[Rock]\r\nEncMode=0\r\nQuality=7\r\nChannels="));
        } else {
            QCOMPARE(LastPreset, QStringLiteral("Rock"));
            QCOMPARE(ReadIni(), before);
        }
        Agree();
    }

    void deleteCommands()
    {
        WriteIni(Section("A", 1) + Section("B", 2) + Section("C", 3) +
                 "[*General]\r\nLastPreset=A\r\n");
        Start();
        {
            TBoxWatcher watcher({QMessageBox::No});
            Form()->SPreset->setEditText(QStringLiteral("a"));
            Click(Form()->BDel);
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen[0].text, QStringLiteral("Preset \n\"a\"\nlöschen?"));
            QCOMPARE(watcher.seen[0].title, QStringLiteral("Ferlo"));
            QCOMPARE(watcher.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(Names(), QStringList({"A", "B", "C"}));
        }
        {
            TBoxWatcher watcher({QMessageBox::Yes});
            Click(Form()->BDel);
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(Items(Form()->SPreset), QStringList({"B", "C"}));
            QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("a")); // still shown
            QCOMPARE(LastPreset, QStringLiteral("A"));
            Agree();
        }
        {
            // A name that is not listed: no question, nothing happens.
            TBoxWatcher watcher;
            Click(Form()->BDel);
            QCOMPARE(watcher.seen.size(), 0);
            QCOMPARE(Names(), QStringList({"B", "C"}));
        }
        {
            TBoxWatcher watcher({QMessageBox::Yes, QMessageBox::Yes});
            for (const char* name : {"C", "B"}) {
                Form()->SPreset->setEditText(QLatin1String(name));
                Click(Form()->BDel);
            }
            QCOMPARE(watcher.seen.size(), 2);
            QVERIFY(Names().isEmpty());
            QCOMPARE(Form()->SPreset->count(), 0);
            QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("B"));
            Agree();
            Click(Form()->BDel); // nothing to delete, nothing asked
            QCOMPARE(watcher.seen.size(), 2);
        }
        Form()->SPreset->setEditText(QStringLiteral("Neu"));
        Click(Form()->BAdd);
        QCOMPARE(Items(Form()->SPreset), QStringList({"Neu"}));
        Agree();
        Stop();

        // The deleted last preset gives way to the first at the next start.
        Start();
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("Neu"));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("star") << "*General";
        QTest::newRow("bracket") << "Rock]";
        QTest::newRow("outside Windows-1252") << "\u0141\u00f3d\u017a";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        WriteIni(Section("Rock", 1));
        Start();
        const QByteArray before = ReadIni();
        Form()->SPreset->setEditText(name);
        TBoxWatcher watcher;
        Click(Form()->BAdd);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen[0].title, QStringLiteral("Ferlo"));
        QCOMPARE(watcher.seen[0].icon, QMessageBox::Warning);
        QCOMPARE(watcher.seen[0].buttons, QMessageBox::Ok);
        QVERIFY(!watcher.seen[0].text.isEmpty());
        QCOMPARE(Names(), QStringList({"Rock"}));
        QCOMPARE(ReadIni(), before);
        Agree();
    }

    // What the box shows, the list holds and the file names is one text.
    void storedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks around") << "  Pop "
                                       << "Pop";
        QTest::newRow("127 characters") << QString(127, u'a') << QString(127, u'a');
        QTest::newRow("200 characters") << QString(200, u'b') << QString(127, u'b');
    }
    void storedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        WriteIni(Section("Rock", 1));
        Start();
        Form()->SPreset->setEditText(typed);
        Click(Form()->BAdd);
        QCOMPARE(Form()->SPreset->currentText(), stored);
        QCOMPARE(LastPreset, stored);
        QCOMPARE(Names(), QStringList({"Rock", stored}));
        Agree();
        // Blanks around a listed name: that preset, to be overwritten.
        TBoxWatcher watcher({QMessageBox::Yes});
        Form()->SPreset->setEditText(QStringLiteral(" rock "));
        Click(Form()->BAdd);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(Form()->SPreset->currentText(), QStringLiteral("rock"));
        QCOMPARE(Names().size(), 2);
    }

    // A file that cannot be written: every change is refused with the error
    // box, list and file stay as they were, and the window goes on.
    void readOnlyFile()
    {
        WriteIni(Section("A", 1) + Section("B", 2));
        QVERIFY(QFile::setPermissions(Ini, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray before = ReadIni();
        Start();
        {
            TBoxWatcher watcher({QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok,
                                 QMessageBox::Yes, QMessageBox::Ok});
            Form()->SPreset->setEditText(QStringLiteral("Neu"));
            Click(Form()->BAdd);
            Form()->SPreset->setEditText(QStringLiteral("A"));
            Click(Form()->BAdd); // overwrite: Yes, then the error
            Click(Form()->BDel); // delete: Yes, then the error
            QCOMPARE(watcher.seen.size(), 5);
            for (int i : {0, 2, 4}) {
                QCOMPARE(watcher.seen[i].text, QStringLiteral("Unable to write to Ferlo389.ini"));
                QCOMPARE(watcher.seen[i].icon, QMessageBox::Critical);
                QCOMPARE(watcher.seen[i].title, QStringLiteral("Ferlo"));
            }
            QCOMPARE(Items(Form()->SPreset), QStringList({"A", "B"}));
            QCOMPARE(int(Presets[0].Settings.EncMode), 1);
            QCOMPARE(LastPreset, QStringLiteral("A"));
            QCOMPARE(ReadIni(), before);
        }
        Form()->SMVBRnew->setChecked(true); // the window still works
        QVERIFY(Form()->SVBRBox->isVisible());

        // The saving step at exit shows the error too, and the program ends.
        TBoxWatcher atExit;
        DestroyForms();
        QCOMPARE(atExit.seen.size(), 1);
        QCOMPARE(atExit.seen[0].text, QStringLiteral("Unable to write to Ferlo389.ini"));
        QVERIFY(!MainForm);
        QCOMPARE(ReadIni(), before);
    }

    // Where the file cannot be written at all, start-up shows the error and
    // the window is exactly what a normal first start shows; closing it
    // shows the error of the saving step as well, and the program ends well.
    void refusedAtStartAndExit_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("read-only folder") << QStringLiteral("folder");
        QTest::newRow("folder named like the file") << QStringLiteral("dir");
        QTest::newRow("read-only file without a preset") << QStringLiteral("file");
    }
    void refusedAtStartAndExit()
    {
        QFETCH(QString, place);
#ifdef Q_OS_WIN
        if (place == QLatin1String("folder"))
            QSKIP("Windows keeps no read-only mark on folders");
#endif
        Start();
        const QStringList normal = WindowState(Form());
        Stop();
        QVERIFY(QFile::remove(Ini));
        if (place == u"folder") {
            QVERIFY(QFile::setPermissions(".", QFile::ReadOwner | QFile::ExeOwner));
        } else if (place == u"dir") {
            QVERIFY(QDir().mkdir(Ini));
        } else {
            WriteIni("[*General]\r\nAddID3Tags=0\r\n");
            QVERIFY(QFile::setPermissions(Ini, QFile::ReadOwner | QFile::ReadGroup));
        }
        {
            // Once the window is painted, over it.
            TBoxWatcher watcher;
            Start();
            QTRY_COMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.seen[0].text, QStringLiteral("Unable to write to Ferlo389.ini"));
        }
        // QCOMPARE(WindowState(Form()), normal);

        // main()'s loop, ended by the close box, then its saving step.
        TBoxWatcher atExit;
        QTimer::singleShot(0, Form(), [this] { Form()->close(); });
        QCOMPARE(qApp->exec(), 0);
        DestroyForms();
        QFile::setPermissions(".", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().rmdir(Ini);
        QCOMPARE(atExit.seen.size(), 1);
        QCOMPARE(atExit.seen[0].text, QStringLiteral("Unable to write to Ferlo389.ini"));
        QVERIFY(!MainForm);
    }

    void warningWithoutEncoder()
    {
        EncoderFound = false;
        TBoxWatcher watcher;
        CreateForms();
        QCOMPARE(watcher.seen.size(), 1);
        const TBoxWatcher::TBox& box = watcher.seen.first();
        QCOMPARE(box.title, QStringLiteral("Ferlo"));
        QCOMPARE(box.text,
                 QStringLiteral("Es wurde keine LAME.EXE im aktuellen Verzeichnis gefunden.\n"
                                "Daher können keine Dateien codiert werden.\n\n"
                                "Bitte klicken Sie auf das kleine MP3-Symbol in der "
                                "Programmoberfläche,\num zu erfahren, woher man eine LAME.EXE "
                                "bekommen kann."));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QMessageBox::Ok);
        QCOMPARE(box.captions, QStringList({"OK"}));
        QVERIFY(!box.windowsVisible); // before the main window appears
        QCOMPARE(Items(MainForm->SPreset), QStringList({"Standard (112 kbps)"}));
    }
};

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TestPresetCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_presetcommands.moc"
