// The job dialog: layout, loading and storing a job, the interlocks, the
// genre list, the save dialog and the query operations.
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tags/GenreNames.h"
#include "tags/SourceTags.h"
#include "tests/support/ModalScript.h"
#include "tests/support/NoQtSettingsFiles.h"
#include "tests/support/TypeText.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

TJob FreshJob(const QString& in, uint8_t format = FormatWave)
{
    TJob job;
    job.InFile = in;
    job.OutFile = QFileInfo(in).path() + QLatin1String("/") + QFileInfo(in).completeBaseName() +
                  QLatin1String(".mp3");
    job.Format = format;
    job.DoIt = true;
    return job;
}

QStringList TabChain(QWidget* window)
{
    QStringList names;
    QWidget* w = window;
    while ((w = w->nextInFocusChain()) != window)
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == window)
            names << w->objectName();
    return names;
}

} // namespace

class TestJobForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TJobForm> form;

private slots:
    void init()
    {
        form = std::make_unique<TJobForm>();
        JobForm = form.get();
    }
    void cleanup()
    {
        JobForm = nullptr;
        form.reset();
        InitJobs(0);
    }

    void layout_data();
    void layout();
    void windowAndKeys();
    void genres();
    void loadJob_data();
    void loadJob();
    void albumMode();
    void autoAdvance();
    void commentRule();
    void anyCharacter();
    void sourcePrefill_data();
    void sourcePrefill();
    void longTextsFromTheirStart();
    void storeJob();
    void trackRule_data();
    void trackRule();
    void enabledStates();
    void saveDialog();
    void queryJobs();
};

void TestJobForm::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bold");

    const struct
    {
        const char* name;
        QRect geometry;
        const char* caption;
        bool bold;
    } controls[] = {
        {"JDoIt", {8, 0, 187, 17}, "Diesen Job wirklich ausführen", true},
        {"LIn", {8, 23, 42, 13}, "Eingabe:", false},
        {"LOut", {8, 47, 46, 13}, "Ausgabe:", false},
        {"JIn", {64, 20, 253, 21}, "", false},
        {"JOut", {64, 44, 253, 21}, "", false},
        {"BBrowse", {234, 64, 83, 21}, "Auswählen ...", false},
        {"LFormat", {8, 68, 38, 13}, "Format:", false},
        {"JFormat", {64, 68, 165, 13}, "", false},
        {"MainFrame", {0, 7, 325, 280}, "", false},
        {"ID3Frame", {8, 99, 309, 180}, "", false},
        {"JAddTag", {16, 92, 131, 17}, "ID3-Tag hinzufügen", true},
        {"LTitle", {16, 115, 60, 13}, "Titel:", false},
        {"LArtist", {16, 139, 60, 13}, "Interpret:", false},
        {"LAlbum", {16, 163, 60, 13}, "Album:", false},
        {"LYear", {16, 187, 60, 13}, "Jahr:", false},
        {"LGenre", {124, 187, 41, 13}, "Genre:", false},
        {"LComment", {16, 211, 60, 13}, "Kommentar:", false},
        {"JTitle", {80, 112, 229, 21}, "", false},
        {"JArtist", {80, 136, 229, 21}, "", false},
        {"JAlbum", {80, 160, 229, 21}, "", false},
        {"JYear", {80, 184, 33, 21}, "", false},
        {"JGenre", {168, 184, 141, 21}, "", false},
        {"JComment", {80, 208, 229, 21}, "", false},
        {"JUseTrack", {16, 234, 113, 17}, "CD-Titel (ID3V1.1):", false},
        // The track edit and its up-down are one spin box over both places.
        {"JTrack", {128, 232, 40, 21}, "", false},
        {"JAutoAdvance", {190, 234, 119, 17}, "automatisch erhöhen", false},
        {"BOK", {212, 286, 112, 21}, "", false},
        {"BCancel", {0, 286, 75, 21}, "Abbrechen", false},
        {"JAlbumMode", {16, 256, 97, 17}, "Albummodus:", true},
        {"LAlbumMode", {116, 257, 184, 13}, "Titel, Interpret, Jahr usw. beibehalten", false},
    };
    for (const auto& c : controls)
        QTest::newRow(c.name) << c.name << c.geometry << QString::fromUtf8(c.caption) << c.bold;
}

void TestJobForm::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, bold);

    auto* w = form->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget(), form.get());
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->font().bold(), bold);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        QCOMPARE(b->text(), caption);
    else if (auto* l = qobject_cast<QLabel*>(w))
        QCOMPARE(l->text(), caption);
}

void TestJobForm::windowAndKeys()
{
    QCOMPARE(form->size(), QSize(325, 307));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowTitle(), QStringLiteral("Job-Einstellungen"));
    QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint)));

    // Limits and kinds: the texts are kept whole for the ID3v2 tag.
    for (QLineEdit* e : {form->JTitle, form->JArtist, form->JAlbum, form->JComment})
        QCOMPARE(e->maxLength(), 32767);
    QCOMPARE(form->JYear->maxLength(), 4);
    QVERIFY(form->JIn->isReadOnly());
    QVERIFY(!form->JOut->isReadOnly());
    QVERIFY(!form->JGenre->isEditable());
    QCOMPARE(form->JGenre->maxVisibleItems(), 24);
    QCOMPARE(form->JTrack, form->JTrackCtl);
    QCOMPARE(form->JTrack->minimum(), 1);
    QCOMPARE(form->JTrack->maximum(), 99);
    QVERIFY(!form->JTrack->wrapping());
    QCOMPARE(form->JTrack->text(), QStringLiteral("1"));
    QVERIFY(form->JAddTag->isChecked());
    QVERIFY(!form->JUseTrack->isChecked() && !form->JAutoAdvance->isChecked() &&
            !form->JAlbumMode->isChecked());
    for (QPushButton* b : {form->BOK, form->BCancel, form->BBrowse})
        QVERIFY(!b->isDefault() && !b->autoDefault());

    QCOMPARE(TabChain(form.get()), (QStringList{"JDoIt", "JAddTag", "JTitle", "JArtist", "JAlbum",
                                                "JYear", "JGenre", "JComment", "JTrack", "BOK"}));

    // Enter in an edit and Escape leave the dialog open; Enter on the
    // focused OK button closes it with OK, the close box with Cancel.
    TJob job = FreshJob(QStringLiteral("/musik/Lied.wav"));
    form->LoadJob(job, 1, 1);
    int result = -1;
    TModalScript script({[&](QWidget*) {
                             form->JTitle->setFocus();
                             QTest::keyClick(form->JTitle, Qt::Key_Return);
                             QTest::keyClick(form->JTitle, Qt::Key_Enter);
                             QTest::keyClick(form->JTitle, Qt::Key_Escape);
                             QTest::keyClick(form->JGenre, Qt::Key_Escape);
                             QVERIFY(form->isVisible());
                             form->BOK->setFocus();
                             QTest::keyClick(form->BOK, Qt::Key_Return);
                         },
                         [&](QWidget*) { form->close(); }});
    result = form->exec();
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form->exec(), int(QDialog::Rejected));
    QCOMPARE(script.shown.size(), 2);
}

void TestJobForm::genres()
{
    QCOMPARE(std::size(GenreNames), size_t(148));
    QCOMPARE(QLatin1String(GenreNames[0]), QLatin1String("Blues"));
    QCOMPARE(QLatin1String(GenreNames[79]), QLatin1String("Hard Rock"));
    QCOMPARE(QLatin1String(GenreNames[123]), QLatin1String("A Cappella"));
    QCOMPARE(QLatin1String(GenreNames[133]), QLatin1String("Negerpunk"));
    QCOMPARE(QLatin1String(GenreNames[147]), QLatin1String("Synthpop"));
    for (const char* name : GenreNames)
        QVERIFY(qstrlen(name) <= size_t(GenreNameCapacity));

    // Sorted without regard to case; a position is not a genre number.
    QCOMPARE(form->JGenre->count(), 148);
    for (int i = 1; i < form->JGenre->count(); ++i)
        QVERIFY(form->JGenre->itemText(i - 1).compare(form->JGenre->itemText(i),
                                                      Qt::CaseInsensitive) <= 0);
    QCOMPARE(form->JGenre->currentIndex(), 0);
    QCOMPARE(form->JGenre->currentText(), QStringLiteral("A Cappella"));
    QCOMPARE(form->GenreNumber(0), 123);
    QCOMPARE(form->GenreNumber(form->JGenre->findText(QStringLiteral("Blues"))), 0);
    QCOMPARE(form->GenreNumber(form->JGenre->findText(QStringLiteral("Synthpop"))), 147);
    QCOMPARE(form->GenreNumber(form->JGenre->findText(QStringLiteral("Rock & Roll"))), 78);
    QCOMPARE(form->GenreNumber(-1), 0);
    // Every genre reachable through the list, each exactly once.
    QSet<int> numbers;
    for (int i = 0; i < form->JGenre->count(); ++i)
        numbers.insert(form->GenreNumber(i));
    QCOMPARE(numbers.size(), 148);
}

void TestJobForm::loadJob_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("formatName");

    QTest::newRow("1/1 wave") << 1 << 1 << 0 << "Job-Einstellungen (1/1)"
                              << "Fertig >>"
                              << "Windows Wave";
    QTest::newRow("2/5 mp3") << 2 << 5 << 3 << "Job-Einstellungen (2/5)"
                             << "Nächste Datei >>"
                             << "MPEG Audio Layer III";
    QTest::newRow("5/5 raw") << 5 << 5 << 5 << "Job-Einstellungen (5/5)"
                             << "Fertig >>"
                             << "Raw PCM";
    QTest::newRow("mp1") << 1 << 2 << 1 << "Job-Einstellungen (1/2)"
                         << "Nächste Datei >>"
                         << "MPEG Audio Layer I";
    QTest::newRow("mp2") << 1 << 1 << 2 << "Job-Einstellungen (1/1)"
                         << "Fertig >>"
                         << "MPEG Audio Layer II";
    QTest::newRow("ogg") << 1 << 1 << 4 << "Job-Einstellungen (1/1)"
                         << "Fertig >>"
                         << "Ogg Vorbis";
    QTest::newRow("flac") << 1 << 1 << 6 << "Job-Einstellungen (1/1)"
                          << "Fertig >>"
                          << "FLAC";
    QTest::newRow("caf") << 1 << 1 << 11 << "Job-Einstellungen (1/1)"
                         << "Fertig >>"
                         << "Apple CAF";
    QTest::newRow("decoded") << 1 << 1 << int(FormatMusepack) << "Job-Einstellungen (1/1)"
                             << "Fertig >>"
                             << "Musepack";
    // An unknown code leaves what the previous job showed.
    QTest::newRow("unknown code") << 1 << 1 << int(FormatCount) << "Job-Einstellungen (1/1)"
                                  << "Fertig >>"
                                  << "Raw PCM";
}

void TestJobForm::loadJob()
{
    QFETCH(int, number);
    QFETCH(int, count);
    QFETCH(int, format);
    QFETCH(QString, title);
    QFETCH(QString, ok);
    QFETCH(QString, formatName);

    form->LoadJob(FreshJob(QStringLiteral("/x/y.raw"), FormatRaw), 1, 1);
    // The previous job was switched off; a fresh one is ticked again.
    form->JDoIt->setChecked(false);
    const QString in = QStringLiteral("/ein/sehr/langer/Ordnername/mit/vielen/Teilen/Lied.wav");
    form->LoadJob(FreshJob(in, uint8_t(format)), number, count);

    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->BOK->text(), ok);
    QCOMPARE(form->JFormat->text(), formatName);
    QVERIFY(form->JDoIt->isChecked());
    QCOMPARE(form->JIn->text(), in);
    QCOMPARE(form->JIn->cursorPosition(), int(in.size()));
    QCOMPARE(form->JOut->text(),
             QStringLiteral("/ein/sehr/langer/Ordnername/mit/vielen/Teilen/Lied.mp3"));
}

void TestJobForm::albumMode()
{
    const TJob job = FreshJob(QStringLiteral("/musik/a.wav"));
    for (bool album : {false, true}) {
        form->JAlbumMode->setChecked(album);
        form->LoadJob(job, 1, 2);
        form->JTitle->setText(QStringLiteral("Titel"));
        form->JArtist->setText(QStringLiteral("Künstler"));
        form->JAlbum->setText(QStringLiteral("Platte"));
        form->JYear->setText(QStringLiteral("1999"));
        form->JComment->setText(QStringLiteral("Bemerkung"));
        form->JGenre->setCurrentIndex(form->JGenre->findText(QStringLiteral("Jazz")));

        form->LoadJob(job, 2, 2);
        QVERIFY(form->JTitle->text().isEmpty()); // in every mode
        QCOMPARE(form->JArtist->text(), album ? QStringLiteral("Künstler") : QString());
        QCOMPARE(form->JAlbum->text(), album ? QStringLiteral("Platte") : QString());
        QCOMPARE(form->JYear->text(), album ? QStringLiteral("1999") : QString());
        QCOMPARE(form->JComment->text(), album ? QStringLiteral("Bemerkung") : QString());
        QCOMPARE(form->JGenre->currentText(),
                 album ? QStringLiteral("Jazz") : QStringLiteral("A Cappella"));

        TJob stored = job;
        form->StoreJob(stored);
        QCOMPARE(int(stored.Genre), album ? 8 : 123);
    }
}

void TestJobForm::autoAdvance()
{
    const TJob job = FreshJob(QStringLiteral("/musik/a.wav"));
    form->JUseTrack->setChecked(true);
    form->JAutoAdvance->setChecked(true);
    QCOMPARE(form->JTrack->text(), QStringLiteral("1"));
    for (const char* expected : {"2", "3", "4"}) {
        form->LoadJob(job, 1, 3);
        QCOMPARE(form->JTrack->text(), QLatin1String(expected));
    }
    form->JTrack->setValue(98);
    form->LoadJob(job, 1, 3);
    QCOMPARE(form->JTrack->text(), QStringLiteral("99"));
    form->LoadJob(job, 1, 3);
    QCOMPARE(form->JTrack->text(), QStringLiteral("99"));

    // Ticked but disabled (no tag): it still advances; unticked it does not.
    form->JAddTag->setChecked(false);
    form->JTrack->setValue(7);
    form->LoadJob(job, 1, 3);
    QVERIFY(!form->JAutoAdvance->isEnabled());
    QCOMPARE(form->JTrack->value(), 8);
    form->JAutoAdvance->setChecked(false);
    form->LoadJob(job, 1, 3);
    QCOMPARE(form->JTrack->value(), 8);
}

// A comment longer than ID3v1.1's 28 characters stays whole with a track
// number: the ID3v2 tag holds it, the ID3v1 tag what fits.
void TestJobForm::commentRule()
{
    form->LoadJob(FreshJob(QStringLiteral("/musik/a.wav")), 1, 1);
    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
    form->JComment->setText(thirty);
    form->JUseTrack->setChecked(true);
    QCOMPARE(form->JComment->text(), thirty);
    form->JAlbumMode->setChecked(true);
    form->LoadJob(FreshJob(QStringLiteral("/musik/b.wav")), 1, 1);
    QCOMPARE(form->JComment->text(), thirty);
}

// Any character is taken, typed or pasted, and a long text whole.
void TestJobForm::anyCharacter()
{
    form->LoadJob(FreshJob(QStringLiteral("/musik/a.wav")), 1, 1);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QString title = u"€uro Łódź 日本 – „x“ und noch viel mehr Text"_qs;
    TypeText(form->JTitle, title);
    QCOMPARE(form->JTitle->text(), title);
    for (QLineEdit* e : {form->JArtist, form->JAlbum, form->JComment}) {
        e->setText(QStringLiteral("12"));
        e->setCursorPosition(1);
        QApplication::clipboard()->setText(u"ä😀Ω"_qs);
        e->paste();
        QCOMPARE(e->text(), u"1ä😀Ω2"_qs);
    }
    TJob job = FreshJob(QStringLiteral("/musik/a.wav"));
    form->StoreJob(job);
    QCOMPARE(job.Title, title);
    QCOMPARE(job.Comment, u"1ä😀Ω2"_qs);
}

// LoadJob fills the fields from the source's tags (carried by the job);
// what the source lacks behaves as before, album mode keeping it; a source
// track ticks "CD-Titel" and is not advanced; a genre outside the list
// gets an entry of its own. The row's edit, made after LoadJob, wins.
void TestJobForm::sourcePrefill_data()
{
    QTest::addColumn<bool>("album");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("genre"); // name as the source gives it
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("edit"); // typed into the title after LoadJob
    QTest::addColumn<QString>("shownArtist");
    QTest::addColumn<QString>("shownGenre");
    QTest::addColumn<int>("shownTrack"); // 0: JUseTrack as before (unticked)
    QTest::addColumn<int>("storedGenre");

    const QString longTitle = u"Żółć – 日本の歌, ein Titel weit über dreißig Zeichen"_qs;
    QTest::newRow("all fields") << false << longTitle << "Band"
                                << "jazz" << 5 << ""
                                << "Band"
                                << "Jazz" << 5 << 8;
    QTest::newRow("no tags") << false << ""
                             << ""
                             << "" << 0 << ""
                             << ""
                             << "A Cappella" << 0 << 123;
    QTest::newRow("album keeps what the source lacks") << true << "Nur Titel"
                                                       << ""
                                                       << "" << 0 << ""
                                                       << "Vorher"
                                                       << "Blues" << 0 << 0;
    QTest::newRow("album takes what the source has") << true << ""
                                                     << "Neu"
                                                     << "Rock" << 7 << ""
                                                     << "Neu"
                                                     << "Rock" << 7 << 17;
    QTest::newRow("genre outside the list") << false << "T"
                                            << "A"
                                            << "Vaporwave" << 0 << ""
                                            << "A"
                                            << "Vaporwave" << 0 << int(NoGenre);
    QTest::newRow("edited field wins") << false << "Von der Quelle"
                                       << "A"
                                       << "" << 2 << "Getippt"
                                       << "A"
                                       << "A Cappella" << 2 << 123;
}

// A source's long texts show from their start, as the file name of the
// input shows its end.
void TestJobForm::longTextsFromTheirStart()
{
    TJob job =
        FreshJob(QStringLiteral("/musik/ein/sehr/langer/Ordnername/quelle.flac"), FormatFLAC);
    TSourceTags tags;
    tags.Title = QStringLiteral("Ein Titel, der viel länger ist, als das Feld breit ist, ganz");
    tags.Album = QStringLiteral("Das Album mit dem langen Namen, das vorne gelesen wird, Teil 2");
    tags.Comment = QString(80, u'k');
    ApplySourceTags(job, tags);
    form->show();
    form->LoadJob(job, 1, 1);
    for (QLineEdit* edit : {form->JTitle, form->JAlbum, form->JComment}) {
        QVERIFY(edit->text().size() > 40);
        QCOMPARE(edit->cursorPosition(), 0);
    }
    QCOMPARE(form->JIn->cursorPosition(), int(job.InFile.size()));
    form->hide();
}

void TestJobForm::sourcePrefill()
{
    QFETCH(bool, album);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, genre);
    QFETCH(int, track);
    QFETCH(QString, edit);
    QFETCH(QString, shownArtist);
    QFETCH(QString, shownGenre);
    QFETCH(int, shownTrack);
    QFETCH(int, storedGenre);

    // The previous job: typed fields, genre Blues, track 2 advancing.
    form->JAlbumMode->setChecked(album);
    form->LoadJob(FreshJob(QStringLiteral("/musik/vorher.wav")), 1, 2);
    form->JArtist->setText(QStringLiteral("Vorher"));
    form->JGenre->setCurrentIndex(form->JGenre->findText(QStringLiteral("Blues")));
    form->JAutoAdvance->setChecked(true);

    TSourceTags tags;
    tags.Title = title;
    tags.Artist = artist;
    tags.Genre = genre;
    tags.Track = track;
    TJob job = FreshJob(QStringLiteral("/musik/quelle.flac"), FormatFLAC);
    ApplySourceTags(job, tags);
    QCOMPARE(job.AddTag, !tags.Empty());
    form->LoadJob(job, 2, 2);
    QCOMPARE(form->JTitle->text(), title);
    QCOMPARE(form->JArtist->text(), shownArtist);
    QCOMPARE(form->JGenre->currentText(), shownGenre);
    QCOMPARE(form->JUseTrack->isChecked(), shownTrack > 0);
    if (shownTrack > 0)
        QCOMPARE(form->JTrack->value(), shownTrack);
    if (!edit.isEmpty())
        form->JTitle->setText(edit);

    form->StoreJob(job);
    QCOMPARE(job.Title, edit.isEmpty() ? title : edit);
    QCOMPARE(job.Artist, shownArtist);
    QCOMPARE(int(job.Genre), storedGenre);
    QCOMPARE(job.GenreName, storedGenre == NoGenre ? genre : QString());
    QCOMPARE(int(job.Track), shownTrack);

    // The next job without tags: the list is back to its 148 names, and
    // "CD-Titel" as the user left it.
    form->JAlbumMode->setChecked(false);
    form->LoadJob(FreshJob(QStringLiteral("/musik/danach.wav")), 1, 1);
    QVERIFY(!form->JUseTrack->isChecked());
    QCOMPARE(form->JGenre->count(), GenreCount);
    QCOMPARE(form->JGenre->currentText(), QStringLiteral("A Cappella"));
}

void TestJobForm::storeJob()
{
    TJob job = FreshJob(QStringLiteral("/musik/a.wav"));
    form->LoadJob(job, 1, 1);
    const QString title30 = QStringLiteral("Ein Titel mit dreißig Zeichen!");
    QCOMPARE(title30.size(), 30);
    form->JOut->setText(QStringLiteral("/anderswo/b.mp3"));
    form->JTitle->setText(title30);
    form->JArtist->setText(QStringLiteral("Interpret"));
    form->JAlbum->setText(QStringLiteral("Album"));
    form->JYear->setText(QStringLiteral("2001"));
    form->JComment->setText(QStringLiteral("Kommentar"));
    form->JGenre->setCurrentIndex(form->JGenre->findText(QStringLiteral("Blues")));
    form->JTrack->setValue(12);
    form->StoreJob(job);
    QCOMPARE(job.OutFile, QStringLiteral("/anderswo/b.mp3"));
    QVERIFY(job.DoIt && job.AddTag);
    QCOMPARE(job.Title, title30);
    QCOMPARE(job.Artist, QStringLiteral("Interpret"));
    QCOMPARE(job.Album, QStringLiteral("Album"));
    QCOMPARE(job.Year, QStringLiteral("2001"));
    QCOMPARE(int(job.Genre), 0);
    QCOMPARE(int(job.Track), 0); // JUseTrack not ticked, whatever JTrack shows
    QCOMPARE(job.Comment, QStringLiteral("Kommentar"));
    QCOMPARE(job.InFile, QStringLiteral("/musik/a.wav"));

    // JUseTrack alone decides, also while disabled; all fields are written
    // for a job switched off and without a tag.
    form->JUseTrack->setChecked(true);
    form->JAddTag->setChecked(false);
    form->JDoIt->setChecked(false);
    QVERIFY(!form->JUseTrack->isEnabled());
    form->StoreJob(job);
    QCOMPARE(int(job.Track), 12);
    QVERIFY(!job.DoIt && !job.AddTag);
    QCOMPARE(job.Title, title30);

    // A long output path is kept whole.
    const QString longPath = QLatin1String("/") + QString(300, u'o') + QLatin1String("/x.mp3");
    form->JOut->setText(longPath);
    form->StoreJob(job);
    QCOMPARE(job.OutFile, longPath);
}

// JTrack takes digits only and its number stays within 1..99: what cannot
// be typed is refused, and a text that is no such number when the job is
// stored (empty, 0) gives the last valid number back.
void TestJobForm::trackRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("shown");

    QTest::newRow("number") << "42" << 42 << "42";
    QTest::newRow("one digit") << "7" << 7 << "7";
    QTest::newRow("leading zero") << "07" << 7 << "7";
    QTest::newRow("empty") << "" << 5 << "5";
    QTest::newRow("zero") << "0" << 5 << "5";
    QTest::newRow("letters") << "ab" << 5 << "5";
    QTest::newRow("negative") << "-3" << 3 << "3";
    QTest::newRow("three digits") << "150" << 15 << "15";
}

void TestJobForm::trackRule()
{
    QFETCH(QString, typed);
    QFETCH(int, track);
    QFETCH(QString, shown);

    TJob job = FreshJob(QStringLiteral("/musik/a.wav"));
    form->JUseTrack->setChecked(true);
    form->JTrack->setValue(5);
    form->LoadJob(job, 1, 1);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->JTrack->setFocus();
    form->JTrack->selectAll();
    QTest::keyClick(form->JTrack, Qt::Key_Delete);
    QTest::keyClicks(form->JTrack, typed);
    form->StoreJob(job);
    QCOMPARE(int(job.Track), track);
    QCOMPARE(form->JTrack->text(), shown);

    // The next job's auto-advance starts from that number.
    form->JAutoAdvance->setChecked(true);
    form->LoadJob(FreshJob(QStringLiteral("/musik/b.wav")), 1, 1);
    QCOMPARE(form->JTrack->value(), std::min(track + 1, 99));
    form->hide();
}

void TestJobForm::enabledStates()
{
    form->LoadJob(FreshJob(QStringLiteral("/musik/a.wav")), 1, 1);
    form->JUseTrack->setChecked(true);
    const QList<QWidget*> all = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto enabled = [&] {
        QStringList names;
        for (QWidget* w : all)
            if (w->isEnabled() && !w->isWindow() && !w->objectName().isEmpty() &&
                w->objectName() != QLatin1String("MainFrame") &&
                w->objectName() != QLatin1String("ID3Frame"))
                names << w->objectName();
        names.sort();
        return names;
    };
    QCOMPARE(enabled().size(), 30 - 2); // all controls but the two frames

    form->JDoIt->setChecked(false);
    QCOMPARE(enabled(), (QStringList{"BCancel", "BOK", "JDoIt"}));
    form->JDoIt->setChecked(true);

    form->JAddTag->setChecked(false);
    QStringList tagOff = enabled();
    QCOMPARE(tagOff, (QStringList{"BBrowse", "BCancel", "BOK", "JAddTag", "JDoIt", "JFormat", "JIn",
                                  "JOut", "LFormat", "LIn", "LOut"}));
    form->JAddTag->setChecked(true);
    form->JUseTrack->setChecked(false);
    QVERIFY(!form->JTrack->isEnabled() && !form->JAutoAdvance->isEnabled());
    QVERIFY(form->JComment->isEnabled() && form->JAlbumMode->isEnabled());
    // Album mode changes no enabled state.
    form->JAlbumMode->setChecked(true);
    QVERIFY(!form->JTrack->isEnabled() && form->JTitle->isEnabled());
}

void TestJobForm::saveDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString current = QDir::currentPath();
    const QString out = dir.filePath(QStringLiteral("Lied.mp3"));
    // Made on first use, then kept: start-up does without it.
    QVERIFY(!form->findChild<QFileDialog*>());
    TSaveDialog* made = form->SaveDialog();
    QCOMPARE(form->SaveDialog(), made);
    QCOMPARE(made->parent(), form.get());
    form->SaveDialog()->setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(form->SaveDialog()->windowTitle(), QStringLiteral("Ausgabedatei auswählen"));
    QCOMPARE(form->SaveDialog()->nameFilters(), QStringList{"MPEG Audio Layer III (*.mp3)"});
    QCOMPARE(form->SaveDialog()->defaultSuffix(), QStringLiteral("mp3"));
    QCOMPARE(form->SaveDialog()->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!form->SaveDialog()->testOption(QFileDialog::DontConfirmOverwrite));
    TJob job = FreshJob(dir.filePath(QStringLiteral("Lied.wav")));
    form->LoadJob(job, 1, 1);
    QCOMPARE(form->JOut->text(), out);

    TModalScript script;
    // Cancel: nothing changes.
    script.Add([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        QVERIFY(d);
        QCOMPARE(QDir(d->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        d->reject();
    });
    // A name in a folder that does not exist is refused with a message.
    script.Add([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        QVERIFY(d);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(dir.filePath(QStringLiteral("fehlt/x")));
        static_cast<QDialog*>(d)->accept();
        QVERIFY(d->isVisible());
        // Typed without extension: the default suffix is added.
        name->setText(QStringLiteral("Neu"));
        static_cast<QDialog*>(d)->accept();
    });
    script.Add([&](QWidget* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Ferlo"));
        QVERIFY(qobject_cast<QMessageBox*>(box)->text().contains(QLatin1String("fehlt")));
        box->close();
    });
    form->BBrowse->click();
    QCOMPARE(form->JOut->text(), out);
    form->BBrowse->click();
    QCOMPARE(form->JOut->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("Neu.mp3"))));
    QCOMPARE(script.shown.size(), 3);
    QCOMPARE(QDir::currentPath(), current);
}

void TestJobForm::queryJobs()
{
    InitJobs(3);
    for (int i = 0; i < 3; ++i) {
        Jobs[size_t(i)] = FreshJob(QStringLiteral("/musik/%1.wav").arg(i + 1));
        Jobs[size_t(i)].Title = QStringLiteral("unberührt");
    }
    JobCount = 3;
    const std::vector<TJob> before = Jobs;

    {
        TModalScript script({[&](QWidget*) {
                                 form->JTitle->setText(QStringLiteral("Eins"));
                                 form->BOK->click();
                             },
                             [&](QWidget*) {
                                 form->JTitle->setText(QStringLiteral("Zwei"));
                                 form->BCancel->click();
                             }});
        QVERIFY(!QueryAllJobs());
        QCOMPARE(script.shown, (QStringList{"Job-Einstellungen (1/3)", "Job-Einstellungen (2/3)"}));
    }
    QCOMPARE(Jobs[0].Title, QStringLiteral("Eins"));
    QCOMPARE(Jobs[1].Title, QStringLiteral("unberührt"));
    QCOMPARE(Jobs[1].OutFile, before[1].OutFile);
    QCOMPARE(Jobs[2].Title, QStringLiteral("unberührt"));

    {
        // The close box counts as Cancel.
        TModalScript closeBox({[&](QWidget*) { form->close(); }});
        QVERIFY(!QueryJob(2));
        QCOMPARE(closeBox.shown.size(), 1);
        QCOMPARE(Jobs[2].Title, QStringLiteral("unberührt"));
    }

    InitJobs(0);
    TModalScript none;
    QVERIFY(QueryAllJobs());
    QVERIFY(none.shown.isEmpty());
}

Q_COREAPP_STARTUP_FUNCTION(KeepQtSettingsOutOfFiles)
QTEST_MAIN(TestJobForm)
#include "test_jobform.moc"
