/*
 * Keeps the encoder settings as plain values and gives the operations on them: bitrate text,
 * equality and a range check. Bitrates are held as indexes into two parallel tables, not as
 * kbit/s, so both tables must keep the same order. The runs work from the shared CurrentSettings.
 */
#include "encoder/EncoderSettings.h"

// Reordering entries changes the meaning of every stored index: 10 is 112 kbit/s here and in
// DefaultPreset.
const int32_t BitrateTable[BitrateCount] = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                            96, 112, 128, 144, 160, 192, 224, 256, 320};

const char* const BitrateTexts[BitrateCount] = {"8",   "16",  "24",  "32",  "40",  "48",
                                                "56",  "64",  "80",  "96",  "112", "128",
                                                "144", "160", "192", "224", "256", "320"};

QString BitrateText(uint8_t rateIndex)
{
    // An index past the end falls back to the last entry, so 200 gives "320" rather than reading
    // outside the table.
    const int i = rateIndex < BitrateCount ? rateIndex : BitrateCount - 1;
    return QString::fromLatin1(BitrateTexts[i]);
}

// Compares field by field, so a field added to the settings must be added here too, or a change in
// it goes unnoticed.
bool operator==(const TEncoderSettings& a, const TEncoderSettings& b)
{
    const auto fv = [](const TFilterValue& x, const TFilterValue& y) {
        // Freq counts even when both filters are disabled: {false, 30} and {false, 5} differ.
        return x.Enabled == y.Enabled && x.Freq == y.Freq;
    };
    const TVBRSettings& va = a.VBRSettings;
    const TVBRSettings& vb = b.VBRSettings;
    const TFilterSettings& fa = a.FilterSettings;
    const TFilterSettings& fb = b.FilterSettings;
    const TMaskOptions& ma = a.MaskOptions;
    const TMaskOptions& mb = b.MaskOptions;
    const TStreamOptions& sa = a.StreamOptions;
    const TStreamOptions& sb = b.StreamOptions;
    return a.EncMode == b.EncMode && a.Channels == b.Channels && a.Quality == b.Quality &&
           a.CBRRate == b.CBRRate && va.MinRate == vb.MinRate && va.MaxRate == vb.MaxRate &&
           va.HardLimit == vb.HardLimit && va.AddTag == vb.AddTag && va.Quality == vb.Quality &&
           a.SampleRate == b.SampleRate && fa.NoFilters == fb.NoFilters &&
           fv(fa.Lowpass, fb.Lowpass) && fv(fa.LowpassWidth, fb.LowpassWidth) &&
           fv(fa.Highpass, fb.Highpass) && fv(fa.HighpassWidth, fb.HighpassWidth) &&
           ma.ATHOnly == mb.ATHOnly && ma.NoShortBlocks == mb.NoShortBlocks &&
           ma.VoiceMode == mb.VoiceMode && sa.Original == sb.Original &&
           sa.Copyrighted == sb.Copyrighted && sa.AddCRC == sb.AddCRC &&
           sa.UseBitRes == sb.UseBitRes && sa.FreeForm == sb.FreeForm &&
           sa.StrictISO == sb.StrictISO;
}

// The values are positional and must follow the member order of the structs. The VBR rates 3 and
// 17 are table indexes, 32 and 320 kbit/s.
const TPreset DefaultPreset = {
    QStringLiteral("Standard (112 kbps)"),
    {
        ModeCBR, // EncMode
        3,       // Channels: joint stereo
        2,       // Quality
        10,      // CBRRate: 112 kbit/s
        {3, 17, false, true, 7},
        0, // SampleRate: chosen by the encoder
        {false, {true, 15500}, {false, 2325}, {false, 30}, {false, 5}},
        {false, false, false},
        {true, false, false, true, false, false},
    },
};

// Starts value-initialised, not as a copy of DefaultPreset.
TEncoderSettings CurrentSettings = {};

bool SettingsInRange(const TEncoderSettings& s)
{
    const auto rate = [](uint8_t index) { return index < BitrateCount; };
    // Each field is checked on its own; MinRate is not compared with MaxRate, and filter values
    // are not examined.
    return s.EncMode <= ModeVBRNew && s.Channels <= 5 && s.Quality <= 9 && rate(s.CBRRate) &&
           rate(s.VBRSettings.MinRate) && rate(s.VBRSettings.MaxRate) &&
           s.VBRSettings.Quality <= 9 && s.SampleRate <= 9;
}
