/*
 * Builds the encoder settings window from fixed pixel coordinates, fills it from the preset file
 * and writes its state back on the way out. The constructor creates the controls, names them for
 * screen readers, sets the Tab order, connects the handlers and runs FormCreate, which opens the
 * file and loads the stored values. From then on small Update methods keep dependent controls and
 * labels in step with what is chosen. Encoder settings pass in both directions through a bundle of
 * control pointers handed to free functions. The open file is shared through the global
 * PresetFile, which is valid from FormCreate until FormDestroy has saved.
 */
#include "ui/MainForm.h"

#include "desktop/Accessible.h"
#include "desktop/Fonts.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "presets/IniFile.h"
#include "presets/PresetCombo.h"
#include "presets/PresetList.h"
#include "presets/PresetSection.h"
#include "ui/FerloApplication.h"
#include "ui/FolderOptions.h"
#include "ui/MessageBoxes.h"
#include "ui/ParallelRunsMenu.h"
#include "ui/Program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>

TMainForm* MainForm = nullptr;
// Does not own the file: it points at what presetFile_ of the current window holds. FormCreate
// sets it, FormDestroy or the destructor clears it, and null means that no file is open. The paint
// event, the held-back write and the saving step test it for that reason before they touch the
// file.
IniFile* PresetFile = nullptr;
const char* const PresetFileName = "Ferlo389.ini";
// The line breaks are bare carriage returns, and this text goes to ShowMessage with them as they
// stand. The hints use the same breaks, but AssignHints turns those into line feeds first.
const char16_t* const EncoderMissingText =
    u"Es wurde keine LAME.EXE im aktuellen Verzeichnis gefunden.\r"
    u"Daher können keine Dateien codiert werden.\r\r"
    u"Bitte klicken Sie auf das kleine MP3-Symbol in der Programmoberfläche,\r"
    u"um zu erfahren, woher man eine LAME.EXE bekommen kann.";

namespace {

// Returns the widget with its own type, so that creating, naming and placing it fit into one
// expression. The object name is more than a debugging aid: AssignHints finds the controls by it,
// so it has to match the names in MainFormHints letter for letter. The position counts from the
// parent's top left corner, which for controls in a group box is the box and not the window.
template <class W> W* Place(W* w, const char* name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// A label grows to the right when its text needs more than its width.
void GrowToText(QLabel* l)
{
    // The size hint depends on the font the label has at this moment, so a label given a wider
    // font later has to be passed in again. The width only ever grows; a short text leaves the
    // designed size as it is.
    if (l->sizeHint().width() > l->width())
        l->resize(l->sizeHint().width(), l->height());
}

QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height,
              const QString& text)
{
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    // The alignment to the left matters for the growing: the text's start stays where it was
    // designed and only the free right edge moves.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    GrowToText(l);
    return l;
}

// A label that keeps its size, for headings aligned within it.
QLabel* FixedLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                   const QString& text, Qt::Alignment align)
{
    // Growing to the right would shift a centred or right-aligned text, because its position
    // follows from the width. The column headings of the rate grid, for example, are 17 pixels
    // wide so that each stays centred over its buttons.
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    l->setAlignment(align | Qt::AlignTop);
    return l;
}

// Moves a label beside an edit or a list onto the line of that control's
// text. Windows draws such text 3 pixels below the control's top, where the
// designed positions put the label; here it is centred in the control.
void AlignWithTextOf(QLabel* label, const QWidget* control)
{
    // Both positions must count from the same parent, so label and control have to be siblings.
    // The added 1 rounds an odd gap up: a control at y 16 with height 21 and a text line of 14
    // gives 16 + (21 - 14 + 1) / 2 = 20. The line height comes from the label's font, so that font
    // has to be final before the call.
    const int line = label->fontMetrics().height();
    label->move(label->x(), control->y() + (control->height() - line + 1) / 2);
}

// As on Windows, Tab enters a group of radio buttons at its checked button,
// or at the first one while none is checked; the arrow keys move within it.
void TabToCheckedButton(const QList<QRadioButton*>& group)
{
    // The list is captured by value because the connections below go on using it long after the
    // parameter is gone. The function works out the state of the whole group afresh from the
    // buttons, so it does not matter which of them set it off or how often it runs.
    const auto update = [group] {
        const bool anyChecked =
            std::any_of(group.begin(), group.end(), [](QRadioButton* b) { return b->isChecked(); });
        for (QRadioButton* b : group) {
            // StrongFocus accepts Tab and click, ClickFocus the click alone. The buttons passed
            // over by Tab can therefore still be reached with the mouse.
            const bool stop = anyChecked ? b->isChecked() : b == group.first();
            b->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    // Moving the choice from one button to another emits toggled for both, so update runs twice
    // and the last run sees the final state. The button is also the context object, which ends its
    // connection when it is destroyed.
    for (QRadioButton* b : group)
        QObject::connect(b, &QAbstractButton::toggled, b, update);
    // The designed choice was made before these connections existed, so no signal has reported it.
    // Without this call the buttons would keep their default focus policies until the first
    // change.
    update();
}

QRadioButton* Radio(QWidget* parent, const char* name, int left, int top, int width,
                    const QString& text = QString())
{
    // The text is left out for the nine buttons of the rate grid. Those get their spoken names in
    // NameForScreenReaders instead, while their visible captions are the headings around the grid.
    return Place(new QRadioButton(text, parent), name, left, top, width, 17);
}

QCheckBox* Check(QWidget* parent, const char* name, int left, int top, int width,
                 const QString& text)
{
    return Place(new QCheckBox(text, parent), name, left, top, width, 17);
}

QGroupBox* Group(QWidget* parent, const char* name, int left, int top, int width, int height,
                 const QString& title)
{
    return Place(new QGroupBox(title, parent), name, left, top, width, height);
}

QComboBox* RateCombo(QWidget* parent, const char* name, int left, int top)
{
    // The list stays empty here. FormCreate puts the bitrates in before any stored setting is
    // written to the controls.
    auto* c = Place(new QComboBox(parent), name, left, top, 41, 21);
    c->setMaxVisibleItems(20);
    return c;
}

QSlider* TrackBar(QWidget* parent, const char* name, int left, int top, int width, int pos)
{
    auto* s = Place(new QSlider(Qt::Horizontal, parent), name, left, top, width, 25);
    // The range is set before the value because a slider limits its value to the range in force.
    // The ten positions 0 to 9 are the steps that the hints of both sliders describe, and pos has
    // to lie among them.
    s->setRange(0, 9);
    s->setPageStep(2);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(1);
    s->setValue(pos);
    return s;
}

QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, const QString& text)
{
    return Place(new QLineEdit(text, parent), name, left, top, 37, 21);
}

} // namespace

// The order of the steps is fixed. The controls must exist before anything names, orders or
// connects them, and the handlers are connected after the designed states are set, so none of them
// runs on a half-built window. FormCreate comes last because loading the settings relies on those
// handlers. Should it throw, the window keeps its controls with whatever values they had by then.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    // CustomizeWindowHint switches off the default decorations, so the title bar carries just what
    // is listed. The maximize button is left out to go with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The icon is the application's, given once the first paint is out.
    setWindowTitle(QStringLiteral("Ferlo - Encodereinstellungen"));
    // Has to come before CreateControls, since the labels measure their text in the font they
    // inherit from the window.
    setFont(WindowFont());
    // The coordinates in CreateControls are laid out for exactly this area. The right column ends
    // at 248 + 161 = 409 and the lower boxes at 264 + 73 and 216 + 121, both 337.
    setFixedSize(409, 337);

    CreateControls();
    // A drop anywhere on the window is the window's: no edit or list takes
    // the files as text, they go up to the window and start the batch.
    for (QWidget* control : findChildren<QWidget*>())
        control->setAcceptDrops(false);
    NameForScreenReaders();
    SetTabOrder();
    ConnectHandlers();
    // A failure ends FormCreate only: it is shown and the window still opens.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        TFerloApplication::ShowError(QString::fromUtf8(e.what()));
    }
}

// The comparison protects a newer window: if another one has already put its own file into
// PresetFile, that pointer stays. Otherwise it is cleared here, before the member presetFile_
// frees the file and would leave the global dangling.
TMainForm::~TMainForm()
{
    // Only when the saving step did not get to free it.
    if (PresetFile == presetFile_.get())
        PresetFile = nullptr;
}

void TMainForm::CreateControls()
{
    // Designed states only; no handler is connected yet.
    const QFont bold = BoldWindowFont();
    // Explicitly plain and smoothed (the window font sets its hinting), so
    // that nothing of the group captions' font passes on to the controls
    // inside.
    QFont plain = WindowFont();
    plain.setBold(false);
    plain.setStyleStrategy(QFont::PreferDefault);

    LPreset = Label(this, "LPreset", 0, 3, 40, 13, QStringLiteral("Preset:"));
    LPreset->setFont(bold);
    // Label has already fitted the width, but to the plain window font. The bold text can need
    // more, so it is measured a second time.
    GrowToText(LPreset);
    SPreset = Place(new QComboBox(this), "SPreset", 42, 0, 255, 21);
    SPreset->setEditable(true);
    // The field accepts a typed name for a new preset. NoInsert keeps the combo box from adding
    // that text to its list on Enter, so an entry does not appear without a preset behind it.
    SPreset->setInsertPolicy(QComboBox::NoInsert);
    SPreset->setMaxVisibleItems(8);

    // Radio buttons with the same parent exclude each other. The group box is thus what makes
    // these five one choice, independent of the channel and sample rate buttons in their own
    // boxes.
    SModeBox = Group(this, "SModeBox", 0, 24, 129, 105, QStringLiteral("Codiermodus"));
    SMCBR = Radio(SModeBox, "SMCBR", 8, 16, 41, QStringLiteral("CBR"));
    SMABR = Radio(SModeBox, "SMABR", 8, 32, 41, QStringLiteral("ABR"));
    SMVBRold = Radio(SModeBox, "SMVBRold", 8, 48, 65, QStringLiteral("VBR (alt)"));
    SMVBRmix = Radio(SModeBox, "SMVBRmix", 8, 64, 65, QStringLiteral("VBR (mix)"));
    SMVBRnew = Radio(SModeBox, "SMVBRnew", 8, 80, 73, QStringLiteral("VBR (neu)"));
    SMCBR->setChecked(true);

    SChanBox = Group(this, "SChanBox", 0, 136, 129, 121, QStringLiteral("Kanalmodus"));
    SCAuto = Radio(SChanBox, "SCAuto", 8, 16, 81, QStringLiteral("Automatisch"));
    SCMono = Radio(SChanBox, "SCMono", 8, 32, 49, QStringLiteral("Mono"));
    SCStereo = Radio(SChanBox, "SCStereo", 8, 48, 57, QStringLiteral("Stereo"));
    SCJS = Radio(SChanBox, "SCJS", 8, 64, 81, QStringLiteral("Joint Stereo"));
    SCForce = Radio(SChanBox, "SCForce", 8, 80, 89, QStringLiteral("M/S erzwingen"));
    SCJSAuto = Radio(SChanBox, "SCJSAuto", 8, 96, 57, QStringLiteral("Auto-JS"));
    SCAuto->setChecked(true);

    SQualBox = Group(this, "SQualBox", 136, 24, 105, 49, QStringLiteral("Codierqualität"));
    SQuality = TrackBar(SQualBox, "SQuality", 2, 16, 87, 2);
    LQuality = Label(SQualBox, "LQuality", 92, 18, 6, 13, QStringLiteral("2"));

    SCBRBox = Group(this, "SCBRBox", 136, 80, 105, 129, QStringLiteral("Bitrate"));
    SCBRRate = RateCombo(SCBRBox, "SCBRRate", 8, 16);
    LCBRRate = Label(SCBRBox, "LCBRRate", 52, 19, 22, 13, QStringLiteral("kbps"));

    // Takes exactly the place of the bitrate box above: left 136, top 80, 105 by 129. UpdateMode
    // shows one of the two and hides the other, so a change to the position or size of one has to
    // be made to both.
    SVBRBox = Group(this, "SVBRBox", 136, 80, 105, 129, QStringLiteral("VBR-Optionen"));
    SVBRMin = RateCombo(SVBRBox, "SVBRMin", 8, 16);
    LVBRMin = Label(SVBRBox, "LVBRMin", 52, 19, 41, 13, QStringLiteral("kbps min"));
    SVBRMax = RateCombo(SVBRBox, "SVBRMax", 8, 40);
    LVBRMax = Label(SVBRBox, "LVBRMax", 52, 43, 45, 13, QStringLiteral("kbps max"));
    SVBRForce = Check(SVBRBox, "SVBRForce", 8, 64, 95, QStringLiteral("Limit erzwingen"));
    SVBRTag = Check(SVBRBox, "SVBRTag", 8, 81, 89, QStringLiteral("Xing-VBR-Tag"));
    SVBRTag->setChecked(true);
    LVBRQualX = Label(SVBRBox, "LVBRQualX", 8, 101, 12, 13, QStringLiteral("Q:"));
    SVBRQual = TrackBar(SVBRBox, "SVBRQual", 18, 99, 73, 5);
    LVBRQual = Label(SVBRBox, "LVBRQual", 92, 101, 6, 13, QStringLiteral("5"));

    SRateBox = Group(this, "SRateBox", 136, 216, 105, 121, QStringLiteral("Samplerate"));
    SRateAuto = Radio(SRateBox, "SRateAuto", 8, 16, 81, QStringLiteral("Automatisch"));
    LRate1 = FixedLabel(SRateBox, "LRate1", 31, 34, 17, 13, QStringLiteral("1"), Qt::AlignHCenter);
    LRate2 = FixedLabel(SRateBox, "LRate2", 46, 34, 17, 13, QStringLiteral("½"), Qt::AlignHCenter);
    LRate4 = FixedLabel(SRateBox, "LRate4", 62, 34, 17, 13, QStringLiteral("¼"), Qt::AlignHCenter);
    LRateA = FixedLabel(SRateBox, "LRateA", 8, 48, 22, 13, QStringLiteral("32"), Qt::AlignRight);
    LRateB = FixedLabel(SRateBox, "LRateB", 8, 64, 22, 13, QStringLiteral("44,1"), Qt::AlignRight);
    LRateC = FixedLabel(SRateBox, "LRateC", 8, 80, 22, 13, QStringLiteral("48"), Qt::AlignRight);
    // The grid is base rate by divisor: the letters A, B and C are the rows 32, 44,1 and 48 kHz,
    // the digits 1, 2 and 4 the columns. SRateB2 is 44,1 kHz divided by 2, which makes 22,05 kHz.
    // The button for the automatic rate shares the parent, so choosing it clears the grid and the
    // other way round.
    SRateA1 = Radio(SRateBox, "SRateA1", 32, 48, 15);
    SRateA2 = Radio(SRateBox, "SRateA2", 48, 48, 15);
    SRateA4 = Radio(SRateBox, "SRateA4", 64, 48, 15);
    SRateB1 = Radio(SRateBox, "SRateB1", 32, 64, 15);
    SRateB2 = Radio(SRateBox, "SRateB2", 48, 64, 15);
    SRateB4 = Radio(SRateBox, "SRateB4", 64, 64, 15);
    SRateC1 = Radio(SRateBox, "SRateC1", 32, 80, 15);
    SRateC2 = Radio(SRateBox, "SRateC2", 48, 80, 15);
    SRateC4 = Radio(SRateBox, "SRateC4", 64, 80, 15);
    SRateB1->setChecked(true);
    // Starts empty. UpdateRate fills it once FormCreate reaches UpdateAll, or earlier if loading
    // the settings changes the chosen rate.
    LRate = FixedLabel(SRateBox, "LRate", 16, 100, 81, 13, QString(), Qt::AlignHCenter);

    SHdrBox = Group(this, "SHdrBox", 248, 196, 161, 121, QStringLiteral("Header-/Stream-Optionen"));
    SOriginal = Check(SHdrBox, "SOriginal", 8, 16, 73, QStringLiteral("Original-Bit"));
    SCopyrighted = Check(SHdrBox, "SCopyrighted", 8, 32, 81, QStringLiteral("Copyright-Bit"));
    SCRC = Check(SHdrBox, "SCRC", 8, 48, 97, QStringLiteral("CRC hinzufügen"));
    SRes = Check(SHdrBox, "SRes", 8, 64, 137, QStringLiteral("Bit-Reservoir verwenden"));
    SFreeForm = Check(SHdrBox, "SFreeForm", 8, 80, 145, QStringLiteral("»Free Format« verwenden"));
    SStrictISO = Check(SHdrBox, "SStrictISO", 8, 96, 121, QStringLiteral("ISO streng beachten"));
    SOriginal->setChecked(true);
    SRes->setChecked(true);

    SMaskBox = Group(this, "SMaskBox", 0, 264, 129, 73, QStringLiteral("Maskierung"));
    SATHOnly = Check(SMaskBox, "SATHOnly", 8, 16, 113, QStringLiteral("nur ATH verwenden"));
    SNoShort = Check(SMaskBox, "SNoShort", 8, 32, 113, QStringLiteral("keine kurzen Blöcke"));
    SVoice = Check(SMaskBox, "SVoice", 8, 48, 97, QStringLiteral("Sprachmodus"));

    SFilterBox = Group(this, "SFilterBox", 248, 52, 161, 137, QStringLiteral("Filter"));
    SNoFilters =
        Check(SFilterBox, "SNoFilters", 8, 16, 129, QStringLiteral("keine Filter verwenden"));
    // The edits and the width boxes below are created enabled although both filters start
    // unticked. UpdateFilters brings them into line when FormCreate calls UpdateAll.
    SFHPen = Check(SFilterBox, "SFHPen", 8, 40, 89, QStringLiteral("Hochpaßfilter:"));
    SFHPfreq = Edit(SFilterBox, "SFHPfreq", 100, 38, QStringLiteral("30"));
    Hz1 = Label(SFilterBox, "Hz1", 140, 41, 12, 13, QStringLiteral("Hz"));
    SFHPWen = Check(SFilterBox, "SFHPWen", 24, 64, 75, QStringLiteral("Filterbreite:"));
    SFHPwfreq = Edit(SFilterBox, "SFHPwfreq", 100, 62, QStringLiteral("5"));
    Hz2 = Label(SFilterBox, "Hz2", 140, 65, 12, 13, QStringLiteral("Hz"));
    SFLPen = Check(SFilterBox, "SFLPen", 8, 88, 89, QStringLiteral("Tiefpaßfilter:"));
    SFLPfreq = Edit(SFilterBox, "SFLPfreq", 100, 86, QStringLiteral("15500"));
    Hz3 = Label(SFilterBox, "Hz3", 140, 89, 12, 13, QStringLiteral("Hz"));
    SFLPWen = Check(SFilterBox, "SFLPWen", 24, 112, 75, QStringLiteral("Filterbreite:"));
    SFLPWfreq = Edit(SFilterBox, "SFLPWfreq", 100, 110, QStringLiteral("2325"));
    Hz4 = Label(SFilterBox, "Hz4", 140, 113, 12, 13, QStringLiteral("Hz"));

    BAdd = Place(new QPushButton(QStringLiteral("Hinzufügen"), this), "BAdd", 296, 0, 64, 21);
    BDel = Place(new QPushButton(QStringLiteral("Löschen"), this), "BDel", 360, 0, 49, 21);
    SID3 = Check(this, "SID3", 248, 320, 105, QStringLiteral("Tags hinzufügen"));
    SImmed = Check(this, "SImmed", 356, 320, 53, QStringLiteral("sofort"));
    SImmed->setChecked(true);

    Logo = Place(new QFrame(this), "Logo", 248, 25, 161, 24);
    Logo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Logo->setLineWidth(1);
    BInfo = Place(new QToolButton(Logo), "BInfo", 1, 1, 23, 22);
    BInfo->setAutoRaise(true);
    // Keeps the button out of the Tab order, which is why SetTabOrder does not list it. From the
    // keyboard the info window opens with F1.
    BInfo->setFocusPolicy(Qt::NoFocus);
    BInfo->setIcon(ProgramIcon()); // 16 pixels is the designed picture
    BInfo->setIconSize(QSize(16, 16));
    const QFont logo = LogoFont();
    // Right-aligned, so that the two labels read as one word.
    LLogo1 = FixedLabel(Logo, "LLogo1", 25, -1, 73, 25, QStringLiteral("Ferlo"), Qt::AlignRight);
    // Starts at 97, one pixel before the end of the first label at 25 + 73 = 98. The two texts
    // meet there, the first set against its right edge and the second against its left.
    LLogo2 = FixedLabel(Logo, "LLogo2", 97, -1, 59, 25, QStringLiteral("/389"), Qt::AlignLeft);
    const std::pair<QLabel*, QColor> logos[] = {{LLogo1, QColor(0, 64, 128)},
                                                {LLogo2, QColor(128, 64, 0)}};
    for (const auto& [label, colour] : logos) {
        label->setFont(logo);
        // The label's own palette is copied and one colour replaced, so its other colours stay as
        // they were. WindowText is the role a label draws its text in.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }

    for (QGroupBox* box : {SModeBox, SChanBox, SQualBox, SCBRBox, SVBRBox, SRateBox, SHdrBox,
                           SMaskBox, SFilterBox}) {
        // The bold font is meant for the caption but would pass to everything inside the box. The
        // direct children are therefore given the plain font explicitly, and widgets deeper down
        // take theirs from those children.
        box->setFont(bold);
        for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->setFont(plain);
    }
    // With the fonts in place.
    for (const auto& [label, control] : {std::pair<QLabel*, QWidget*>{LCBRRate, SCBRRate},
                                         {LVBRMin, SVBRMin},
                                         {LVBRMax, SVBRMax},
                                         {Hz1, SFHPfreq},
                                         {Hz2, SFHPwfreq},
                                         {Hz3, SFLPfreq},
                                         {Hz4, SFLPWfreq}})
        AlignWithTextOf(label, control);
}

// Works from the captions already in place, so it has to run after CreateControls. A caption
// changed there changes the spoken name with it, except for the rate buttons and the info button,
// whose names are written out here.
void TMainForm::NameForScreenReaders()
{
    // Each control by what is read beside it: a label as its buddy, else
    // the text that stands in for one.
    for (const auto& [label, control] : {std::pair<QLabel*, QWidget*>{LPreset, SPreset},
                                         {LCBRRate, SCBRRate},
                                         {LVBRMin, SVBRMin},
                                         {LVBRMax, SVBRMax},
                                         {LVBRQualX, SVBRQual}})
        label->setBuddy(control);
    // An editable combo box contains a line edit of its own. The label's buddy is the combo box,
    // so the field inside is named separately.
    SPreset->lineEdit()->setAccessibleName(LPreset->text());
    SQuality->setAccessibleName(SQualBox->title());
    // The two widths by their filter, so that they can be told apart.
    const QString width = SFHPWen->text().chopped(1); // "Filterbreite"
    // With the colon cut off the width's caption, the name becomes "Hochpaßfilter: Filterbreite".
    // The low-pass one is put together in the same way.
    SFHPWen->setAccessibleName(SFHPen->text() + u' ' + width);
    SFLPWen->setAccessibleName(SFLPen->text() + u' ' + width);
    // Must follow the two lines that name the width boxes. An edit takes its check box's spoken
    // name where there is one and its caption otherwise; run earlier, both width edits would be
    // called just "Filterbreite:".
    for (const auto& [check, edit] : {std::pair<QCheckBox*, QLineEdit*>{SFHPen, SFHPfreq},
                                      {SFHPWen, SFHPwfreq},
                                      {SFLPen, SFLPfreq},
                                      {SFLPWen, SFLPWfreq}})
        edit->setAccessibleName(check->accessibleName().isEmpty() ? check->text()
                                                                  : check->accessibleName());
    // The grid buttons show no caption; their rate is read off the headings.
    const std::pair<QRadioButton*, const char*> rates[] = {
        {SRateA1, "32 kHz"},   {SRateA2, "16 kHz"},    {SRateA4, "8 kHz"},
        {SRateB1, "44,1 kHz"}, {SRateB2, "22,05 kHz"}, {SRateB4, "11,025 kHz"},
        {SRateC1, "48 kHz"},   {SRateC2, "24 kHz"},    {SRateC4, "12 kHz"}};
    for (const auto& [button, name] : rates)
        button->setAccessibleName(QString::fromLatin1(name));
    // The headings, the values beside the sliders and the chosen rate are
    // read with the controls they stand beside, not as texts of their own.
    MarkAsLabelFor(LRate1, {SRateA1, SRateB1, SRateC1});
    MarkAsLabelFor(LRate2, {SRateA2, SRateB2, SRateC2});
    MarkAsLabelFor(LRate4, {SRateA4, SRateB4, SRateC4});
    // Each grid button is thus tied to two headings, its column above and its row here. SRateB2,
    // for instance, belongs to both LRate2 and LRateB.
    MarkAsLabelFor(LRateA, {SRateA1, SRateA2, SRateA4});
    MarkAsLabelFor(LRateB, {SRateB1, SRateB2, SRateB4});
    MarkAsLabelFor(LRateC, {SRateC1, SRateC2, SRateC4});
    MarkAsLabelFor(LRate, {SRateAuto, SRateA1, SRateA2, SRateA4, SRateB1, SRateB2, SRateB4, SRateC1,
                           SRateC2, SRateC4});
    MarkAsLabelFor(LQuality, {SQuality});
    MarkAsLabelFor(LVBRQual, {SVBRQual});
    BInfo->setAccessibleName(QStringLiteral("Info"));
    // The logo reads as the one word its two labels show.
    Logo->setAccessibleName(LLogo1->text() + LLogo2->text());
    for (QLabel* label : {LLogo1, LLogo2})
        MarkAsLabelFor(label, {Logo});
}

// Each call puts the second widget directly behind the first, so the pairs have to be linked from
// front to back; another sequence would tear apart a stretch already joined. A new control needs
// its place in the list, or its position in the Tab order is left to the order of creation.
void TMainForm::SetTabOrder()
{
    // The window's order, each group box's controls in their own order.
    // clang-format off
    QWidget* const order[] = {
        SPreset,
        SMCBR, SMABR, SMVBRold, SMVBRmix, SMVBRnew,
        SCAuto, SCMono, SCStereo, SCJS, SCForce, SCJSAuto,
        SQuality,
        SCBRRate,
        SVBRMin, SVBRMax, SVBRForce, SVBRTag, SVBRQual,
        SRateC1, SRateB1, SRateA1, SRateC2, SRateB2, SRateA2, SRateC4, SRateB4, SRateA4, SRateAuto,
        SOriginal, SCopyrighted, SCRC, SRes, SFreeForm, SStrictISO,
        SATHOnly, SNoShort, SVoice,
        SNoFilters, SFHPen, SFHPfreq, SFHPWen, SFHPwfreq, SFLPen, SFLPfreq, SFLPWen, SFLPWfreq,
        BAdd, BDel, SID3, SImmed,
    };
    // clang-format on
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Each group in its own tab order.
    TabToCheckedButton({SMCBR, SMABR, SMVBRold, SMVBRmix, SMVBRnew});
    TabToCheckedButton({SCAuto, SCMono, SCStereo, SCJS, SCForce, SCJSAuto});
    // The first entry is where Tab goes while no button is checked, here SRateC1. The sequence
    // matches the list above, which runs down the grid's columns from the highest base rate to the
    // lowest.
    TabToCheckedButton({SRateC1, SRateB1, SRateA1, SRateC2, SRateB2, SRateA2, SRateC4, SRateB4,
                        SRateA4, SRateAuto});
}

// The handlers take no arguments and read the controls themselves, so the value a signal carries
// is dropped. That also lets the same methods serve UpdateAll, where there is no signal.
void TMainForm::ConnectHandlers()
{
    // toggled and valueChanged, so that changes made by the program run them too.
    for (QRadioButton* b : {SMCBR, SMABR, SMVBRold, SMVBRmix, SMVBRnew})
        connect(b, &QRadioButton::toggled, this, &TMainForm::UpdateMode);
    connect(SQuality, &QSlider::valueChanged, this, &TMainForm::UpdateQuality);
    connect(SVBRQual, &QSlider::valueChanged, this, &TMainForm::UpdateVBRQuality);
    // A change of rate signals twice, once for the button that goes off and once for the one that
    // comes on. UpdateRate looks for the checked button each time, so the order of the two does
    // not matter.
    for (QRadioButton* b : {SRateAuto, SRateA1, SRateA2, SRateA4, SRateB1, SRateB2, SRateB4,
                            SRateC1, SRateC2, SRateC4})
        connect(b, &QRadioButton::toggled, this, &TMainForm::UpdateRate);
    for (QCheckBox* b : {SFHPen, SFHPWen, SFLPen, SFLPWen})
        connect(b, &QCheckBox::toggled, this, &TMainForm::UpdateFilters);
    connect(SID3, &QCheckBox::toggled, this, &TMainForm::UpdateID3);
    ConnectPresetCommands();
    connect(BInfo, &QToolButton::clicked, this, &TMainForm::BInfoClick);
    // Keys for what otherwise needs the mouse: files without a drag, the info window.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
            &TMainForm::OpenFiles);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            &TMainForm::BInfoClick);
    // The inner call is evaluated first and returns the context menu, to which the folder options
    // are then added. Both sets of entries so end up in one menu.
    AddFolderOptionsMenu(InstallParallelRunsMenu(this), this);
}

namespace {

// Nothing of the file is pending once its last write has returned. The
// parsed copy of a large file is left to the process's end, which takes it
// at once, rather than freed piece by piece on the way out: one such copy at
// a time (a new main window's replaces the last).
IniFile* KeptUntilExit = nullptr;

// Takes the file over from the window. A raw pointer at namespace scope has no destructor, so
// after release nothing frees the object until a later call replaces it.
void KeepUntilExit(std::unique_ptr<IniFile> file)
{
    delete KeptUntilExit;
    KeptUntilExit = file.release();
}

// A start that shows no window writes the held-back default preset then.
constexpr int HeldBackMs = 1000;

// The names are shared by the reads in FormCreate and the writes in SaveSettings. Changing one
// changes both sides together, but values stored under the old name are then no longer found.
const QString LastSettingsSection = QStringLiteral("*LastSettings");
const QString GeneralSection = QStringLiteral("*General");
const QString LastPresetKey = QStringLiteral("LastPreset");
const QString AddID3TagsKey = QStringLiteral("AddID3Tags");
const QString QueryBeforeEncodeKey = QStringLiteral("QueryBeforeEncode");
} // namespace

// Much here depends on the sequence. The bitrate lists are filled before settings are written,
// since an empty list has no entry to select, and the preset list is filled before the last preset
// is selected in it. Other exceptions than a refused write leave the method and are shown by the
// constructor, with the remaining steps skipped.
void TMainForm::FormCreate()
{
    // Before the window is shown: it has no parent to be centred on.
    if (!EncoderFound)
        ShowMessage(nullptr, QString::fromUtf16(EncoderMissingText));
    FillBitrateCombo(SCBRRate);
    FillBitrateCombo(SVBRMin);
    FillBitrateCombo(SVBRMax);
    presetFile_ = std::make_unique<IniFile>(QString::fromLatin1(PresetFileName));
    PresetFile = presetFile_.get();
    // The start is one command: one look at the file for all its reads.
    const IniCommand start(*PresetFile);
    // The only step that can write. A refused write is shown, and the start
    // goes on: the window opens whole, with the default preset in its list.
    // First: its pass over a large file is the start's one look at it.
    try {
        LoadPresets(*PresetFile, TDefaultWrite::Later);
    } catch (const IniWriteError& e) {
        TFerloApplication::ShowError(QString::fromUtf8(e.what()));
    }
    // The default preset of a file without presets is written once the
    // window's first paint is out, or at the latest after a moment where no
    // window is shown (a batch from the command line). The exit, and any
    // other write before, writes it first.
    if (PresetFile->HoldsBack())
        QTimer::singleShot(HeldBackMs, this, &TMainForm::WriteHeldBackPreset);
    // A file without the section, as on a first start, gives the default preset's values. Either
    // way the controls are set in one go from a complete set of settings.
    const TEncoderSettings last = PresetFile->SectionExists(LastSettingsSection)
                                      ? ReadPresetSection(*PresetFile, LastSettingsSection)
                                      : DefaultPreset.Settings;
    WriteSettingsToControls(last);
    FillPresetCombo(SPreset);
    // The fallback is an empty name. SaveSettings writes the field back under the same key, so it
    // has to be loaded even if nothing in the list matches it.
    LastPreset = PresetFile->ReadString(GeneralSection, LastPresetKey, QString());
    SelectLastPreset(SPreset);
    // The keys do not carry the controls' names: AddID3Tags belongs to SID3 and QueryBeforeEncode
    // to SImmed. Without an entry the first is off and the second on.
    SID3->setChecked(PresetFile->ReadBool(GeneralSection, AddID3TagsKey, false));
    SImmed->setChecked(PresetFile->ReadBool(GeneralSection, QueryBeforeEncodeKey, true));
    ReadParallelRunsOption(*PresetFile, GeneralSection);
    ReadFolderOptions(*PresetFile, GeneralSection);
    AssignHints();
    // Needed although the handlers are connected, because the signals come only with a change. If
    // the stored rate is 44100 Hz, SRateB1 was checked from the design on, no toggled is emitted,
    // and LRate would stay empty without this call.
    UpdateAll();
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The flag queues the write once from here, however many paint events follow. A timer of 0
    // runs after control has returned to the event loop, so the write to disk does not delay the
    // painting in progress. The longer timer started in FormCreate leads to the same method.
    if (!heldBackQueued_ && PresetFile && PresetFile->HoldsBack()) {
        heldBackQueued_ = true;
        QTimer::singleShot(0, this, &TMainForm::WriteHeldBackPreset);
    }
}

// Called by timers, which can still fire after FormDestroy has given the file away while the
// window exists; hence the test for null. A refused write is shown here because an exception must
// not travel out through Qt's event loop.
void TMainForm::WriteHeldBackPreset()
{
    if (!PresetFile)
        return;
    try {
        PresetFile->WriteHeldBack();
    } catch (const IniWriteError& e) {
        TFerloApplication::ShowError(QString::fromUtf8(e.what()));
    }
}

// Saving comes first, as it needs both the controls and PresetFile. After that the global is
// cleared before ownership moves on, and a second call finds null and returns. If the saving
// throws, the steps after it are skipped and the file stays with the window until the destructor.
void TMainForm::FormDestroy()
{
    if (!PresetFile)
        return;
    SaveSettings();
    PresetFile = nullptr;
    KeepUntilExit(std::move(presetFile_));
}

void TMainForm::SaveSettings()
{
    if (!PresetFile)
        return;
    const TEncoderSettings settings = ReadSettingsFromControls();
    // The last settings and the general values in one atomic write:
    // one sync at exit, and a refused write leaves none of them half-saved.
    // Ticked counts for SImmed, enabled or not.
    IniKeyValues general{{LastPresetKey, LastPreset},
                         {AddID3TagsKey, IniFile::BoolText(SID3->isChecked())},
                         {QueryBeforeEncodeKey, IniFile::BoolText(SImmed->isChecked())},
                         ParallelRunsEntry()};
    // The counterpart of ReadFolderOptions in FormCreate. The entries join the same list so that
    // they go out in the one write below.
    for (const auto& entry : FolderOptionsEntries())
        general << entry;
    PresetFile->WriteSections(
        {{LastSettingsSection, PresetSectionKeys(settings)}, {GeneralSection, general}});
}

// An entry can name several controls, separated by blanks: "SFLPen SFLPfreq SFLPWen SFLPWfreq"
// gives the same text to all four. The lookup is by object name and distinguishes upper and lower
// case. A name that matches nothing is skipped without a message, so a control renamed in
// CreateControls simply loses its hint.
void TMainForm::AssignHints()
{
    for (int i = 0; i < MainFormHintCount; ++i) {
        QString text = QString::fromUtf16(MainFormHints[i].Text);
        // Qt breaks plain tooltip text at line feeds, whereas the table is written with carriage
        // returns.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList names =
            QString::fromLatin1(MainFormHints[i].Controls).split(QLatin1Char(' '));
        for (const QString& name : names)
            if (QWidget* w = findChild<QWidget*>(name))
                w->setToolTip(text);
    }
}

// CBR and ABR both work with the single bitrate, the three VBR modes with limits and a quality
// factor. The two boxes lie on the same spot, so exactly one is left visible. With neither CBR nor
// ABR checked the VBR box is shown.
void TMainForm::UpdateMode()
{
    if (SMCBR->isChecked() || SMABR->isChecked()) {
        SCBRBox->setVisible(true);
        SVBRBox->setVisible(false);
    } else {
        SVBRBox->setVisible(true);
        SCBRBox->setVisible(false);
    }
}

void TMainForm::UpdateQuality()
{
    LQuality->setText(QString::number(SQuality->value()));
}

void TMainForm::UpdateVBRQuality()
{
    LVBRQual->setText(QString::number(SVBRQual->value()));
}

void TMainForm::UpdateRate()
{
    // The frequencies are the base rate divided by the button's digit, for example 44100 / 4 =
    // 11025 for SRateB4. The automatic choice has no figure and shows a dash. If no button is
    // checked, the label keeps its previous text.
    const std::pair<QRadioButton*, const char16_t*> rates[] = {
        {SRateAuto, u"\u2014"}, {SRateA1, u"32000 Hz"}, {SRateA2, u"16000 Hz"},
        {SRateA4, u"8000 Hz"},  {SRateB1, u"44100 Hz"}, {SRateB2, u"22050 Hz"},
        {SRateB4, u"11025 Hz"}, {SRateC1, u"48000 Hz"}, {SRateC2, u"24000 Hz"},
        {SRateC4, u"12000 Hz"},
    };
    for (const auto& [button, text] : rates)
        if (button->isChecked())
            LRate->setText(QString::fromUtf16(text));
}

// A width belongs to its filter, so switching the filter off also unticks the width, and ticking
// the filter again does not bring it back. Code that sets both must tick the filter first: with
// the filter off, a tick on SFLPWen comes straight back here and is removed at once.
void TMainForm::UpdateFilters()
{
    const auto filter = [](QCheckBox* on, QLineEdit* freq, QCheckBox* widthOn, QLineEdit* width) {
        const bool enabled = on->isChecked();
        freq->setEnabled(enabled);
        widthOn->setEnabled(enabled);
        if (!enabled)
            widthOn->setChecked(false); // runs UpdateFilters again, with no further change
        // Read after the possible unticking above, so the width edit is disabled along with its
        // filter. With the filter on, it follows the width's own tick.
        width->setEnabled(widthOn->isChecked());
    };
    filter(SFLPen, SFLPfreq, SFLPWen, SFLPWfreq);
    filter(SFHPen, SFHPfreq, SFHPWen, SFHPwfreq);
}

void TMainForm::UpdateID3()
{
    // Only the enabling changes, not the tick, unlike with the filter widths. A ticked SImmed so
    // keeps its state while SID3 is off and is saved with it.
    SImmed->setEnabled(SID3->isChecked());
}

// Brings everything derived from the controls up to date without waiting for a signal. A new
// Update method has to be called here as well as connected in ConnectHandlers, or its display is
// wrong until the first change.
void TMainForm::UpdateAll()
{
    UpdateMode();
    UpdateQuality();
    UpdateVBRQuality();
    UpdateRate();
    UpdateFilters();
    UpdateID3();
}

// Gathers the controls that make up a preset's settings; the window keeps ownership of them. The
// preset field, SID3 and SImmed are left out because they are stored as general values and not as
// encoder settings. A new setting needs its line here to be read and written.
TSettingsControls TMainForm::SettingsControls() const
{
    // The empty braces set the pointers to null, so a control not assigned below is null and not
    // an arbitrary address.
    TSettingsControls c{};
    c.SMCBR = SMCBR;
    c.SMABR = SMABR;
    c.SMVBRold = SMVBRold;
    c.SMVBRmix = SMVBRmix;
    c.SMVBRnew = SMVBRnew;
    c.SCAuto = SCAuto;
    c.SCMono = SCMono;
    c.SCStereo = SCStereo;
    c.SCJS = SCJS;
    c.SCForce = SCForce;
    c.SCJSAuto = SCJSAuto;
    c.SQuality = SQuality;
    c.SCBRRate = SCBRRate;
    c.SVBRMin = SVBRMin;
    c.SVBRMax = SVBRMax;
    c.SVBRForce = SVBRForce;
    c.SVBRTag = SVBRTag;
    c.SVBRQual = SVBRQual;
    c.SRateAuto = SRateAuto;
    c.SRateA1 = SRateA1;
    c.SRateA2 = SRateA2;
    c.SRateA4 = SRateA4;
    c.SRateB1 = SRateB1;
    c.SRateB2 = SRateB2;
    c.SRateB4 = SRateB4;
    c.SRateC1 = SRateC1;
    c.SRateC2 = SRateC2;
    c.SRateC4 = SRateC4;
    c.SNoFilters = SNoFilters;
    c.SFLPen = SFLPen;
    c.SFLPfreq = SFLPfreq;
    c.SFLPWen = SFLPWen;
    c.SFLPWfreq = SFLPWfreq;
    c.SFHPen = SFHPen;
    c.SFHPfreq = SFHPfreq;
    c.SFHPWen = SFHPWen;
    c.SFHPwfreq = SFHPwfreq;
    c.SATHOnly = SATHOnly;
    c.SNoShort = SNoShort;
    c.SVoice = SVoice;
    c.SOriginal = SOriginal;
    c.SCopyrighted = SCopyrighted;
    c.SCRC = SCRC;
    c.SRes = SRes;
    c.SFreeForm = SFreeForm;
    c.SStrictISO = SStrictISO;
    return c;
}

TEncoderSettings TMainForm::ReadSettingsFromControls() const
{
    // The leading colons select the free function. Without them the name would find this member
    // itself, which takes no argument and hides the other.
    return ::ReadSettingsFromControls(SettingsControls());
}

// Once the handlers are connected, each control that changes here runs its Update method at once,
// while later controls still hold their old values. The order in which the free function sets them
// therefore matters, above all for the filters and their widths.
void TMainForm::WriteSettingsToControls(const TEncoderSettings& s)
{
    ::WriteSettingsToControls(SettingsControls(), s);
}

// Puts two blanks before the number for each digit short of three, which lines up the right edges
// in a font whose blank is half a digit wide. 320 stays as it is, 64 gets two blanks, and 8 passes
// both tests and gets four. An entry's text is therefore not the bare number, and a search by text
// has to use this function too.
QString BitrateItemText(int32_t kbps)
{
    QString text = QString::number(kbps);
    if (kbps < 100)
        text.prepend(QStringLiteral("  "));
    if (kbps < 10)
        text.prepend(QStringLiteral("  "));
    return text;
}

void FillBitrateCombo(QComboBox* box)
{
    // Entries are appended in table order, so in a box that was empty the index of an entry is its
    // index in BitrateTable. A second call on the same box would add the whole list again.
    for (int32_t kbps : BitrateTable)
        box->addItem(BitrateItemText(kbps));
}

// clang-format off
const THint MainFormHints[] = {
    {"SPreset",
     u"Hier kann man ein Preset auswählen\roder den Namen eines neuen Presets eingeben,\rwenn man eines erstellen möchte."},
    {"BAdd",
     u"Mit diesem Button wird ein Preset\rhinzugefügt oder geändert."},
    {"BDel",
     u"Mit diesem Button kann ein Preset\rgelöscht werden."},
    {"SQuality",
     u"Die Qualität der Codierung kann hier\rin 10 Stufen eingestellt werden:\r0 = maximale Qualität, sehr langsam\r9 = minimale Qualität, sehr schnell\rEmfohlen ist der Wert 2. (Das entspricht dem\r\"High-Quality\"-Modus älterer LAME-Versionen.)"},
    {"SModeBox",
     u"Der Codiermodus gibt an, auf welche\rWeise die Qualität eingestellt wird."},
    {"SMCBR",
     u"konstante Bitrate (CBR):\rEs wird eine feste Ziel-Datenrate\reingestellt, die strikt eingehalten wird.\rDas ist der Standardmodus, der mit jedem\rPlayer funktioniert."},
    {"SMABR",
     u"durchschnittliche [average] Bitrate (ABR):\rEs wird eine Richt-Bitrate angegeben, die\rmit einer gewissen Toleranz erreicht wird.\rEs entsteht eine VBR-Datei, die die meisten\rPlayer wiedergeben können."},
    {"SMVBRold",
     u"variable Bitrate (VBR):\rEs wird ein Qualitätsfaktor angegeben,\rdie Datenrate ergibt sich dann von selbst\rje nach Beschaffenheit des Klangmaterials.\rVBR-Streams können von den meisten\rwiedergegeben werden.\r\rEs wird die alte Formel (LAME <3.89) verwendet,\rdie sehr langsam und ungenau arbeitet."},
    {"SMVBRmix",
     u"variable Bitrate (VBR):\rEs wird ein Qualitätsfaktor angegeben,\rdie Datenrate ergibt sich dann von selbst\rje nach Beschaffenheit des Klangmaterials.\rVBR-Streams können von den meisten\rwiedergegeben werden.\r\rEs wird eine Mischung aus der alten und\rneuen Formel verwendet. Weiß nicht, wozu\rdas gut sein soll."},
    {"SMVBRnew",
     u"variable Bitrate (VBR):\rEs wird ein Qualitätsfaktor angegeben,\rdie Datenrate ergibt sich dann von selbst\rje nach Beschaffenheit des Klangmaterials.\rVBR-Streams können von den meisten\rwiedergegeben werden.\r\rEs wird eine neue Formel angewendet,\rdie sehr schnell und effizient arbeitet."},
    {"SCBRRate",
     u"Die Datenrate. 128 kbit/s\rgelten als CD-Qualität."},
    {"SVBRMin",
     u"Die Mindest-Datenrate kommt an sehr\r\"einfachen\" Passagen zum Einsatz."},
    {"SVBRMax",
     u"Die Maximal-Datenrate wird nur erreicht,\rwenn sehr kompliziertes Material zu codieren ist."},
    {"SVBRForce",
     u"Manche Player wollen es nicht,\rwenn LAME an Pausen \"Leerframes\"\reinfügt. Diese Option verhindert das."},
    {"SVBRTag",
     u"Das VBR-Info-Tag wurde von Xing eingeführt\rund dient vielen Playern als Unterstützung,\rum in der Datei suchen zu können.\rAber einige Player stören sich daran, weswegen\rman das Tag auch ausschalten darf."},
    {"SVBRQual",
     u"Der alles entscheidende Qualitätsfaktor.\r0 = maximale Qualität, große Datenrate\r9 = minimale Qualität, kleine Datenrate"},
    {"SCAuto",
     u"LAME entscheidet, welcher Kanalmodus\ram geeignetsten ist."},
    {"SCMono",
     u"Es wird in Mono codiert; dazu wird ggf.\reine Stereo-Datei auf Mono abgemischt."},
    {"SCStereo",
     u"Das Stereo-Signal wird in zwei unabhängigen\rKanälen (links und rechts) codiert. Sinnvoll\rfür Bitraten ab 160 kbps."},
    {"SCJS",
     u"Das Stereo-Signal wird als Einheit codiert:\rJe nach Frame wird entweder Links und Rechts getrennt\rcodiert oder ein Mono- und ein Seitensignal.\rDas ist der empfohlene Modus für Stereo-Sound."},
    {"SCForce",
     u"Es wird prinzipiell ein Mono- und ein\rseitensignal codiert. Nur für spezielle\rZwecke sinnvoll."},
    {"SCJSAuto",
     u"Entspricht dem \"Joint Stereo\"-Modus, allerdings\rmit einigen (noch experimentellen) Verbesserungen."},
    {"SRateAuto",
     u"LAME enscheidet, welche Samplerate verwendet wird.\rDas ist mitunter unpraktisch, weil der Encoder gerne\rauf \"krumme\" Sampleraten codiert und die Umrechnung\rsehr lange dauert.\rBei Bitraten ab 112 kbps ist diese Einstellung\rjedoch völlig unproblematisch."},
    {"SRateA1 SRateA2 SRateA4 SRateB1 SRateB2 SRateB4 SRateC1 SRateC2 SRateC4",
     u"Die Samplerate wird hier in Form der Basis-\rRate und eines Divisors eingestellt.\rEs sollte IMMER die Samplerate des Ausgangsmaterials\r(oder ggf. die Hälfte oder ein Viertel davon)\rverwendet werden!"},
    {"LRateA",
     u"32 kHz ist die Samplerate des alten\rDSR-Radiosystems. Wird kaum verwendet,\rhat aber den Vorteil, genau zwischen den\r\"guten\" 48 kHz und den \"schlechten\" 24 kHz\rzu liegen."},
    {"LRateB",
     u"44,1 kHz ist die Samplerate der klassischen\rAudio-CD. Von CDs geripptes Material sollte\ralso immer mit dieser Einstellung codiert werden."},
    {"LRateC",
     u"48 kHz ist die neue Standard-Samplerate\rvon modernen Soundkarten und DVDs."},
    {"SFilterBox",
     u"Um nicht unnötig viel Daten in die komplizierten\rhohen Frequenzen zu investieren, verwendet LAME\reinige Filter, die man dankenswerterweise frei\reinstellen darf."},
    {"SNoFilters",
     u"Hiermit kann man die Filter völlig ausschalten.\rIst aber keine gute Idee, denn dann \"klingelt\"\res in höheren Frequenzen ganz abscheulich."},
    {"SFHPen SFHPfreq SFHPWen SFHPwfreq",
     u"Ein Hochpaßfilter ist z.B. als\rTrittschallfilter bei Mikrofon-\raufnahmen nützlich. Ansonsten\rFinger davon!"},
    {"SFLPen SFLPfreq SFLPWen SFLPWfreq",
     u"Mit dem Tiefpaßfilter übertreibt LAME\rgerne und viel. Bei 112 kbps schneidet\rer schon bei 13 kHz ab, obwohl 15,5 kHz\rproblemlos funktionieren."},
    {"SATHOnly",
     u"ATH (Absolute Threshold of Hearing) ist\rein wichtiger Bestandteil der Maskierung.\rBei hohen Datenraten (d.h. 320 kbps) reicht\rdiese Art der Maskierung sogar für gute\rTonqualität aus, und es werden die\rgefürchteten Pre-Echoes verhindert."},
    {"SNoShort",
     u"Diese Option verhindert die Verwendung\rsogenannter \"Short Blocks\". Da kaum jemand\rweiß, wozu das gut sein soll, hat's\rbestimmt gar keinen Sinn."},
    {"SVoice",
     u"Will man Sprache (und zwar NUR Sprache!!!)\rcodieren, ist diese Option sehr sinnvoll."},
    {"SOriginal",
     u"Eines der beiden \"Die-schaut-sich-nie-\rjemand-an\"-Flags im MP3-Header.\rIst standardmäßig immer gesetzt."},
    {"SCopyrighted",
     u"Eines der beiden \"Die-schaut-sich-nie-\rjemand-an\"-Flags im MP3-Header.\rIst standardmäßig nicht gesetzt."},
    {"SCRC",
     u"Soll die Datei über ein unsicheres Medium\rübertragen werden, bringt das Hinzufügen\rvon Prüfsummen teilweise Rettung bei\rÜbertragungsfehlern."},
    {"SRes",
     u"Das Bit-Reservoir ist eine sehr nützliche,\rqualitätsbringende Angelegenheit. Will man\rhingegen MP3-Dateien schneiden, stört es eher."},
    {"SFreeForm",
     u"\"Free-Format\"-Bitströme kann kaum ein\rPlayer lesen, denn sie halten sich nicht\ran die ISO-Richtlinien. Aus dieser Sicht:\rNein, ich weiß nicht, wer diese Option braucht."},
    {"SStrictISO",
     u"Ist ein Player so pingelig, daß er unbedingt\reine 102%-ig ISO-konforme MP3-Datei haben will,\rkönnte diese Option etwas bringen.\rIm Normalfall sollte es aber auch ohne gehen."},
    {"SID3",
     u"Diese Option sorgt dafür, daß\rvor dem Codieren der Dateien\rnoch ein Dialogfeld angezeigt wird,\rwelches das Hinzufügen von ID3-Tags\rund einige andere Einstellungen zuläßt."},
    {"SImmed",
     u"Ist diese Option aktiviert, fragt Ferlo\rzunächst alle ID3-Informationen ab und\rcodiert anschließend.\rAnsonsten wird das Optionsfenster\reingeblendet, eine Datei codiert,\rdann wieder das Fenster usw."},
    {"BInfo",
     u"Hier darf ruhig mal\rdraufgeklickt werden!\r(Taste F1)"},
};
// clang-format on
const int MainFormHintCount = int(std::size(MainFormHints));

// Serves both the button and F1. The dialog is modal: exec returns when it is closed, and until
// then it runs an event loop of its own, in which the window's timers go on firing. If InfoForm is
// still null after the creation, the click has no effect.
void TMainForm::BInfoClick()
{
    CreateInfoForm(); // asked for before the start made it
    if (InfoForm)
        InfoForm->exec();
}
