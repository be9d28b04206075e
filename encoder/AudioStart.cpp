#include "encoder/AudioStart.h"

#include "core/Job.h"

#include <cstring>

namespace {

bool At(const unsigned char* data, size_t size, size_t offset, const char* magic)
{
    const size_t n = std::strlen(magic);
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
}

// A possible MPEG audio frame header at data[0..3]: sync, and no reserved
// version, layer, bitrate or sample rate.
bool FrameHeaderAt(const unsigned char* p)
{
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x18) != 0x08 && (p[1] & 0x06) != 0 &&
           (p[2] & 0xF0) != 0xF0 && (p[2] & 0x0C) != 0x0C;
}

bool MpegFrameIn(const unsigned char* data, size_t size)
{
    for (size_t i = 0; i + 4 <= size; ++i)
        if (FrameHeaderAt(data + i))
            return true;
    return false;
}

} // namespace

size_t Id3v2TagLength(const unsigned char* data, size_t size)
{
    // "ID3", version and revision below 0xFF, flags, four 7-bit size bytes.
    if (size < 10 || !At(data, size, 0, "ID3") || data[3] == 0xFF || data[4] == 0xFF)
        return 0;
    size_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (data[i] & 0x80)
            return 0;
        body = body << 7 | data[i];
    }
    const bool footer = data[3] >= 4 && (data[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

bool AudioStartMatches(uint8_t format, const unsigned char* data, size_t size)
{
    if (size == 0)
        return false;
    if (format == FormatRaw)
        return true; // raw samples have no start of their own
    const size_t tag = Id3v2TagLength(data, size);
    if (tag > 0 && (format == FormatMP1 || format == FormatMP2 || format == FormatMP3))
        return true;
    if (tag >= size)
        return false;
    data += tag;
    size -= tag;
    switch (format) {
    case FormatWave:
        return (At(data, size, 0, "RIFF") || At(data, size, 0, "RIFX") ||
                At(data, size, 0, "RF64")) &&
               At(data, size, 8, "WAVE");
    case FormatMP1:
    case FormatMP2:
    case FormatMP3:
        return MpegFrameIn(data, size);
    case FormatOgg:
    case FormatOpus:
        return At(data, size, 0, "OggS");
    case FormatFLAC:
        return At(data, size, 0, "fLaC");
    case FormatAIFF:
        return At(data, size, 0, "FORM") &&
               (At(data, size, 8, "AIFF") || At(data, size, 8, "AIFC"));
    case FormatAU:
        return At(data, size, 0, ".snd") || At(data, size, 0, "dns.");
    case FormatW64:
        return At(data, size, 0, "riff") && At(data, size, 24, "wave");
    case FormatCAF:
        return At(data, size, 0, "caff");
    case FormatMP4: // an ISO media file starts with one of its top-level boxes
        return At(data, size, 4, "ftyp") || At(data, size, 4, "moov") ||
               At(data, size, 4, "mdat") || At(data, size, 4, "free") ||
               At(data, size, 4, "wide") || At(data, size, 4, "skip");
    case FormatASF:
        return At(data, size, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
    case FormatAPE:
        return At(data, size, 0, "MAC ");
    case FormatWavPack:
        return At(data, size, 0, "wvpk");
    case FormatMusepack:
        return At(data, size, 0, "MPCK") || At(data, size, 0, "MP+");
    case FormatTTA:
        return At(data, size, 0, "TTA1");
    case FormatMatroska:
        return At(data, size, 0, "\x1A\x45\xDF\xA3");
    case FormatDSD:
        return At(data, size, 0, "DSD ") ||
               (At(data, size, 0, "FRM8") && At(data, size, 12, "DSD "));
    // Bare streams that may start anywhere in a frame: the decoder judges.
    case FormatAAC:
    case FormatAC3:
    case FormatDTS:
        return true;
    default:
        return false;
    }
}
