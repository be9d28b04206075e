#include "encoder/AudioLength.h"

#include <cstring>

namespace {

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct TFrame
{
    int Rate = 0;
    int Samples = 0; // per frame
    size_t Bytes = 0;
    bool Mpeg1 = false;
    bool Mono = false;
};

// The frame whose header is at p (4 bytes there), or nothing.
std::optional<TFrame> FrameAt(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int rateIndex = (p[2] >> 2) & 3;
    const int bitrateIndex = p[2] >> 4;
    if (version == 1 || layer == 4 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15)
        return std::nullopt;
    static const int rates[3] = {44100, 48000, 32000};
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    TFrame f;
    f.Mpeg1 = version == 3;
    f.Rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    f.Mono = (p[3] >> 6) == 3;
    const int bitrate = kbps[f.Mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;
    if (layer == 1) {
        f.Samples = 384;
        f.Bytes = size_t((12 * bitrate / f.Rate + padding) * 4);
    } else {
        f.Samples = layer == 3 && !f.Mpeg1 ? 576 : 1152;
        f.Bytes = size_t(f.Samples / 8 * bitrate / f.Rate + padding);
    }
    return f;
}

} // namespace

std::optional<TStreamLength> WaveDeclaredLength(const unsigned char* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t rate = 0, blockAlign = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const unsigned char* chunk = data + at;
        const uint32_t length = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 16 <= size) {
            rate = Le32(chunk + 12);
            blockAlign = uint32_t(chunk[20]) | uint32_t(chunk[21]) << 8;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (rate == 0 || blockAlign == 0 || rate > 0x7FFFFFFF || length == 0 ||
                length == 0xFFFFFFFFu)
                return std::nullopt;
            return TStreamLength{int64_t(length / blockAlign), int(rate)};
        }
        // Chunks are padded to even lengths.
        const uint64_t next = uint64_t(at) + 8 + length + (length & 1);
        if (next > size)
            return std::nullopt;
        at = size_t(next);
    }
    return std::nullopt;
}

std::optional<TStreamLength> Mp3Length(const unsigned char* data, size_t size, bool whole)
{
    size_t at = 0;
    std::optional<TFrame> first;
    // The first frame whose successor starts where it ends (or which ends
    // the bytes): a lone sync pattern in junk is no frame.
    for (; at + 4 <= size; ++at) {
        first = FrameAt(data + at);
        if (!first || first->Bytes < 4)
            continue;
        const size_t next = at + first->Bytes;
        if (next + 4 > size || FrameAt(data + next))
            break;
    }
    if (at + 4 > size || !first)
        return std::nullopt;

    // A Xing or Info frame sits behind the first frame's side information.
    const size_t side = first->Mpeg1 ? (first->Mono ? 17 : 32) : (first->Mono ? 9 : 17);
    const size_t tag = at + 4 + side;
    if (tag + 8 <= size &&
        (std::memcmp(data + tag, "Xing", 4) == 0 || std::memcmp(data + tag, "Info", 4) == 0)) {
        const uint32_t flags = Be32(data + tag + 4);
        size_t p = tag + 8;
        if ((flags & 1) && p + 4 <= size) {
            const int64_t frames = Be32(data + p);
            p += 4;
            if (flags & 2)
                p += 4;
            if (flags & 4)
                p += 100;
            if (flags & 8)
                p += 4;
            int64_t samples = frames * first->Samples;
            // The LAME tag: 9 bytes of version, then at 21 the delay and
            // padding, 12 bits each.
            if (p + 24 <= size && std::memcmp(data + p, "LAME", 4) == 0) {
                const unsigned char* d = data + p + 21;
                const int delay = d[0] << 4 | d[1] >> 4;
                const int padding = (d[1] & 0x0F) << 8 | d[2];
                samples -= delay + padding;
            }
            return TStreamLength{samples > 0 ? samples : 0, first->Rate};
        }
    }
    if (!whole)
        return std::nullopt;
    int64_t samples = 0;
    while (at + 4 <= size) {
        const std::optional<TFrame> f = FrameAt(data + at);
        if (!f || f->Bytes < 4 || at + f->Bytes > size)
            break;
        samples += f->Samples;
        at += f->Bytes;
    }
    return TStreamLength{samples, first->Rate};
}
