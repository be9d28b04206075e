#pragma once

#include "encoder/EncoderSettings.h"

#include <QList>
#include <QString>

class IniFile;

// The user's presets in memory: one element per preset section of the preset
// file, in file order, with presets added during the run at the end. Position
// i here is position i in the main window's preset box after every
// FillPresetCombo, and every change goes to the file in the same step.
extern QList<TPreset> Presets;
// The name the preset box shows; kept in "*General" from one run to the next.
extern QString LastPreset;

void InitPresetList(); // both empty
void DonePresetList();

// Fills Presets from the file's sections, leaving out those whose name begins
// with "*". A file without presets gets DefaultPreset, written at once, or
// with Later held back in the file (IniFile::HoldBack) until its next write
// or IniFile::WriteHeldBack, so that the start does not wait on the disk.
enum class TDefaultWrite
{
    Now,
    Later
};
void LoadPresets(IniFile& file, TDefaultWrite write = TDefaultWrite::Now);

// The three changes write first and change the list only after the write
// succeeded, so that a refused write (IniWriteError) leaves list and file
// agreeing. A new name is cut to PresetNameCapacity characters, and that cut
// name is the section's name too.
void AddPreset(IniFile& file, const TEncoderSettings& settings, const QString& name);
void ReplacePreset(IniFile& file, const TEncoderSettings& settings, int index);
void DeletePreset(IniFile& file, int index);

// The first preset whose name equals the text without regard to case, as the
// file matches section names, or -1.
int FindPreset(const QString& name);
// The first preset whose name begins with the text without regard to case, or -1.
int FindPresetByPrefix(const QString& prefix);

// Why a name typed for a new preset cannot be stored, or empty when it can.
// The file could not keep such a name apart from its own sections or lines.
QString PresetNameProblem(const QString& name);
// A typed name as it is stored: blanks at either end dropped, cut to
// PresetNameCapacity characters.
QString PresetNameForStoring(const QString& typed);
