// libFuzzer target: the start-of-file check against what any start must keep.
#include "core/Job.h"
#include "encoder/AudioStart.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the end is seen by the sanitizer.
    const std::vector<unsigned char> bytes(data, data + size);
    const unsigned char* p = bytes.empty() ? nullptr : bytes.data();
    const size_t tag = Id3v2TagLength(p, size);
    if (tag != 0 && (size < 10 || tag < 10))
        abort();
    for (uint8_t format = 0; format <= FormatCount; ++format) {
        const bool matches = AudioStartMatches(format, p, size);
        if (size == 0 && matches)
            abort(); // an empty file is never audio
        if (format == FormatRaw && matches != (size > 0))
            abort(); // raw samples: anything but nothing
        if (format >= FormatCount && matches)
            abort();
        // A start behind a tag is judged as the same bytes without it.
        if (tag > 0 && tag < size && format != FormatMP1 && format != FormatMP2 &&
            format != FormatMP3 && format != FormatRaw &&
            matches != AudioStartMatches(format, p + tag, size - tag) &&
            Id3v2TagLength(p + tag, size - tag) == 0)
            abort();
    }
    return 0;
}
