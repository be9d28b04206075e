#include "presets/PresetSection.h"

#include <QList>
#include <utility>

namespace {

using KeyList = QList<std::pair<QString, QString>>;

void AddInteger(KeyList& keys, const char* key, uint32_t value)
{
    keys.append({QLatin1String(key), IniFile::IntegerText(int32_t(value))});
}

void AddBool(KeyList& keys, const char* key, bool value)
{
    keys.append({QLatin1String(key), IniFile::BoolText(value)});
}

QString FilterKey(const QString& filterName, const char* field)
{
    return QLatin1String("FilterSettings.") + filterName + QLatin1String(field);
}

void AddFilter(KeyList& keys, const QString& filterName, const TFilterValue& value)
{
    keys.append({FilterKey(filterName, ".Enabled"), IniFile::BoolText(value.Enabled)});
    keys.append({FilterKey(filterName, ".Freq"), IniFile::IntegerText(value.Freq)});
}

TFilterValue ReadFilter(const IniSection& s, const QString& filterName, uint16_t defaultFreq)
{
    TFilterValue v;
    v.Enabled = s.ReadBool(FilterKey(filterName, ".Enabled"), false);
    v.Freq = uint16_t(s.ReadInteger(FilterKey(filterName, ".Freq"), defaultFreq));
    return v;
}

uint8_t Byte(const IniSection& s, const char* key, int32_t def)
{
    return uint8_t(s.ReadInteger(QLatin1String(key), def));
}

bool Bool(const IniSection& s, const char* key, bool def)
{
    return s.ReadBool(QLatin1String(key), def);
}

} // namespace

void WritePresetSection(IniFile& file, const TEncoderSettings& r, const QString& section)
{
    KeyList keys;
    keys.reserve(28);
    AddInteger(keys, "EncMode", r.EncMode);
    AddInteger(keys, "Channels", r.Channels);
    AddInteger(keys, "Quality", r.Quality);
    AddInteger(keys, "CBRRate", r.CBRRate);
    AddInteger(keys, "VBRSettings.MinRate", r.VBRSettings.MinRate);
    AddInteger(keys, "VBRSettings.MaxRate", r.VBRSettings.MaxRate);
    AddBool(keys, "VBRSettings.HardLimit", r.VBRSettings.HardLimit);
    AddBool(keys, "VBRSettings.AddTag", r.VBRSettings.AddTag);
    AddInteger(keys, "VBRSettings.Quality", r.VBRSettings.Quality);
    AddInteger(keys, "SampleRate", r.SampleRate);
    AddBool(keys, "FilterSettings.NoFilters", r.FilterSettings.NoFilters);
    AddFilter(keys, QStringLiteral("Lowpass"), r.FilterSettings.Lowpass);
    AddFilter(keys, QStringLiteral("LowpassWidth"), r.FilterSettings.LowpassWidth);
    AddFilter(keys, QStringLiteral("Highpass"), r.FilterSettings.Highpass);
    AddFilter(keys, QStringLiteral("HighpassWidth"), r.FilterSettings.HighpassWidth);
    AddBool(keys, "MaskOptions.ATHOnly", r.MaskOptions.ATHOnly);
    AddBool(keys, "MaskOptions.NoShortBlocks", r.MaskOptions.NoShortBlocks);
    AddBool(keys, "MaskOptions.VoiceMode", r.MaskOptions.VoiceMode);
    AddBool(keys, "StreamOptions.Original", r.StreamOptions.Original);
    AddBool(keys, "StreamOptions.Copyrighted", r.StreamOptions.Copyrighted);
    AddBool(keys, "StreamOptions.AddCRC", r.StreamOptions.AddCRC);
    AddBool(keys, "StreamOptions.UseBitRes", r.StreamOptions.UseBitRes);
    AddBool(keys, "StreamOptions.FreeForm", r.StreamOptions.FreeForm);
    AddBool(keys, "StreamOptions.StrictISO", r.StreamOptions.StrictISO);
    file.WriteKeys(section, keys);
}

TEncoderSettings ReadPresetSection(const IniFile& file, const QString& section)
{
    const IniSection s = file.ReadSection(section);
    TEncoderSettings r{};
    r.EncMode = Byte(s, "EncMode", 0);
    r.Channels = Byte(s, "Channels", 0);
    r.Quality = Byte(s, "Quality", 2);
    r.CBRRate = Byte(s, "CBRRate", 10);
    r.VBRSettings.MinRate = Byte(s, "VBRSettings.MinRate", 3);
    r.VBRSettings.MaxRate = Byte(s, "VBRSettings.MaxRate", 17);
    r.VBRSettings.HardLimit = Bool(s, "VBRSettings.HardLimit", false);
    r.VBRSettings.AddTag = Bool(s, "VBRSettings.AddTag", true);
    r.VBRSettings.Quality = Byte(s, "VBRSettings.Quality", 5);
    r.SampleRate = Byte(s, "SampleRate", 7);
    r.FilterSettings.NoFilters = Bool(s, "FilterSettings.NoFilters", false);
    r.FilterSettings.Lowpass = ReadFilter(s, QStringLiteral("Lowpass"), 15500);
    r.FilterSettings.LowpassWidth = ReadFilter(s, QStringLiteral("LowpassWidth"), 2325);
    r.FilterSettings.Highpass = ReadFilter(s, QStringLiteral("Highpass"), 30);
    r.FilterSettings.HighpassWidth = ReadFilter(s, QStringLiteral("HighpassWidth"), 5);
    r.MaskOptions.ATHOnly = Bool(s, "MaskOptions.ATHOnly", false);
    r.MaskOptions.NoShortBlocks = Bool(s, "MaskOptions.NoShortBlocks", false);
    r.MaskOptions.VoiceMode = Bool(s, "MaskOptions.VoiceMode", false);
    r.StreamOptions.Original = Bool(s, "StreamOptions.Original", true);
    r.StreamOptions.Copyrighted = Bool(s, "StreamOptions.Copyrighted", false);
    r.StreamOptions.AddCRC = Bool(s, "StreamOptions.AddCRC", false);
    r.StreamOptions.UseBitRes = Bool(s, "StreamOptions.UseBitRes", true);
    r.StreamOptions.FreeForm = Bool(s, "StreamOptions.FreeForm", false);
    r.StreamOptions.StrictISO = Bool(s, "StreamOptions.StrictISO", false);
    return r;
}

void WriteFilterKeys(IniFile& file, const QString& section, const QString& filterName,
                     const TFilterValue& value)
{
    KeyList keys;
    AddFilter(keys, filterName, value);
    file.WriteKeys(section, keys);
}

TFilterValue ReadFilterKeys(const IniFile& file, const QString& section, const QString& filterName,
                            uint16_t defaultFreq)
{
    return ReadFilter(file.ReadSection(section), filterName, defaultFreq);
}
