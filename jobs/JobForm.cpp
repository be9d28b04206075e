#include "jobs/JobForm.h"

#include "core/ShortString.h"
#include "desktop/Fonts.h"
#include "desktop/WindowPlacement.h"
#include "jobs/OutputPath.h"
#include "tags/GenreNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

TJobForm* JobForm = nullptr;

namespace {

// Texts are kept whole: the ID3v2 tag holds them, ID3v1 what fits.
constexpr int TagTextLength = 32767;
constexpr int YearLength = 4;

template <class W> W* Place(W* w, const char* name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height,
              const QString& text, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    l->setAlignment(align | Qt::AlignTop);
    return l;
}

QCheckBox* Check(QWidget* parent, const char* name, int left, int top, int width,
                 const QString& text)
{
    return Place(new QCheckBox(text, parent), name, left, top, width, 17);
}

QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, int width, int maxLength)
{
    auto* e = Place(new QLineEdit(parent), name, left, top, width, 21);
    e->setMaxLength(maxLength);
    return e;
}

// A window's button that is neither default nor cancel button: Enter in an
// edit or Escape must not close the dialog.
QPushButton* Button(QWidget* parent, const char* name, int left, int top, int width,
                    const QString& text)
{
    auto* b = Place(new QPushButton(text, parent), name, left, top, width, 21);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QFrame* Bevel(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* f = Place(new QFrame(parent), name, left, top, width, height);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

// Controls outside the tab order still take the focus when clicked.
void NoTabStop(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        w->setFocusPolicy(Qt::ClickFocus);
}

} // namespace

TSaveDialog::TSaveDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("JSaveDialog"));
    setWindowTitle(QStringLiteral("Ausgabedatei auswählen"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("MPEG Audio Layer III (*.mp3)"));
    setDefaultSuffix(QStringLiteral("mp3"));
    setSizeGripEnabled(true);
}

void TSaveDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (!info.isDir() && !info.dir().exists()) {
            QMessageBox::warning(this, QStringLiteral("Ferlo"),
                                 QStringLiteral("Der Ordner „%1“ existiert nicht.")
                                     .arg(QDir::toNativeSeparators(info.absolutePath())));
            return;
        }
    }
    QFileDialog::accept();
}

TJobForm::TJobForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JobForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Job-Einstellungen"));
    setFont(WindowFont());
    setFixedSize(325, 307);

    CreateControls();
    // Files dropped on an edit or the track number would become text in it.
    for (QWidget* control : findChildren<QWidget*>())
        control->setAcceptDrops(false);
    SetTabOrder();
    KeepCentredOnScreen(this);
    connect(JDoIt, &QCheckBox::toggled, this, &TJobForm::UpdateMain);
    connect(JAddTag, &QCheckBox::toggled, this, &TJobForm::UpdateID3);
    connect(JAlbumMode, &QCheckBox::toggled, this, &TJobForm::UpdateID3);
    connect(JUseTrack, &QCheckBox::toggled, this, &TJobForm::UpdateV11);
    connect(JUseTrack, &QCheckBox::clicked, this, [this] { trackFromSource_ = false; });
    connect(BBrowse, &QPushButton::clicked, this, &TJobForm::BBrowseClick);
    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TJobForm::CreateControls()
{
    const QFont bold = BoldWindowFont();

    // The frames first, so that the headings on their top lines cover them.
    MainFrame = Bevel(this, "MainFrame", 0, 7, 325, 280);
    ID3Frame = Bevel(this, "ID3Frame", 8, 99, 309, 180);

    JDoIt = Check(this, "JDoIt", 8, 0, 187, QStringLiteral("Diesen Job wirklich ausführen"));
    LIn = Label(this, "LIn", 8, 23, 42, 13, QStringLiteral("Eingabe:"));
    LOut = Label(this, "LOut", 8, 47, 46, 13, QStringLiteral("Ausgabe:"));
    JIn = Edit(this, "JIn", 64, 20, 253, 32767);
    JIn->setReadOnly(true);
    JOut = Edit(this, "JOut", 64, 44, 253, 32767);
    BBrowse = Button(this, "BBrowse", 234, 64, 83, QStringLiteral("Auswählen ..."));
    LFormat = Label(this, "LFormat", 8, 68, 38, 13, QStringLiteral("Format:"));
    JFormat = Label(this, "JFormat", 64, 68, 165, 13, QString());

    JAddTag = Check(this, "JAddTag", 16, 92, 131, QStringLiteral("ID3-Tag hinzufügen"));
    JAddTag->setChecked(true);
    const Qt::Alignment right = Qt::AlignRight;
    LTitle = Label(this, "LTitle", 16, 115, 60, 13, QStringLiteral("Titel:"), right);
    LArtist = Label(this, "LArtist", 16, 139, 60, 13, QStringLiteral("Interpret:"), right);
    LAlbum = Label(this, "LAlbum", 16, 163, 60, 13, QStringLiteral("Album:"), right);
    LYear = Label(this, "LYear", 16, 187, 60, 13, QStringLiteral("Jahr:"), right);
    LGenre = Label(this, "LGenre", 124, 187, 41, 13, QStringLiteral("Genre:"), right);
    LComment = Label(this, "LComment", 16, 211, 60, 13, QStringLiteral("Kommentar:"), right);
    JTitle = Edit(this, "JTitle", 80, 112, 229, TagTextLength);
    JArtist = Edit(this, "JArtist", 80, 136, 229, TagTextLength);
    JAlbum = Edit(this, "JAlbum", 80, 160, 229, TagTextLength);
    JYear = Edit(this, "JYear", 80, 184, 33, YearLength);
    JGenre = Place(new QComboBox(this), "JGenre", 168, 184, 141, 21);
    JGenre->setEditable(false);
    JGenre->setMaxVisibleItems(24);
    JComment = Edit(this, "JComment", 80, 208, 229, TagTextLength);

    JUseTrack = Check(this, "JUseTrack", 16, 234, 113, QStringLiteral("CD-Titel (ID3V1.1):"));
    // The edit (128, 232, 25 x 21) and its up-down (153, 232, 15 x 21) in one.
    JTrack = Place(new QSpinBox(this), "JTrack", 128, 232, 40, 21);
    JTrack->setRange(1, 99);
    JTrack->setWrapping(false);
    JTrack->setValue(1);
    JTrackCtl = JTrack;
    JAutoAdvance =
        Check(this, "JAutoAdvance", 190, 234, 119, QStringLiteral("automatisch erhöhen"));

    BOK = Button(this, "BOK", 212, 286, 112, QString());
    BCancel = Button(this, "BCancel", 0, 286, 75, QStringLiteral("Abbrechen"));

    JAlbumMode = Check(this, "JAlbumMode", 16, 256, 97, QStringLiteral("Albummodus:"));
    LAlbumMode = Label(this, "LAlbumMode", 116, 257, 184, 13,
                       QStringLiteral("Titel, Interpret, Jahr usw. beibehalten"));

    for (QCheckBox* heading : {JDoIt, JAddTag}) {
        heading->setAutoFillBackground(true); // hides the frame line behind the caption
        heading->setFont(bold);
    }
    JAlbumMode->setFont(bold);
    NoTabStop({JIn, JOut, BBrowse, JUseTrack, JAutoAdvance, BCancel, JAlbumMode});

    // Screen readers name each field by the label beside it.
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{LIn, JIn},
                                       {LOut, JOut},
                                       {LTitle, JTitle},
                                       {LArtist, JArtist},
                                       {LAlbum, JAlbum},
                                       {LYear, JYear},
                                       {LGenre, JGenre},
                                       {LComment, JComment}})
        label->setBuddy(field);
    JTrack->setAccessibleName(JUseTrack->text());
}

void TJobForm::SetTabOrder()
{
    QWidget* const order[] = {JDoIt, JAddTag, JTitle,   JArtist, JAlbum,
                              JYear, JGenre,  JComment, JTrack,  BOK};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TJobForm::FormCreate()
{
    // In table order into a list sorted without regard to case.
    QStringList names;
    for (const char* name : GenreNames)
        names << QString::fromLatin1(name);
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    JGenre->addItems(names);
    JGenre->setCurrentIndex(0);
}

void TJobForm::LoadJob(const TJob& job, int number, int count)
{
    setWindowTitle(QStringLiteral("Job-Einstellungen (%1/%2)").arg(number).arg(count));
    BOK->setText(number == count ? QStringLiteral("Fertig >>")
                                 : QStringLiteral("Nächste Datei >>"));
    JDoIt->setChecked(job.DoIt);
    JIn->setText(job.InFile);
    JIn->setCursorPosition(int(JIn->text().size())); // the file name in view
    JOut->setText(job.OutFile);
    const QString format = FormatName(job.Format);
    if (!format.isEmpty())
        JFormat->setText(format);
    // The source's own tags (a job carries them with AddTag) where it has
    // them; the rest as before, so album mode keeps what the source lacks.
    const bool keep = JAlbumMode->isChecked();
    const TJob none;
    const TJob& source = job.AddTag ? job : none;
    JTitle->setText(source.Title);
    for (const auto& [edit, text] : {std::pair<QLineEdit*, const QString&>{JArtist, source.Artist},
                                     {JAlbum, source.Album},
                                     {JYear, source.Year},
                                     {JComment, source.Comment}})
        if (!text.isEmpty() || !keep)
            edit->setText(text);
    // A long text shows from its start (setText leaves the caret at its end).
    for (QLineEdit* edit : {JTitle, JArtist, JAlbum, JYear, JComment})
        edit->setCursorPosition(0);
    if (job.AddTag && job.Genre < GenreCount)
        SelectGenre(QString::fromLatin1(GenreNames[job.Genre]));
    else if (!source.GenreName.isEmpty())
        SelectGenre(source.GenreName);
    else if (!keep)
        SelectGenre(QString());
    if (source.Track > 0) {
        // Ticked for the source's number; the user's own tick comes back
        // with the next job that has none.
        if (!trackFromSource_)
            userUseTrack_ = JUseTrack->isChecked();
        trackFromSource_ = true;
        JUseTrack->setChecked(true);
        JTrackCtl->setValue(source.Track);
    } else {
        if (trackFromSource_)
            JUseTrack->setChecked(userUseTrack_);
        trackFromSource_ = false;
    }
    if (source.Track == 0 && JAutoAdvance->isChecked()) {
        JTrackCtl->setValue(JTrackCtl->value() + 1); // stays within 1..99, no wrap
    }
    UpdateMain();
}

void TJobForm::StoreJob(TJob& job)
{
    JTrack->interpretText(); // a half-typed number falls back to the last valid one
    // Paths are kept whole: a cut path names another file.
    job.OutFile = JOut->text();
    job.DoIt = JDoIt->isChecked();
    job.AddTag = JAddTag->isChecked();
    job.Title = JTitle->text();
    job.Artist = JArtist->text();
    job.Album = JAlbum->text();
    job.Year = CutText(JYear->text(), ID3YearCapacity);
    if (!extraGenre_.isEmpty() && JGenre->currentIndex() == 0) {
        job.Genre = NoGenre; // kept by name for the ID3v2 tag
        job.GenreName = extraGenre_;
    } else {
        job.Genre = uint8_t(GenreNumber(JGenre->currentIndex()));
        job.GenreName.clear();
    }
    job.Track = JUseTrack->isChecked() ? uint8_t(JTrack->value()) : 0;
    job.Comment = JComment->text();
}

void TJobForm::UpdateMain()
{
    const bool on = JDoIt->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{LIn, JIn, LOut, JOut, BBrowse, LFormat, JFormat, JAddTag})
        w->setEnabled(on);
    UpdateID3();
}

void TJobForm::UpdateID3()
{
    const bool on = JAddTag->isChecked() && JDoIt->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             LTitle, JTitle, LArtist, JArtist, LAlbum, JAlbum, LYear, JYear, LGenre, JGenre,
             LComment, JComment, JUseTrack, JAlbumMode, LAlbumMode})
        w->setEnabled(on);
    UpdateV11();
}

void TJobForm::UpdateV11()
{
    const bool on = JUseTrack->isChecked() && JAddTag->isChecked() && JDoIt->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{JTrack, JAutoAdvance})
        w->setEnabled(on);
}

void TJobForm::BBrowseClick()
{
    const QFileInfo out(JOut->text());
    TSaveDialog* dialog = SaveDialog();
    // An output folder's subfolders are made by the run: until then the
    // nearest one there.
    dialog->setDirectory(ExistingFolderOf(JOut->text()));
    dialog->selectFile(out.fileName());
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty())
        JOut->setText(QDir::toNativeSeparators(files.first()));
}

TSaveDialog* TJobForm::SaveDialog()
{
    if (!saveDialog_)
        saveDialog_ = new TSaveDialog(this);
    return saveDialog_;
}

void TJobForm::SelectGenre(const QString& name)
{
    // A genre outside the list is shown as an entry of its own at the top,
    // for this job (and the next ones of an album) only.
    const int known = GenreOfName(name);
    const bool extra = !name.isEmpty() && known < 0;
    if (!extraGenre_.isEmpty() && (!extra || name != extraGenre_)) {
        JGenre->removeItem(0);
        extraGenre_.clear();
    }
    if (extra && extraGenre_.isEmpty()) {
        JGenre->insertItem(0, name);
        extraGenre_ = name;
    }
    if (extra)
        JGenre->setCurrentIndex(0);
    else if (known >= 0)
        JGenre->setCurrentIndex(JGenre->findText(QLatin1String(GenreNames[known])));
    else
        JGenre->setCurrentIndex(extraGenre_.isEmpty() ? 0 : 1); // the first name of the list
}

int TJobForm::GenreNumber(int itemIndex) const
{
    const QString name = JGenre->itemText(itemIndex);
    for (int i = 0; i < GenreCount; ++i)
        if (name == QLatin1String(GenreNames[i]))
            return i;
    return 0;
}

void TJobForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        return; // only the close box and Abbrechen cancel
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses a focused button, and does nothing in an edit.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool QueryJob(int i)
{
    if (i < 0 || size_t(i) >= Jobs.size())
        return false;
    // Read here, job by job in list order, as album mode and track
    // auto-advance expect them.
    TakeSourceTags(Jobs[size_t(i)]);
    JobForm->LoadJob(Jobs[size_t(i)], i + 1, int(Jobs.size()));
    if (JobForm->exec() != QDialog::Accepted || size_t(i) >= Jobs.size())
        return false;
    JobForm->StoreJob(Jobs[size_t(i)]);
    return true;
}

bool QueryAllJobs()
{
    for (size_t i = 0; i < Jobs.size(); ++i)
        if (!QueryJob(int(i)))
            return false;
    return true;
}
