#include "decode/DecodePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

int OutputBits(TSampleKind kind)
{
    switch (kind) {
    case TSampleKind::Unsigned8:
        return 8;
    case TSampleKind::Signed16:
        return 16;
    default:
        return 32;
    }
}

int OutputChannels(int sourceChannels)
{
    return sourceChannels <= 1 ? 1 : 2;
}

std::vector<unsigned char> WaveHeader(const TPcmFormat& f)
{
    std::vector<unsigned char> h(44);
    size_t at = 0;
    auto bytes = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            h[at++] = static_cast<unsigned char>(s[i]);
    };
    auto number = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            h[at++] = static_cast<unsigned char>(v >> (8 * i));
    };
    bytes("RIFF");
    number(0xFFFFFFFFu, 4);
    bytes("WAVE");
    bytes("fmt ");
    number(16, 4);
    number(1, 2); // integer PCM
    number(uint32_t(f.Channels), 2);
    number(uint32_t(f.Rate), 4);
    number(uint32_t(f.Rate) * uint32_t(f.BytesPerFrame()), 4);
    number(uint32_t(f.BytesPerFrame()), 2);
    number(uint32_t(f.Bits), 2);
    bytes("data");
    number(0xFFFFFFFFu, 4);
    return h;
}

std::string TimeText(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    const long long s = static_cast<long long>(std::floor(seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string ProgressLine(double done, double total, double elapsed)
{
    std::string line = "Dekodiert " + TimeText(done);
    if (total > 0) {
        const double part = std::clamp(done / total, 0.0, 1.0);
        char percent[16];
        std::snprintf(percent, sizeof percent, " (%d%%)", static_cast<int>(part * 100));
        line += " von " + TimeText(total) + percent;
        if (part > 0 && elapsed > 0)
            line += ", noch " + TimeText(elapsed * (1 - part) / part + 0.5);
    }
    return line;
}

int64_t LengthTolerance(int rate)
{
    // A twentieth of a second: more than any container's rounding or a
    // codec's last frame, far less than a cut file loses.
    return std::max(rate, 1) / 20;
}

std::string BrokenText(double at, double of)
{
    if (of > 0)
        return "Die Quelldatei ist beschädigt oder unvollständig (endet nach " + TimeText(at) +
               " von " + TimeText(of) + ")";
    return "Die Quelldatei ist beschädigt (Fehler nach " + TimeText(at) + ")";
}

std::optional<std::string> LengthFault(int64_t decoded, int64_t declared, int rate)
{
    if (decoded <= 0 && declared <= 0)
        return std::string("Die Quelldatei enthält keine Audiodaten");
    if (decoded <= 0 || (declared > 0 && rate > 0 && decoded + LengthTolerance(rate) < declared))
        return BrokenText(double(std::max<int64_t>(decoded, 0)) / std::max(rate, 1),
                          double(declared) / std::max(rate, 1));
    return std::nullopt;
}

namespace {

bool At(const unsigned char* head, size_t size, size_t offset, const char* mark, size_t length)
{
    return size >= offset + length && std::memcmp(head + offset, mark, length) == 0;
}

// The marks of the formats the decoder takes, each where its file begins.
bool KnownMark(const unsigned char* h, size_t n)
{
    static const char* const Leading[] = {"fLaC", "OggS", "MAC ", "wvpk", "MPCK",
                                          "MP+",  "TTA1", ".snd", "caff", "DSD ",
                                          "FRM8", "ID3",  "RF64", "BW64", "riff\x2e\x91\xcf\x11"};
    for (const char* mark : Leading)
        if (At(h, n, 0, mark, std::strlen(mark)))
            return true;
    if ((At(h, n, 0, "RIFF", 4) && At(h, n, 8, "WAVE", 4)) ||
        (At(h, n, 0, "FORM", 4) && (At(h, n, 8, "AIFF", 4) || At(h, n, 8, "AIFC", 4))) ||
        At(h, n, 4, "ftyp", 4) || At(h, n, 0, "\x1a\x45\xdf\xa3", 4) ||
        At(h, n, 0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8) || // ASF
        At(h, n, 0, "\x0b\x77", 2) ||                         // AC-3
        At(h, n, 0, "\x7f\xfe\x80\x01", 4))                   // DTS
        return true;
    // ADTS AAC: twelve bits of sync, layer 0.
    return n >= 2 && h[0] == 0xff && (h[1] & 0xf6) == 0xf0;
}

} // namespace

TOpenFault OpenFault(const unsigned char* h, size_t n)
{
    if (!KnownMark(h, n))
        return {DecodeCannotRead,
                "Das Format der Quelldatei ist unbekannt oder sie ist beschädigt"};
    // FLAC: its first block is STREAMINFO, 34 bytes: the rate in 20 bits
    // from its 10th byte, the total of samples in the 36 bits after the
    // channels and bits.
    if (At(h, n, 0, "fLaC", 4) && n >= 8 + 34 && (h[4] & 0x7f) == 0) {
        const unsigned char* info = h + 8;
        const int rate = (info[10] << 12) | (info[11] << 4) | (info[12] >> 4);
        int64_t total = int64_t(info[13] & 0x0f) << 32;
        for (int i = 14; i < 18; ++i)
            total |= int64_t(info[i]) << (8 * (17 - i));
        if (rate > 0 && total > 0)
            return {DecodeBroken, BrokenText(0, double(total) / rate)};
    }
    return {DecodeBroken, "Die Quelldatei ist beschädigt oder unvollständig"};
}
