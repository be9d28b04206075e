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

const QList<IniKey>& Names()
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
    return names;
}

const IniKey& Name(Key k)
{
    return Names()[k];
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

// A section's keys against the names made once, looked up once per section.
struct Reader
{
    const IniSection& s;
    const QList<IniKey>& names = Names();
    uint8_t Byte(Key k, int32_t def) const { return uint8_t(s.ReadInteger(names[k], def)); }
    bool Bool(Key k, bool def) const { return s.ReadBool(names[k], def); }
};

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
    return ReadPresetSection(file.ReadSection(section));
}

TEncoderSettings ReadPresetSection(const IniSection& s)
{
    const Reader in{s};
    TEncoderSettings r{};
    r.EncMode = in.Byte(EncMode, 0);
    r.Channels = in.Byte(Channels, 0);
    r.Quality = in.Byte(Quality, 2);
    r.CBRRate = in.Byte(CBRRate, 10);
    r.VBRSettings.MinRate = in.Byte(MinRate, 3);
    r.VBRSettings.MaxRate = in.Byte(MaxRate, 17);
    r.VBRSettings.HardLimit = in.Bool(HardLimit, false);
    r.VBRSettings.AddTag = in.Bool(AddTag, true);
    r.VBRSettings.Quality = in.Byte(VBRQuality, 5);
    r.SampleRate = in.Byte(SampleRate, 7);
    r.FilterSettings.NoFilters = in.Bool(NoFilters, false);
    r.FilterSettings.Lowpass = ReadFilter(s, Filter(0), 15500);
    r.FilterSettings.LowpassWidth = ReadFilter(s, Filter(1), 2325);
    r.FilterSettings.Highpass = ReadFilter(s, Filter(2), 30);
    r.FilterSettings.HighpassWidth = ReadFilter(s, Filter(3), 5);
    r.MaskOptions.ATHOnly = in.Bool(ATHOnly, false);
    r.MaskOptions.NoShortBlocks = in.Bool(NoShortBlocks, false);
    r.MaskOptions.VoiceMode = in.Bool(VoiceMode, false);
    r.StreamOptions.Original = in.Bool(Original, true);
    r.StreamOptions.Copyrighted = in.Bool(Copyrighted, false);
    r.StreamOptions.AddCRC = in.Bool(AddCRC, false);
    r.StreamOptions.UseBitRes = in.Bool(UseBitRes, true);
    r.StreamOptions.FreeForm = in.Bool(FreeForm, false);
    r.StreamOptions.StrictISO = in.Bool(StrictISO, false);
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
