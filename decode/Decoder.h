#pragma once

// The source's first audio stream decoded with FFmpeg's libraries into the
// PCM of DecodePlan.h. It reads only through the byte source it is given and
// opens nothing itself, so it runs under the confinement of Confine.h.

#include "decode/DecodePlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TByteSource
{
public:
    virtual ~TByteSource() = default;
    // Up to size bytes; 0 at the end, -1 on an error.
    virtual int Read(unsigned char* data, int size) = 0;
    // As lseek; -1 where it cannot.
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    // The whole length, or -1 when not known.
    virtual int64_t Size() = 0;
};

// The bytes of a file descriptor, which stays the caller's.
class TFileSource : public TByteSource
{
public:
    explicit TFileSource(int fd) : m_fd(fd) {}
    int Read(unsigned char* data, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    int64_t Size() override;

private:
    int m_fd;
};

// Bytes in memory (the fuzz target's).
class TMemorySource : public TByteSource
{
public:
    TMemorySource(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    int Read(unsigned char* data, int size) override;
    int64_t Seek(int64_t offset, int whence) override;
    int64_t Size() override { return int64_t(m_size); }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct TDecodeResult
{
    TDecodeExit Exit = DecodeOk;
    std::string Message; // German, for the report; empty when whole
    TPcmFormat Format;
    int64_t Samples = 0;  // per channel, written
    int64_t Declared = 0; // per channel, from the headers; 0 when not known
};

// Takes bytes of PCM (the WAVE header first); false when they could not be
// written.
using TPcmSink = std::function<bool(const unsigned char* data, size_t size)>;
// Seconds decoded so far, and the declared length in seconds (0: unknown).
using TDecodeProgress = std::function<void(double done, double total)>;

TDecodeResult DecodeSource(TByteSource& source, const TPcmSink& sink,
                           const TDecodeProgress& progress = nullptr);

// FFmpeg's own messages off: the report speaks German, in DecodeResult.
void QuietDecoderLog();
