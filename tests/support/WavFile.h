#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

// The start of a WAVE file and nothing more: Ferlo takes it for one, and the
// stand-in encoder reads no further.
inline const QByteArray WavStartOnly("RIFF\x24\0\0\0WAVE", 12);

// A WAV the encoder can read: 16-bit PCM, 44.1 kHz, stereo, a 440 Hz tone
// of this many frames. declared: the frames its header claims, where it is
// to claim more (or fewer) than it holds.
inline QByteArray WavBytes(quint32 frames, quint32 declared = 0)
{
    const quint32 dataSize = (declared ? declared : frames) * 4;
    QByteArray wav;
    wav.reserve(int(44 + frames * 4));
    const auto u32 = [&wav](quint32 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [&wav](quint16 v) {
        v = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&v), 2);
    };
    wav += "RIFF";
    u32(36 + dataSize);
    wav += "WAVEfmt ";
    u32(16);        // format chunk size
    u16(1);         // PCM
    u16(2);         // channels
    u32(44100);     // sample rate
    u32(44100 * 4); // bytes per second
    u16(4);         // bytes per frame
    u16(16);        // bits per sample
    wav += "data";
    u32(dataSize);
    for (quint32 i = 0; i < frames; ++i) {
        const auto s = quint16(qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 44100.0))));
        u16(s);
        u16(s);
    }
    return wav;
}

inline bool WriteWavFrames(const QString& path, quint32 frames)
{
    const QByteArray wav = WavBytes(frames);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

inline bool WriteWav(const QString& path, int seconds)
{
    return WriteWavFrames(path, 44100u * quint32(seconds));
}
