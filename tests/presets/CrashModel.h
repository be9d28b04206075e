#pragma once

#include "encoder/EncoderSettings.h"

#include <QMap>
#include <QRandomGenerator>
#include <QString>

// The sequence of preset operations that the crash writer performs: operation
// k writes the preset "P<k>", except that every fifth erases the preset written
// two operations before it.
namespace CrashModel {

inline bool IsErase(int k)
{
    return k % 5 == 4;
}

inline QString Name(int k)
{
    return QStringLiteral("P%1").arg(IsErase(k) ? k - 2 : k);
}

// Any value a field can hold, not only the meaningful ones.
inline TEncoderSettings Settings(int k)
{
    QRandomGenerator g(quint32(k) * 2654435761u + 1);
    const auto byte = [&] { return uint8_t(g.bounded(256)); };
    const auto flag = [&] { return g.bounded(2) == 1; };
    const auto freq = [&] { return TFilterValue{flag(), uint16_t(g.bounded(65536))}; };
    TEncoderSettings s{};
    s.EncMode = byte();
    s.Channels = byte();
    s.Quality = byte();
    s.CBRRate = byte();
    s.VBRSettings = {byte(), byte(), flag(), flag(), byte()};
    s.SampleRate = byte();
    s.FilterSettings.NoFilters = flag();
    s.FilterSettings.Lowpass = freq();
    s.FilterSettings.LowpassWidth = freq();
    s.FilterSettings.Highpass = freq();
    s.FilterSettings.HighpassWidth = freq();
    s.MaskOptions = {flag(), flag(), flag()};
    s.StreamOptions = {flag(), flag(), flag(), flag(), flag(), flag()};
    return s;
}

// The presets in the file after operations 0..last.
inline QMap<QString, TEncoderSettings> StateAfter(int last)
{
    QMap<QString, TEncoderSettings> state;
    for (int k = 0; k <= last; ++k) {
        if (IsErase(k))
            state.remove(Name(k));
        else
            state.insert(Name(k), Settings(k));
    }
    return state;
}

} // namespace CrashModel
