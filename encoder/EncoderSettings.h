#pragma once

#include <QString>
#include <cstdint>

// Encoding modes (EncMode).
enum : uint8_t
{
    ModeCBR = 0,
    ModeABR = 1,
    ModeVBROld = 2,
    ModeVBRMix = 3,
    ModeVBRNew = 4
};

struct TVBRSettings
{
    uint8_t MinRate; // rate index 0..17
    uint8_t MaxRate; // rate index 0..17
    bool HardLimit;
    bool AddTag;
    uint8_t Quality; // 0..9
};

struct TFilterValue
{
    bool Enabled;
    uint16_t Freq; // hertz
};

struct TFilterSettings
{
    bool NoFilters;
    TFilterValue Lowpass;
    TFilterValue LowpassWidth;
    TFilterValue Highpass;
    TFilterValue HighpassWidth;
};

struct TMaskOptions
{
    bool ATHOnly;
    bool NoShortBlocks;
    bool VoiceMode;
};

struct TStreamOptions
{
    bool Original;
    bool Copyrighted;
    bool AddCRC;
    bool UseBitRes;
    bool FreeForm;
    bool StrictISO;
};

// Every setting of one encoder run. A plain value: copy by assignment.
struct TEncoderSettings
{
    uint8_t EncMode;  // 0..4, see the Mode constants
    uint8_t Channels; // 0 auto, 1 mono, 2 stereo, 3 joint, 4 forced M/S, 5 auto-JS
    uint8_t Quality;  // 0..9
    uint8_t CBRRate;  // rate index 0..17
    TVBRSettings VBRSettings;
    uint8_t SampleRate; // 0 auto, 1..9 = 3*k + r + 1
    TFilterSettings FilterSettings;
    TMaskOptions MaskOptions;
    TStreamOptions StreamOptions;
};

bool operator==(const TEncoderSettings& a, const TEncoderSettings& b);
inline bool operator!=(const TEncoderSettings& a, const TEncoderSettings& b)
{
    return !(a == b);
}

// Every code within the range the record gives it. A hand-edited file may
// hold others, which the main window shows (and so runs) as their defaults.
bool SettingsInRange(const TEncoderSettings& s);

constexpr int BitrateCount = 18;
constexpr int PresetNameCapacity = 127;

extern const int32_t BitrateTable[BitrateCount];     // kbit/s, list position = rate index
extern const char* const BitrateTexts[BitrateCount]; // same numbers as text, no padding

// The text of a rate index for the command line. Indexes above 17 (only a
// hand-edited file can hold them) give the highest rate, 320.
QString BitrateText(uint8_t rateIndex);

// A preset: its name (at most PresetNameCapacity characters) and settings.
struct TPreset
{
    QString Name;
    TEncoderSettings Settings;
};

extern const TPreset DefaultPreset; // "Standard (112 kbps)"

// The settings of the running batch; all zero until the first batch fills it.
extern TEncoderSettings CurrentSettings;
