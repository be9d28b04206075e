#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Lengths that files declare, for the check after a run of a file the
// encoder reads itself. Pure: they look only at the bytes given.

struct TStreamLength
{
    int64_t Samples = 0; // per channel
    int Rate = 0;
    double Seconds() const { return Rate > 0 ? double(Samples) / Rate : 0; }
};

// What a WAVE file's data chunk holds by its header, from the file's first
// bytes; nothing when they do not reach the data chunk's header or when the
// header leaves the length open (0 or all ones, as streaming writers do).
std::optional<TStreamLength> WaveDeclaredLength(const unsigned char* data, size_t size);

// An MPEG audio stream's length, the bytes starting after any ID3v2 tag. With
// a Xing/Info frame (as LAME writes one) its frame count, less the encoder
// delay and padding of a LAME tag; otherwise, when `whole` says the bytes are
// the whole stream, its frames counted. Nothing without a frame.
std::optional<TStreamLength> Mp3Length(const unsigned char* data, size_t size, bool whole);
