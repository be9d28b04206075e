#include "presets/PresetSection.h"

#include <QList>
#include <utility>

namespace {

using KeyList = IniKeyValues;

// The key names with their hashes, made once: a preset list reads thousands of them.
enum Key
{
    EncMode,
    Channels,
    Quality,
    CBRRate,
    MinRate,
    MaxRate,
    HardLimit,
    AddTag,
    VBRQuality,
    SampleRate,
    NoFilters,
    ATHOnly,
    NoShortBlocks,
    VoiceMode,
    Original,
    Copyrighted,
    AddCRC,
    UseBitRes,
    FreeForm,
    StrictISO,
    KeyCount
};

const IniKey& Name(Key k)
{
    static const char* const texts[KeyCount] = {
        "EncMode",
        "Channels",
        "Quality",
        "CBRRate",
        "VBRSettings.MinRate",
        "VBRSettings.MaxRate",
        "VBRSettings.HardLimit",
        "VBRSettings.AddTag",
        "VBRSettings.Quality",
        "SampleRate",
        "FilterSettings.NoFilters",
        "MaskOptions.ATHOnly",
        "MaskOptions.NoShortBlocks",
        "MaskOptions.VoiceMode",
        "StreamOptions.Original",
        "StreamOptions.Copyrighted",
        "StreamOptions.AddCRC",
        "StreamOptions.UseBitRes",
        "StreamOptions.FreeForm",
        "StreamOptions.StrictISO",
    };
    static const QList<IniKey> names = [] {
        QList<IniKey> n;
        for (const char* t : texts)
            n.append(IniKey(QLatin1String(t)));
        return n;
    }();
    return names[k];
}

struct FilterNames
{
    QString filter;
    IniKey enabled, freq;
};

const FilterNames& Filter(int i)
{
    static const QList<FilterNames> names = [] {
        QList<FilterNames> n;
        for (const char* f : {"Lowpass", "LowpassWidth", "Highpass", "HighpassWidth"}) {
            const QString base = QLatin1String("FilterSettings.") + QLatin1String(f);
            n.append({QLatin1String(f), IniKey(base + QLatin1String(".Enabled")),
                      IniKey(base + QLatin1String(".Freq"))});
        }
        return n;
    }();
    return names[i];
}

FilterNames FilterFor(const QString& filterName)
{
    for (int i = 0; i < 4; ++i) {
        if (Filter(i).filter == filterName)
            return Filter(i);
    }
    const QString base = QLatin1String("FilterSettings.") + filterName;
    return {filterName, IniKey(base + QLatin1String(".Enabled")),
            IniKey(base + QLatin1String(".Freq"))};
}

void AddInteger(KeyList& keys, Key k, uint32_t value)
{
    keys.append({Name(k).name, IniFile::IntegerText(int32_t(value))});
}

void AddBool(KeyList& keys, Key k, bool value)
{
    keys.append({Name(k).name, IniFile::BoolText(value)});
}

void AddFilter(KeyList& keys, const FilterNames& names, const TFilterValue& value)
{
    keys.append({names.enabled.name, IniFile::BoolText(value.Enabled)});
    keys.append({names.freq.name, IniFile::IntegerText(value.Freq)});
}

TFilterValue ReadFilter(const IniSection& s, const FilterNames& names, uint16_t defaultFreq)
{
    TFilterValue v;
    v.Enabled = s.ReadBool(names.enabled, false);
    v.Freq = uint16_t(s.ReadInteger(names.freq, defaultFreq));
    return v;
}

uint8_t Byte(const IniSection& s, Key k, int32_t def)
{
    return uint8_t(s.ReadInteger(Name(k), def));
}

bool Bool(const IniSection& s, Key k, bool def)
{
    return s.ReadBool(Name(k), def);
}

} // namespace

IniKeyValues PresetSectionKeys(const TEncoderSettings& r)
{
    IniKeyValues keys;
    keys.reserve(28);
    AddInteger(keys, EncMode, r.EncMode);
    AddInteger(keys, Channels, r.Channels);
    AddInteger(keys, Quality, r.Quality);
    AddInteger(keys, CBRRate, r.CBRRate);
    AddInteger(keys, MinRate, r.VBRSettings.MinRate);
    AddInteger(keys, MaxRate, r.VBRSettings.MaxRate);
    AddBool(keys, HardLimit, r.VBRSettings.HardLimit);
    AddBool(keys, AddTag, r.VBRSettings.AddTag);
    AddInteger(keys, VBRQuality, r.VBRSettings.Quality);
    AddInteger(keys, SampleRate, r.SampleRate);
    AddBool(keys, NoFilters, r.FilterSettings.NoFilters);
    AddFilter(keys, Filter(0), r.FilterSettings.Lowpass);
    AddFilter(keys, Filter(1), r.FilterSettings.LowpassWidth);
    AddFilter(keys, Filter(2), r.FilterSettings.Highpass);
    AddFilter(keys, Filter(3), r.FilterSettings.HighpassWidth);
    AddBool(keys, ATHOnly, r.MaskOptions.ATHOnly);
    AddBool(keys, NoShortBlocks, r.MaskOptions.NoShortBlocks);
    AddBool(keys, VoiceMode, r.MaskOptions.VoiceMode);
    AddBool(keys, Original, r.StreamOptions.Original);
    AddBool(keys, Copyrighted, r.StreamOptions.Copyrighted);
    AddBool(keys, AddCRC, r.StreamOptions.AddCRC);
    AddBool(keys, UseBitRes, r.StreamOptions.UseBitRes);
    AddBool(keys, FreeForm, r.StreamOptions.FreeForm);
    AddBool(keys, StrictISO, r.StreamOptions.StrictISO);
    return keys;
}

void WritePresetSection(IniFile& file, const TEncoderSettings& settings, const QString& section)
{
    file.WriteKeys(section, PresetSectionKeys(settings));
}

TEncoderSettings ReadPresetSection(const IniFile& file, const QString& section)
{
    const IniSection s = file.ReadSection(section);
    TEncoderSettings r{};
    r.EncMode = Byte(s, EncMode, 0);
    r.Channels = Byte(s, Channels, 0);
    r.Quality = Byte(s, Quality, 2);
    r.CBRRate = Byte(s, CBRRate, 10);
    r.VBRSettings.MinRate = Byte(s, MinRate, 3);
    r.VBRSettings.MaxRate = Byte(s, MaxRate, 17);
    r.VBRSettings.HardLimit = Bool(s, HardLimit, false);
    r.VBRSettings.AddTag = Bool(s, AddTag, true);
    r.VBRSettings.Quality = Byte(s, VBRQuality, 5);
    r.SampleRate = Byte(s, SampleRate, 7);
    r.FilterSettings.NoFilters = Bool(s, NoFilters, false);
    r.FilterSettings.Lowpass = ReadFilter(s, Filter(0), 15500);
    r.FilterSettings.LowpassWidth = ReadFilter(s, Filter(1), 2325);
    r.FilterSettings.Highpass = ReadFilter(s, Filter(2), 30);
    r.FilterSettings.HighpassWidth = ReadFilter(s, Filter(3), 5);
    r.MaskOptions.ATHOnly = Bool(s, ATHOnly, false);
    r.MaskOptions.NoShortBlocks = Bool(s, NoShortBlocks, false);
    r.MaskOptions.VoiceMode = Bool(s, VoiceMode, false);
    r.StreamOptions.Original = Bool(s, Original, true);
    r.StreamOptions.Copyrighted = Bool(s, Copyrighted, false);
    r.StreamOptions.AddCRC = Bool(s, AddCRC, false);
    r.StreamOptions.UseBitRes = Bool(s, UseBitRes, true);
    r.StreamOptions.FreeForm = Bool(s, FreeForm, false);
    r.StreamOptions.StrictISO = Bool(s, StrictISO, false);
    return r;
}

void WriteFilterKeys(IniFile& file, const QString& section, const QString& filterName,
                     const TFilterValue& value)
{
    KeyList keys;
    AddFilter(keys, FilterFor(filterName), value);
    file.WriteKeys(section, keys);
}

TFilterValue ReadFilterKeys(const IniFile& file, const QString& section, const QString& filterName,
                            uint16_t defaultFreq)
{
    return ReadFilter(file.ReadSection(section), FilterFor(filterName), defaultFreq);
}
