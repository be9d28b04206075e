// libFuzzer target: the RTF reader on any bytes.
#include "info/RtfReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TRtfDocument d =
        ReadRtf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Every character read comes from at least one byte, and so does every
    // paragraph mark but the last.
    if (size_t(d.Paragraphs.size()) > size + 1)
        abort();
    size_t characters = 0;
    for (const TRtfParagraph& p : d.Paragraphs) {
        if (p.LeftIndent < -31680 || p.LeftIndent > 31680 || p.BorderWidth < 0 ||
            p.BorderWidth > 255 || p.BorderSpace < 0)
            abort();
        for (const TRtfParagraph::Run& r : p.Runs) {
            if (r.Text.isEmpty() || r.Format.HalfPoints < 1 || r.Format.HalfPoints > 3276 ||
                r.Format.Color < 0)
                abort();
            // Whole characters only: no half of a surrogate pair on its own.
            const QString& t = r.Text;
            for (qsizetype i = 0; i < t.size(); ++i) {
                if (t[i].isHighSurrogate() && (i + 1 == t.size() || !t[i + 1].isLowSurrogate()))
                    abort();
                if (t[i].isLowSurrogate() && (i == 0 || !t[i - 1].isHighSurrogate()))
                    abort();
            }
            characters += size_t(t.size());
        }
    }
    if (characters > size)
        abort();
    return 0;
}
