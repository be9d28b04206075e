#pragma once

#include <cstddef>
#include <cstdint>

// Whether the first bytes of a file can be the start of the format code's
// audio (TJob::Format). Pure: it looks only at the bytes given. The start is
// read after any ID3v2 tag (Id3v2TagLength); for MPEG audio a tag alone will
// do, the frames may lie further on.
bool AudioStartMatches(uint8_t format, const unsigned char* data, size_t size);

// The length of the ID3v2 tag the bytes start with (header, body, footer),
// or 0 when they start with none.
size_t Id3v2TagLength(const unsigned char* data, size_t size);

// How many bytes AudioStartMatches wants to see (fewer at the end of a file).
constexpr size_t AudioStartBytes = 8192;
