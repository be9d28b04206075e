#pragma once

#include "encoder/EncoderSettings.h"

// VBR (new formula) between 32 and 192 kbit/s at quality 4 with a hard limit
// and no Xing tag, resampled to 44.1 kHz, with CRC: the settings of the
// tagged example job in the command-line and encoder tests.
inline TEncoderSettings VbrExampleSettings()
{
    TEncoderSettings s = {};
    s.EncMode = ModeVBRNew;
    s.Channels = 0;
    s.Quality = 2;
    s.VBRSettings = {3, 14, true, false, 4};
    s.SampleRate = 8;
    s.FilterSettings = {false, {false, 15500}, {false, 2325}, {false, 30}, {false, 5}};
    s.StreamOptions = {true, false, true, true, false, false};
    return s;
}
