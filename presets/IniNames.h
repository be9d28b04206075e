#pragma once

// Names and texts of the preset file as both its read path (IniIndex.cpp) and
// its document model (IniDocument.cpp) compare, hash and store them. The hot
// byte helpers are inline: they run once or more per line of a large file.

#include "presets/IniDocument.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstring>

namespace IniNames {

using Encoding = IniDocument::Encoding;

inline bool IsAscii(QStringView s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

inline char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Name hashes over bytes, eight at a time: a byte chain would cost a multiply
// per character, and a file of ten thousand presets holds 300 000 names.
// Each byte is or'ed with 0x20, which is ASCII lower case for letters and the
// same for both spellings of any other byte, so equal names hash alike.
inline constexpr uint64_t CaseBits = 0x2020202020202020ull;
inline constexpr uint64_t HighBits = 0x8080808080808080ull;

inline uint64_t Word(const uchar* p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Word k of a name, weighted by a multiplier of its own: the products do not
// wait for each other, as a chain of multiplies would.
inline uint64_t Weigh(uint64_t w, qsizetype k)
{
    return w * (0xff51afd7ed558ccdull + uint64_t(k) * 0x9e3779b97f4a7c16ull);
}

inline uint32_t Finish(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return uint32_t(h ^ (h >> 29));
}

// The hash of n bytes; `high` gets the bits of bytes beyond ASCII.
inline uint32_t HashBytes(const uchar* p, qsizetype n, uint64_t& high)
{
    uint64_t h = uint64_t(n) * 0x9e3779b97f4a7c15ull, any = 0;
    qsizetype i = 0, k = 0;
    for (; i + 8 <= n; i += 8, ++k) {
        const uint64_t w = Word(p + i);
        any |= w;
        h += Weigh(w | CaseBits, k);
    }
    if (i < n && n >= 8) {
        // The last eight bytes, some of them counted already: no byte loop.
        const uint64_t w = Word(p + n - 8);
        any |= w;
        h += Weigh(w | CaseBits, k);
    } else if (i < n) {
        uint64_t w = 0;
        for (int j = 0; i + j < n; ++j)
            w |= uint64_t(p[i + j] | 0x20) << (8 * j);
        any |= w;
        h += Weigh(w, k);
    }
    high = any & HighBits;
    return Finish(h);
}

// Byte for byte the same, eight at a time: names are short, a call to memcmp
// costs more than the compare.
inline bool SameBytes(const char* a, const char* b, qsizetype n)
{
    const uchar* p = reinterpret_cast<const uchar*>(a);
    const uchar* q = reinterpret_cast<const uchar*>(b);
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        if (Word(p + i) != Word(q + i))
            return false;
    }
    if (i < n && n >= 8)
        return Word(p + n - 8) == Word(q + n - 8);
    for (; i < n; ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

// Number text in a one-byte encoding.
bool NumberBytes(const char* p, qsizetype size, int32_t& value);
// Whether every line of the text ends with CR LF: each LF follows a CR, and
// each CR is followed by an LF.
bool CrlfOnly(const char* p, qsizetype n);

// What a line of the file can hold: no line breaks, and in a Windows-1252
// file no characters beyond it, in a UTF-8 file no half surrogate pairs.
// Lookups go through the same change, so a name finds what a write under that
// name stored.
QString StorableText(const QString& text, Encoding encoding);
// A key name as a key line can hold it: no "=", no "[" or ";" first.
QString StorableKey(const QString& key, Encoding encoding);
// Whether two names match without regard to case.
bool SameName(QStringView a, QStringView b);

} // namespace IniNames
