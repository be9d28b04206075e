#pragma once

#include "encoder/EncoderSettings.h"
#include "presets/SettingsControls.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class IniFile;
class TDropReader;
struct TDropScan;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

// The settings window. Its members are its controls, named as they are
// known everywhere else (object names too).
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The saving step at exit. It runs after the dialogs are gone and before
    // the window is deleted, outside any destructor, so that a failed write
    // can still show its error box.
    void FormDestroy();
    // Its writes alone, the file kept open: the last settings and the three
    // general values, as the session manager asks before a logout.
    void SaveSettings();

    // Interlocks: each sets its targets from the present state of the controls.
    void UpdateMode();
    void UpdateQuality();
    void UpdateVBRQuality();
    void UpdateRate();
    void UpdateFilters();
    void UpdateID3();
    void UpdateAll();

    // Drops are taken while the window is shown; a drop posts the batch.
    void FormShow();
    void FormHide();
    void RunJobs();
    // Files given by name (command line, Ctrl+O), taken as a drop of them:
    // the job list in their order, then the batch. Names that cannot be
    // read are listed in one box first.
    void TakeFiles(const QStringList& paths, const QStringList& unreadable = {});
    // The job list from a drop's names; with folders to read (IncludeFolders)
    // it is read off the GUI thread while the window says so, and then
    // follows once the list is there. Folders that could not be read go to
    // the batch's report.
    void ReadDrop(const QStringList& paths, const std::function<void(const TDropScan&)>& then);
    bool DropBeingRead() const;
    // Ctrl+O: the open dialog; its files are taken as a drop.
    void OpenFiles();
    // Preset commands.
    void SPresetClick();
    void BAddClick();
    void BDelClick();
    // Completion of a text typed into SPreset: the rest of the first preset
    // name it begins, marked; choosing that preset when it is not the current
    // item. False when no name begins with it.
    bool CompletePresetName(const QString& typed);

    // Opens the info window modally.
    void BInfoClick();

    TSettingsControls SettingsControls() const;
    TEncoderSettings ReadSettingsFromControls() const;
    void WriteSettingsToControls(const TEncoderSettings& s);

    QLabel* LPreset;
    QComboBox* SPreset;
    QGroupBox* SModeBox;
    QGroupBox* SChanBox;
    QGroupBox* SQualBox;
    QGroupBox* SCBRBox;
    QGroupBox* SVBRBox;
    QGroupBox* SRateBox;
    QGroupBox* SHdrBox;
    QGroupBox* SMaskBox;
    QGroupBox* SFilterBox;
    QPushButton* BAdd;
    QPushButton* BDel;
    QCheckBox* SID3;
    QCheckBox* SImmed;
    QFrame* Logo;

    QRadioButton *SMCBR, *SMABR, *SMVBRold, *SMVBRmix, *SMVBRnew;
    QRadioButton *SCAuto, *SCMono, *SCStereo, *SCJS, *SCForce, *SCJSAuto;

    QSlider* SQuality;
    QLabel* LQuality;

    QComboBox* SCBRRate;
    QLabel* LCBRRate;

    QComboBox* SVBRMin;
    QLabel* LVBRMin;
    QComboBox* SVBRMax;
    QLabel* LVBRMax;
    QCheckBox* SVBRForce;
    QCheckBox* SVBRTag;
    QLabel* LVBRQualX;
    QSlider* SVBRQual;
    QLabel* LVBRQual;

    QRadioButton* SRateAuto;
    QLabel *LRate1, *LRate2, *LRate4;
    QLabel *LRateA, *LRateB, *LRateC;
    QRadioButton *SRateA1, *SRateA2, *SRateA4;
    QRadioButton *SRateB1, *SRateB2, *SRateB4;
    QRadioButton *SRateC1, *SRateC2, *SRateC4;
    QLabel* LRate;

    QCheckBox *SOriginal, *SCopyrighted, *SCRC, *SRes, *SFreeForm, *SStrictISO;
    QCheckBox *SATHOnly, *SNoShort, *SVoice;

    QCheckBox* SNoFilters;
    QCheckBox* SFHPen;
    QLineEdit* SFHPfreq;
    QLabel* Hz1;
    QCheckBox* SFHPWen;
    QLineEdit* SFHPwfreq;
    QLabel* Hz2;
    QCheckBox* SFLPen;
    QLineEdit* SFLPfreq;
    QLabel* Hz3;
    QCheckBox* SFLPWen;
    QLineEdit* SFLPWfreq;
    QLabel* Hz4;

    QToolButton* BInfo;
    QLabel* LLogo1;
    QLabel* LLogo2;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void NameForScreenReaders();
    void SetTabOrder();
    void ConnectHandlers();
    void FormCreate();
    void AssignHints();
    void ConnectPresetCommands();
    // The default preset of a start without presets, held back from the
    // start (see FormCreate).
    void WriteHeldBackPreset();
    bool heldBackQueued_ = false;

    std::unique_ptr<IniFile> presetFile_; // PresetFile, from FormCreate to FormDestroy
    // Where Ctrl+O's dialog was last used, for this session only: the
    // settings file spells names in Windows-1252, which not every folder's
    // name fits, and Ferlo keeps no history of the user's files.
    QString openFolder_;
    bool batchRunning_ = false;
    TDropReader* dropReader_ = nullptr; // the window's child, made on the first folder
    QLabel* readingLabel_ = nullptr;    // "Ordner werden gelesen …"
    QStringList unreadFolders_;         // for the next batch's report
    void ShowReading(bool reading);
};

extern TMainForm* MainForm;

// The preset file, "Ferlo389.ini" in the current directory; every read and
// write of it goes through this object while the main window exists.
extern IniFile* PresetFile;
extern const char* const PresetFileName;

// The warning at start when no encoder was found; "\r" breaks its lines.
extern const char16_t* const EncoderMissingText;

// Appends the 18 rates of BitrateTable, right-aligned by leading blanks.
void FillBitrateCombo(QComboBox* box);
QString BitrateItemText(int32_t kbps);

// The hint table: one text for one or more controls (names separated by
// blanks), assigned in this order when the window is created.
struct THint
{
    const char* Controls;
    const char16_t* Text;
};
extern const THint MainFormHints[];
extern const int MainFormHintCount;
