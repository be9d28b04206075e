// The preset commands on a long list: one keystroke of completion, adding,
// overwriting and deleting a preset (each with its write to disk), with 1000
// and 10 000 presets, through the real main window (offscreen).
#include "encoder/EncoderProcess.h"
#include "presets/IniFile.h"
#include "presets/PresetCombo.h"
#include "presets/PresetList.h"
#include "presets/PresetSection.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 51;

QString Name(int i)
{
    return QStringLiteral("Preset %1").arg(i, 5, 10, QLatin1Char('0'));
}

// Presets whose neighbours differ in mode and quality, so that loading one
// changes the window.
void WriteFile(int presets)
{
    QByteArray all;
    for (int i = 0; i < presets; ++i) {
        TEncoderSettings s = DefaultPreset.Settings;
        s.EncMode = uint8_t(i % 5);
        s.Quality = uint8_t(i % 10);
        s.FilterSettings.Lowpass.Enabled = i % 2 == 0;
        IniFile one(QStringLiteral("one.ini"));
        WritePresetSection(one, s, Name(i));
        QFile f(QStringLiteral("one.ini"));
        f.open(QIODevice::ReadOnly);
        all += f.readAll() + "\r\n";
        f.remove();
    }
    all += "[*General]\r\nLastPreset=" + Name(0).toLatin1() + "\r\n";
    QFile f(QStringLiteral("Ferlo389.ini"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(all);
}

struct TStats
{
    double median, max;
};

TStats Stats(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return {double(ns[ns.size() / 2]) / 1e6, double(ns.back()) / 1e6};
}

void Report(int presets, const char* what, const TStats& s, double target)
{
    std::printf("%6d presets  %-38s median %7.3f ms  max %7.3f ms   [target %.0f ms]\n", presets,
                what, s.median, s.max, target);
}

void Key(QWidget* w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void Measure(int presets)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    WriteFile(presets);
    SetUpUnits();
    EncoderFound = true;
    CreateForms();
    TMainForm* f = MainForm;
    if (Presets.size() != presets) {
        std::printf("loaded %lld presets, expected %d\n", qlonglong(Presets.size()), presets);
        return;
    }
    f->show();
    QCoreApplication::processEvents();

    // The last digit of a name late in the list: the lookup runs through
    // nearly all of it, and the completed preset is loaded into the window.
    std::vector<qint64> complete, miss;
    QElapsedTimer t;
    for (int r = 0; r < Rounds; ++r) {
        const QString name = Name(presets - 1 - r);
        f->SPreset->setEditText(name.chopped(1));
        f->SPreset->lineEdit()->end(false);
        t.start();
        Key(f->SPreset, name.back());
        complete.push_back(t.nsecsElapsed());
        if (f->SPreset->currentIndex() != presets - 1 - r)
            std::printf("completion missed %s\n", qPrintable(name));
        // No name begins with the text: the whole list is looked at.
        f->SPreset->lineEdit()->end(false);
        t.start();
        Key(f->SPreset, u'#');
        miss.push_back(t.nsecsElapsed());
    }
    Report(presets, "keystroke, completes and loads", Stats(complete), 1);
    Report(presets, "keystroke, no name matches", Stats(miss), 1);

    std::vector<qint64> add, replace, del;
    for (int r = 0; r < Rounds; ++r) {
        f->SPreset->setEditText(QStringLiteral("Neu %1").arg(r));
        t.start();
        f->BAddClick(); // a new name asks nothing
        add.push_back(t.nsecsElapsed());
    }
    const TEncoderSettings s = f->ReadSettingsFromControls();
    for (int r = 0; r < Rounds; ++r) {
        // The command after its question: the list and the file.
        t.start();
        ReplacePreset(*PresetFile, s, presets / 2 + r);
        replace.push_back(t.nsecsElapsed());
    }
    for (int r = 0; r < Rounds; ++r) {
        t.start();
        DeletePreset(*PresetFile, presets / 2);
        FillPresetCombo(f->SPreset);
        del.push_back(t.nsecsElapsed());
    }
    std::vector<qint64> fill;
    for (int r = 0; r < Rounds; ++r) {
        t.start();
        FillPresetCombo(f->SPreset);
        fill.push_back(t.nsecsElapsed());
    }
    Report(presets, "refilling the preset box alone", Stats(fill), 5);
    Report(presets, "add (BAddClick)", Stats(add), 5);
    Report(presets, "replace (after the question)", Stats(replace), 5);
    Report(presets, "delete (after the question)", Stats(del), 5);

    DestroyForms();
    ReleaseUnits();
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    for (int presets : {1000, 10000})
        Measure(presets);
    return 0;
}
