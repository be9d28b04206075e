#pragma once

#include "encoder/EncoderSettings.h"
#include "presets/IniFile.h"

#include <QString>
#include <cstdint>

// A settings record as a section of the preset file: 28 keys named after the
// record's fields, in the record's order. Integers are written unsigned in
// decimal, booleans as "1" or "0". Reading keeps the low 8 (codes) or 16
// (frequencies) bits of the number, takes every number but 0 as true, and gives
// a missing or unreadable key its own default, which is not DefaultPreset's.

// All 28 keys in one update of the file: a refused write leaves the section as
// it was. Other keys of the section stay where they are.
void WritePresetSection(IniFile& file, const TEncoderSettings& settings, const QString& section);
// The keys WritePresetSection writes, in its order, for a write of several sections at once.
IniKeyValues PresetSectionKeys(const TEncoderSettings& settings);
TEncoderSettings ReadPresetSection(const IniFile& file, const QString& section);
TEncoderSettings ReadPresetSection(const IniSection& section);

// filterName: "Lowpass", "LowpassWidth", "Highpass" or "HighpassWidth".
void WriteFilterKeys(IniFile& file, const QString& section, const QString& filterName,
                     const TFilterValue& value);
TFilterValue ReadFilterKeys(const IniFile& file, const QString& section, const QString& filterName,
                            uint16_t defaultFreq);
