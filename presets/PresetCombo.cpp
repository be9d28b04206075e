#include "presets/PresetCombo.h"

#include "presets/PresetList.h"

#include <QComboBox>
#include <QStringList>

void FillPresetCombo(QComboBox* box)
{
    const QString text = box->currentText();
    QStringList names;
    names.reserve(Presets.size());
    for (const TPreset& p : Presets)
        names.append(p.Name);
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void SelectLastPreset(QComboBox* box)
{
    if (Presets.isEmpty())
        return;
    const int found = FindPreset(LastPreset);
    LastPreset = Presets.at(found < 0 ? 0 : found).Name;
    box->setEditText(LastPreset);
}
