#include "presets/IniNames.h"

#include "presets/NumberText.h"
#include "presets/Windows1252.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace IniNames;

namespace {

bool PlainKey(QStringView key)
{
    const char16_t* p = key.utf16();
    bool plain = key.isEmpty() || (p[0] != u'[' && p[0] != u';');
    for (qsizetype i = 0; plain && i < key.size(); ++i)
        plain = p[i] < 0x80 && p[i] != u'\r' && p[i] != u'\n' && p[i] != u'=';
    return plain;
}

// A folded name's units as the bytes HashBytes takes: ASCII hashes as it is,
// any other unit by its low byte, which only makes collisions.
uint32_t HashUnits(const char16_t* p, qsizetype n)
{
    uchar small[128];
    QByteArray large;
    uchar* b = small;
    if (n > qsizetype(sizeof small)) {
        large.resize(n);
        b = reinterpret_cast<uchar*>(large.data());
    }
    for (qsizetype i = 0; i < n; ++i)
        b[i] = uchar(p[i]);
    uint64_t high;
    return HashBytes(b, n, high);
}

} // namespace

namespace IniNames {

bool NumberBytes(const char* p, qsizetype size, int32_t& value)
{
    // Up to nine plain digits, the usual value, cannot overflow.
    if (size > 0 && size <= 9) {
        uint32_t v = 0;
        qsizetype i = 0;
        for (; i < size && uint32_t(p[i] - '0') <= 9; ++i)
            v = v * 10 + uint32_t(p[i] - '0');
        if (i == size) {
            value = int32_t(v);
            return true;
        }
    }
    return ParseNumberText(QByteArrayView(p, size), value);
}

QString StorableText(const QString& text, Encoding encoding)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        if (p[i] >= 0x80 || p[i] == u'\r' || p[i] == u'\n')
            break;
    }
    if (i == text.size())
        return text;
    QString s = encoding == Encoding::Windows1252 ? Windows1252Representable(text) : text;
    s.replace(u'\r', u'?');
    s.replace(u'\n', u'?');
    if (encoding == Encoding::Utf8) {
        char16_t* q = reinterpret_cast<char16_t*>(s.data());
        for (qsizetype j = 0; j < s.size(); ++j) {
            if (QChar::isHighSurrogate(q[j]) && j + 1 < s.size() && QChar::isLowSurrogate(q[j + 1]))
                ++j;
            else if (QChar::isSurrogate(q[j]))
                q[j] = u'?';
        }
    }
    return s;
}

QString StorableKey(const QString& key, Encoding encoding)
{
    if (PlainKey(key))
        return key;
    QString s = StorableText(key, encoding);
    s.replace(u'=', u'?');
    if (s.startsWith(u'[') || s.startsWith(u';'))
        s[0] = u'?';
    return s;
}

bool SameName(QStringView a, QStringView b)
{
    // Names of plain ASCII, the usual case, match without building a folded copy.
    const qsizetype n = a.size();
    if (n == b.size()) {
        const char16_t* p = a.utf16();
        const char16_t* q = b.utf16();
        qsizetype i = 0;
        for (; i < n && (p[i] | q[i]) < 0x80; ++i) {
            if (AsciiLower(p[i]) != AsciiLower(q[i]))
                return false;
        }
        if (i == n)
            return true;
    } else if (IsAscii(a) && IsAscii(b)) {
        return false;
    }
    return a.toString().toCaseFolded() == b.toString().toCaseFolded();
}

} // namespace IniNames

uint32_t IniNameHash(QStringView name)
{
    // Plain ASCII is its own folded form.
    if (IsAscii(name))
        return HashUnits(name.utf16(), name.size());
    const QString folded = name.toString().toCaseFolded();
    return HashUnits(QStringView(folded).utf16(), folded.size());
}

IniKey::IniKey(const QString& n) : name(n), hash(IniNameHash(n)), plain(PlainKey(n))
{
    if (plain)
        bytes = name.toLatin1();
}

// Whether every line of the text ends with CR LF: each LF follows a CR, and
// each CR is followed by an LF.
bool IniNames::CrlfOnly(const char* p, qsizetype n)
{
    if (n > 0 && (n < 2 || p[n - 2] != '\r' || p[n - 1] != '\n'))
        return false;
    qsizetype i = 0;
    unsigned carry = 0; // a CR as the last byte of the block before
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if (lfs != (((crs << 1) | carry) & 0xFFFFu))
            return false;
        carry = crs >> 15;
    }
#endif
    for (; i < n; ++i) {
        const bool isLf = p[i] == '\n';
        if (isLf != (carry != 0))
            return false;
        carry = p[i] == '\r';
    }
    return carry == 0;
}
