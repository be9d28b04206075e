// libFuzzer target: the decoder's FFmpeg wrapper on any bytes, against what
// its output must keep: a WAVE header first, then whole sample frames, as
// many as it reports; a whole result only with samples.
#include "decode/Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietDecoderLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end is seen by the sanitizer.
    const std::vector<unsigned char> bytes(data, data + size);
    TMemorySource source(bytes.data(), bytes.size());
    size_t written = 0;
    bool header = false;
    const TDecodeResult r = DecodeSource(source, [&](const unsigned char* p, size_t n) {
        if (!header) {
            if (n != 44 || p[0] != 'R' || p[1] != 'I' || p[2] != 'F' || p[3] != 'F')
                abort();
            header = true;
            return true;
        }
        written += n;
        return true;
    });
    if (r.Exit == DecodeOk && (r.Samples <= 0 || !r.Message.empty()))
        abort();
    if (r.Exit != DecodeOk && r.Message.empty())
        abort();
    if (header && written != size_t(r.Samples) * size_t(r.Format.BytesPerFrame()))
        abort();
    if (r.Format.Channels < 1 || r.Format.Channels > 2)
        abort();
    return 0;
}
