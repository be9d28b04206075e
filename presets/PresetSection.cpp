#include "presets/PresetSection.h"

#include <QList>
#include <iterator>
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

// What reading yields for a missing key, in the order PresetSectionKeys
// writes the keys, which is the order they are read in.
constexpr int32_t ReadDefaults[] = {
    0, 0,     2, 10,         // EncMode, Channels, Quality, CBRRate
    3, 17,    0, 1,    5,    // VBRSettings: MinRate, MaxRate, HardLimit, AddTag, Quality
    7, 0,                    // SampleRate, FilterSettings.NoFilters
    0, 15500, 0, 2325,       // Lowpass, LowpassWidth: Enabled, Freq
    0, 30,    0, 5,          // Highpass, HighpassWidth: Enabled, Freq
    0, 0,     0,             // MaskOptions: ATHOnly, NoShortBlocks, VoiceMode
    1, 0,     0, 1,    0, 0, // StreamOptions: Original, Copyrighted, AddCRC, UseBitRes, FreeForm,
                             // StrictISO
};
constexpr int ReadCount = int(std::size(ReadDefaults));

// All keys of a section in one read.
const IniKeyList& ReadKeys()
{
    static const IniKeyList keys = [] {
        QStringList names;
        for (const auto& [name, value] : PresetSectionKeys(DefaultPreset.Settings))
            names.append(name);
        Q_ASSERT(names.size() == ReadCount);
        return IniKeyList(names);
    }();
    return keys;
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
    return ReadPresetSection(file.ReadSection(section));
}

TEncoderSettings ReadPresetSection(const IniSection& s)
{
    int32_t v[ReadCount];
    s.ReadIntegers(ReadKeys(), ReadDefaults, v);
    // Byte fields keep the low 8 bits, frequencies the low 16; every number
    // but 0 is true.
    int i = 0;
    const auto byte = [&] { return uint8_t(v[i++]); };
    const auto flag = [&] { return v[i++] != 0; };
    const auto filter = [&] {
        TFilterValue f;
        f.Enabled = flag();
        f.Freq = uint16_t(v[i++]);
        return f;
    };
    TEncoderSettings r{};
    r.EncMode = byte();
    r.Channels = byte();
    r.Quality = byte();
    r.CBRRate = byte();
    r.VBRSettings.MinRate = byte();
    r.VBRSettings.MaxRate = byte();
    r.VBRSettings.HardLimit = flag();
    r.VBRSettings.AddTag = flag();
    r.VBRSettings.Quality = byte();
    r.SampleRate = byte();
    r.FilterSettings.NoFilters = flag();
    r.FilterSettings.Lowpass = filter();
    r.FilterSettings.LowpassWidth = filter();
    r.FilterSettings.Highpass = filter();
    r.FilterSettings.HighpassWidth = filter();
    r.MaskOptions.ATHOnly = flag();
    r.MaskOptions.NoShortBlocks = flag();
    r.MaskOptions.VoiceMode = flag();
    r.StreamOptions.Original = flag();
    r.StreamOptions.Copyrighted = flag();
    r.StreamOptions.AddCRC = flag();
    r.StreamOptions.UseBitRes = flag();
    r.StreamOptions.FreeForm = flag();
    r.StreamOptions.StrictISO = flag();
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
