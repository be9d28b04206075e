#include "presets/PresetList.h"

#include "core/ShortString.h"
#include "presets/IniFile.h"
#include "presets/PresetSection.h"
#include "presets/Windows1252.h"

#include <QStringList>

QList<TPreset> Presets;
QString LastPreset;

void InitPresetList()
{
    Presets.clear();
    LastPreset.clear();
}

void DonePresetList()
{
    InitPresetList();
}

void LoadPresets(IniFile& file, TDefaultWrite write)
{
    Presets.clear();
    // One look at the file for the whole list, and each section read where it
    // stands rather than looked up by its name.
    const IniCommand command(file);
    file.ForEachSection([](const IniSection& section) {
        const QString& name = section.Name();
        // Reserved sections, and a "[]" header: no preset has an empty name.
        if (name.isEmpty() || name.startsWith(u'*'))
            return;
        // Names read from the file stay whole, even beyond the capacity: a cut
        // name would name another section, which replace and delete then miss.
        Presets.append(TPreset{name, ReadPresetSection(section)});
    });
    if (Presets.isEmpty()) {
        // In the list first: a refused write leaves the list as a start with a
        // writable file would.
        Presets.append(DefaultPreset);
        if (write == TDefaultWrite::Later)
            file.HoldBack(DefaultPreset.Name, PresetSectionKeys(DefaultPreset.Settings));
        else
            WritePresetSection(file, DefaultPreset.Settings, DefaultPreset.Name);
    }
}

void AddPreset(IniFile& file, const TEncoderSettings& settings, const QString& name)
{
    const QString stored = CutText(name, PresetNameCapacity);
    WritePresetSection(file, settings, stored);
    Presets.append(TPreset{stored, settings});
}

void ReplacePreset(IniFile& file, const TEncoderSettings& settings, int index)
{
    WritePresetSection(file, settings, Presets.at(index).Name);
    Presets[index].Settings = settings;
}

void DeletePreset(IniFile& file, int index)
{
    file.EraseSection(Presets.at(index).Name);
    Presets.removeAt(index);
}

int FindPreset(const QString& name)
{
    for (int i = 0; i < Presets.size(); ++i)
        if (Presets[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int FindPresetByPrefix(const QString& prefix)
{
    for (int i = 0; i < Presets.size(); ++i)
        if (Presets[i].Name.startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

QString PresetNameForStoring(const QString& typed)
{
    return CutText(typed.trimmed(), PresetNameCapacity).trimmed();
}

QString PresetNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("Bitte geben Sie einen Namen für das Preset ein.");
    if (name.startsWith(u'*'))
        return QStringLiteral("Der Name eines Presets darf nicht mit \"*\" beginnen.");
    if (name.contains(u']') || name.contains(u'\r') || name.contains(u'\n'))
        return QStringLiteral(
            "Der Name eines Presets darf kein \"]\" und keinen Zeilenumbruch enthalten.");
    if (Windows1252Representable(name) != name)
        return QStringLiteral("Der Name enthält Zeichen, die in der Preset-Datei nicht "
                              "gespeichert werden können.");
    return QString();
}
