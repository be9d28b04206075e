#pragma once

// The decoder's plain decisions, apart from FFmpeg: what PCM it hands on,
// how many channels, what its progress line says and whether a stream that
// ended is whole. Used by ferlo-decode and by Ferlo's checks after a run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the decoder ends (its exit status); Ferlo shows the decoder's last
// line of standard error as the cause.
enum TDecodeExit : int
{
    DecodeOk = 0,
    DecodeCannotRead = 3, // no such file, no access, no audio stream, unknown format
    DecodeBroken = 4,     // a decoding error, or shorter than declared
    DecodeEmpty = 5,      // no audio at all
    DecodeWriteFailed = 6,
    DecodeConfined = 7, // tried a call the confinement forbids
    DecodeUsage = 64
};

// The samples as the source's decoder delivers them (FFmpeg's sample
// formats, planar or not), reduced to what matters here.
enum class TSampleKind
{
    Unsigned8,
    Signed16,
    Signed32, // also 24-bit samples carried in 32
    Signed64,
    Float,
    Double
};

// The PCM that goes to the encoder: little-endian WAVE, interleaved.
struct TPcmFormat
{
    int Bits = 16; // 8 (unsigned), 16 or 32 (signed integers)
    int Channels = 2;
    int Rate = 44100;
    int BytesPerFrame() const { return Bits / 8 * Channels; }
};

// Integer samples pass as they are; 24-bit ones go in 32 bits. Floating
// point goes as 32-bit integers: the encoder reads integers, and a float
// past full scale would wrap there; the conversion clips it instead and
// keeps every bit of a float's 24-bit mantissa.
int OutputBits(TSampleKind kind);

// Mono and stereo stay; more channels are mixed down to stereo.
int OutputChannels(int sourceChannels);

// A WAVE header for a stream of unknown length: its sizes say "to the end",
// so the encoder reads every sample the decoder writes, however many.
std::vector<unsigned char> WaveHeader(const TPcmFormat& format);

// m:ss (h:mm:ss from an hour on), seconds rounded down.
std::string TimeText(double seconds);

// The progress line, without line end: done and, when the declared length
// is known (total > 0), percent and the time left at the pace so far.
std::string ProgressLine(double doneSeconds, double totalSeconds, double elapsedSeconds);

// Samples short of the declared length that still count as whole: the
// declared lengths of some containers are rounded to their own time units
// or to a frame.
int64_t LengthTolerance(int rate);

// Why a stream that ended after `decoded` samples is not whole, or nothing:
// none at all, or (with a declared length, declared > 0) fewer than
// declared beyond LengthTolerance.
std::optional<std::string> LengthFault(int64_t decoded, int64_t declared, int rate);

// The cause for a stream that stops at `atSeconds` of `ofSeconds` (0:
// length unknown).
std::string BrokenText(double atSeconds, double ofSeconds);

// A source no demuxer would open, judged by its first bytes (OpenHeadSize
// of them, fewer where the file is shorter): one that starts as a known
// audio or container format does is damaged, its header cut or spoilt
// (a FLAC whose STREAMINFO is whole says its length); anything else is of
// an unknown format.
constexpr size_t OpenHeadSize = 64;
struct TOpenFault
{
    TDecodeExit Exit;
    std::string Message;
};
TOpenFault OpenFault(const unsigned char* head, size_t size);
