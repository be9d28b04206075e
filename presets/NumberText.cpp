#include "presets/NumberText.h"

namespace {

template <typename Char> int HexDigit(Char c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

template <typename Char> bool Parse(const Char* p, const Char* const end, int32_t& value)
{
    while (p != end && *p == u' ')
        ++p;

    // On failure the digits read so far still count: the filter edits use them.
    if (p != end && (*p == u'$' || *p == u'x' || *p == u'X' ||
                     (*p == u'0' && end - p >= 2 && (p[1] == u'x' || p[1] == u'X')))) {
        p += *p == u'0' ? 2 : 1;
        uint32_t v = 0;
        bool any = false;
        for (; p != end; ++p) {
            const int d = HexDigit(*p);
            if (d < 0 || v > 0x0FFFFFFFu)
                break;
            v = v << 4 | uint32_t(d);
            any = true;
        }
        value = int32_t(v); // the 32 bits are a signed pattern
        return any && p == end;
    }

    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    // Accumulate as a magnitude; the negative range is one larger.
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    uint32_t v = 0;
    bool any = false;
    for (; p != end; ++p) {
        if (*p < u'0' || *p > u'9')
            break;
        const uint32_t d = uint32_t(*p - '0');
        if (v > (limit - d) / 10)
            break;
        v = v * 10 + d;
        any = true;
    }
    value = negative ? int32_t(0u - v) : int32_t(v);
    return any && p == end;
}

} // namespace

bool ParseNumberText(QStringView text, int32_t& value)
{
    return Parse(text.utf16(), text.utf16() + text.size(), value);
}

bool ParseNumberText(const QString& text, int32_t& value)
{
    return ParseNumberText(QStringView(text), value);
}

bool ParseNumberText(QByteArrayView text, int32_t& value)
{
    const uchar* p = reinterpret_cast<const uchar*>(text.data());
    return Parse(p, p + text.size(), value);
}
