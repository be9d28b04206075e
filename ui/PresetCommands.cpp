// The preset box and its two buttons: choose, add or overwrite, delete.
#include "ui/MainForm.h"

#include "presets/IniFile.h"
#include "presets/PresetCombo.h"
#include "presets/PresetList.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Hands every character typed into the preset box to the completion first,
// with the text as it would read once the character is entered.
class TPresetTyping : public QObject
{
public:
    TPresetTyping(QComboBox* box, TMainForm* form) : QObject(box), box_(box), form_(form) {}

    bool eventFilter(QObject*, QEvent* e) override
    {
        QString typed;
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // A shortcut, not a character; Ctrl with Alt is AltGr on Windows.
            const Qt::KeyboardModifiers m = k->modifiers();
            if ((m & Qt::MetaModifier) || ((m & Qt::ControlModifier) && !(m & Qt::AltModifier)))
                return false;
            typed = k->text();
        } else if (e->type() == QEvent::InputMethod) {
            const auto* m = static_cast<QInputMethodEvent*>(e);
            if (!m->preeditString().isEmpty() || m->replacementLength() != 0)
                return false;
            typed = m->commitString();
        }
        // Backspace and Delete come as control characters: deleting completes nothing.
        if (typed.isEmpty())
            return false;
        for (QChar c : typed)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
        const QLineEdit* edit = box_->lineEdit();
        QString text = edit->text();
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        text.replace(start, edit->selectedText().size(), typed);
        return form_->CompletePresetName(text);
    }

private:
    QComboBox* box_;
    TMainForm* form_;
};

} // namespace

void TMainForm::ConnectPresetCommands()
{
    // The box completes by itself, and only a chosen, arrowed or completed
    // item counts as a choice: not a text that happens to match on Return or
    // when the focus leaves.
    SPreset->setCompleter(nullptr);
    disconnect(SPreset->lineEdit(), &QLineEdit::editingFinished, SPreset, nullptr);
    auto* typing = new TPresetTyping(SPreset, this);
    SPreset->installEventFilter(typing);
    SPreset->lineEdit()->installEventFilter(typing);

    connect(SPreset, &QComboBox::activated, this, &TMainForm::SPresetClick);
    connect(BAdd, &QPushButton::clicked, this, &TMainForm::BAddClick);
    connect(BDel, &QPushButton::clicked, this, &TMainForm::BDelClick);
}

bool TMainForm::CompletePresetName(const QString& typed)
{
    const int i = FindPresetByPrefix(typed);
    if (i < 0)
        return false;
    const QString text = typed + Presets.at(i).Name.mid(typed.size());
    const bool other = i != SPreset->currentIndex();
    if (other)
        SPreset->setCurrentIndex(i); // shows the stored spelling, set right below
    QLineEdit* edit = SPreset->lineEdit();
    edit->setText(text);
    edit->setSelection(int(typed.size()), int(text.size() - typed.size()));
    if (other)
        SPresetClick();
    return true;
}

void TMainForm::SPresetClick()
{
    LastPreset = SPreset->currentText();
    const int i = FindPreset(LastPreset);
    if (i >= 0)
        WriteSettingsToControls(Presets.at(i).Settings);
    UpdateAll();
}

void TMainForm::BAddClick()
{
    const TEncoderSettings settings = ReadSettingsFromControls();
    QString name = SPreset->currentText();
    int i = FindPreset(name);
    if (i < 0) {
        // A new name: stored without blanks at its ends and within the capacity,
        // and only when the file can keep it apart from its other lines.
        const QString stored = PresetNameForStoring(name);
        const QString problem = PresetNameProblem(stored);
        if (!problem.isEmpty()) {
            ShowMessage(this, problem, QMessageBox::Warning);
            return;
        }
        if (stored != name) {
            name = stored;
            SPreset->setEditText(name);
            i = FindPreset(name);
        }
    }
    if (i < 0) {
        AddPreset(*PresetFile, settings, name);
        LastPreset = name;
        FillPresetCombo(SPreset);
    } else if (Confirm(this, QStringLiteral("Bestehendes Preset \r\"") + name +
                                 QStringLiteral("\"\rüberschreiben?"))) {
        ReplacePreset(*PresetFile, settings, i);
        LastPreset = name;
    }
}

void TMainForm::BDelClick()
{
    const QString name = SPreset->currentText();
    const int i = FindPreset(name);
    if (i < 0)
        return;
    if (Confirm(this, QStringLiteral("Preset \r\"") + name + QStringLiteral("\"\rlöschen?"))) {
        DeletePreset(*PresetFile, i);
        FillPresetCombo(SPreset);
    }
}
