#include "presets/IniDocument.h"

#include "presets/NumberText.h"
#include "presets/Windows1252.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using Encoding = IniDocument::Encoding;

// A file of ten thousand presets holds some 300 000 lines.
static_assert(sizeof(IniDocument::Entry) == 16, "a line's entry stays small");

namespace {

bool IsAscii(QStringView s)
{
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Name hashes over bytes, eight at a time: a byte chain would cost a multiply
// per character, and a file of ten thousand presets holds 300 000 names.
// Each byte is or'ed with 0x20, which is ASCII lower case for letters and the
// same for both spellings of any other byte, so equal names hash alike.
constexpr uint64_t CaseBits = 0x2020202020202020ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

uint64_t Word(const uchar* p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

// Word k of a name, weighted by a multiplier of its own: the products do not
// wait for each other, as a chain of multiplies would.
uint64_t Weigh(uint64_t w, qsizetype k)
{
    return w * (0xff51afd7ed558ccdull + uint64_t(k) * 0x9e3779b97f4a7c16ull);
}

uint32_t Finish(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return uint32_t(h ^ (h >> 29));
}

// The hash of n bytes; `high` gets the bits of bytes beyond ASCII.
uint32_t HashBytes(const uchar* p, qsizetype n, uint64_t& high)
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
bool SameBytes(const char* a, const char* b, qsizetype n)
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

// Whether every line of the text ends with CR LF: each LF follows a CR, and
// each CR is followed by an LF.
bool CrlfOnly(const char* p, qsizetype n)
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

// What a line of the file can hold: no line breaks, and in a Windows-1252
// file no characters beyond it, in a UTF-8 file no half surrogate pairs.
// Lookups go through the same change, so a name finds what a write under that
// name stored.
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

bool PlainKey(QStringView key)
{
    const char16_t* p = key.utf16();
    bool plain = key.isEmpty() || (p[0] != u'[' && p[0] != u';');
    for (qsizetype i = 0; plain && i < key.size(); ++i)
        plain = p[i] < 0x80 && p[i] != u'\r' && p[i] != u'\n' && p[i] != u'=';
    return plain;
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

} // namespace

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

// --- Reading the file's bytes ---

char16_t IniDocument::Source::Unit(qsizetype at) const
{
    const uchar* b = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    switch (encoding) {
    case Encoding::Utf16LE:
        return char16_t(b[0] | b[1] << 8);
    case Encoding::Utf16BE:
        return char16_t(b[0] << 8 | b[1]);
    default:
        return b[0];
    }
}

QString IniDocument::Source::Decode(qsizetype offset, qsizetype size) const
{
    const char* b = bytes.constData() + offset;
    switch (encoding) {
    case Encoding::Windows1252:
        return DecodeWindows1252(QByteArray::fromRawData(b, size));
    case Encoding::Utf8:
        // A second byte-order mark is text here, not the mark: keep it.
        if (size >= 3 && memcmp(b, "\xEF\xBB\xBF", 3) == 0)
            return QChar(0xFEFF) + QString::fromUtf8(b + 3, size - 3);
        return QString::fromUtf8(b, size);
    default: {
        QString text(size / 2, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i + 1 < size; i += 2)
            *out++ = Unit(offset + i);
        return text;
    }
    }
}

QString IniDocument::Source::Name(const Entry& e) const
{
    if (e.offset < 0)
        return e.text() ? texts[e.text() - 1].name : QString();
    return Decode(e.offset, e.isKey() ? qsizetype(e.equals) : e.size());
}

QString IniDocument::Source::Value(const Entry& e) const
{
    if (e.text())
        return texts[e.text() - 1].value;
    if (e.offset < 0)
        return QString();
    const qsizetype from = e.equals + unit;
    return Decode(e.offset + from, e.size() - from);
}

bool IniDocument::Source::Number(const Entry& e, int32_t& value) const
{
    // Number text is ASCII, and in these two encodings every byte beyond
    // ASCII stands for a character beyond it: no need to decode.
    if (e.offset >= 0 && !e.changed() &&
        (encoding == Encoding::Windows1252 || encoding == Encoding::Utf8)) {
        const qsizetype from = e.equals + 1;
        return NumberBytes(bytes.constData() + e.offset + from, e.size() - from, value);
    }
    return ParseNumberText(Value(e), value);
}

bool IniDocument::Source::NameIs(const Entry& e, QStringView name) const
{
    if (e.offset < 0)
        return SameName(Name(e), name);
    const qsizetype size = e.isKey() ? qsizetype(e.equals) : e.size();
    const char16_t* q = name.utf16();
    if (size == name.size() && unit == 1) {
        // The usual case: the same spelling, or ASCII in another case.
        const uchar* b = reinterpret_cast<const uchar*>(bytes.constData()) + e.offset;
        for (qsizetype i = 0; i < size; ++i) {
            if (b[i] == q[i])
                continue;
            if ((b[i] | q[i]) >= 0x80)
                return SameName(Name(e), name);
            if (AsciiLower(b[i]) != AsciiLower(q[i]))
                return false;
        }
        return true;
    }
    // Only names beyond ASCII can match at another length, and not in Windows-1252.
    if (size != name.size() * unit)
        return encoding != Encoding::Windows1252 && SameName(Name(e), name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = Unit(e.offset + i * unit);
        if ((c | q[i]) >= 0x80)
            return SameName(Name(e), name);
        if (AsciiLower(c) != AsciiLower(q[i]))
            return false;
    }
    return true;
}

bool IniDocument::Source::NameIs(const Entry& e, const IniKey& key) const
{
    // Most often the file spells the name as it is asked for.
    if (unit == 1 && e.offset >= 0 && e.equals == key.bytes.size() && key.plain &&
        SameBytes(bytes.constData() + e.offset, key.bytes.constData(), e.equals))
        return true;
    return NameIs(e, QStringView(key.name));
}

uint32_t IniDocument::Source::Hash(qsizetype offset, qsizetype size) const
{
    const uchar* b = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    if (unit == 1) {
        uint64_t high;
        const uint32_t h = HashBytes(b, size, high);
        return high ? IniNameHash(Decode(offset, size)) : h;
    }
    return IniNameHash(Decode(offset, size));
}

// --- Parsing and writing ---

namespace {

// One line: where it ends and its first "=" (from its start). A tight loop
// of its own: this is most of the parse.
struct LineScan
{
    qsizetype stop, equals;
    bool blank;
};

// The first of the bytes x, y, z from p on, or end; sixteen at a time where
// the processor has the instructions for it.
const char* FindAny(const char* p, const char* end, char x, char y, char z)
{
#ifdef __SSE2__
    const __m128i vx = _mm_set1_epi8(x), vy = _mm_set1_epi8(y), vz = _mm_set1_epi8(z);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vx), _mm_cmpeq_epi8(v, vy)),
                                         _mm_cmpeq_epi8(v, vz));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == x || *p == y || *p == z)
            return p;
    }
    return end;
}

LineScan ScanBytes(const char* b, qsizetype start, qsizetype end)
{
    const char* const stop = b + end;
#ifdef __SSE2__
    // Both searches in one pass over the blocks: the line end most often
    // stands in the block that holds the "=".
    const __m128i eq = _mm_set1_epi8('='), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    qsizetype equals = -1;
    for (const char* p = b + start; stop - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned ends =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (equals < 0) {
            const unsigned eqs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eq)));
            // An "=" before the block's first line end, if it has one.
            if (const unsigned first = eqs & (ends - 1) & ~ends)
                equals = p + __builtin_ctz(first) - b - start;
        }
        if (ends) {
            const char* lineEnd = p + __builtin_ctz(ends);
            if (equals >= 0)
                return {lineEnd - b, equals, false};
            bool blank = true;
            for (const char* q = b + start; blank && q < lineEnd; ++q)
                blank = *q == ' ' || *q == '\t';
            return {lineEnd - b, -1, blank};
        }
    }
    // The last few bytes of the file, or a long key's value.
    if (equals >= 0) {
        const char* p = FindAny(b + start + equals + 1, stop, '\r', '\n', '\n');
        return {p - b, equals, false};
    }
#endif
    const char* p = FindAny(b + start, stop, '=', '\r', '\n');
    if (p == stop || *p != '=') {
        // No key; blank when it holds only blanks and tabs.
        bool blank = true;
        for (const char* q = b + start; blank && q < p; ++q)
            blank = *q == ' ' || *q == '\t';
        return {p - b, -1, blank};
    }
    const qsizetype at = p - b - start;
    p = FindAny(p + 1, stop, '\r', '\n', '\n');
    return {p - b, at, false};
}

template <typename UnitAt> LineScan ScanUnits(qsizetype start, qsizetype end, UnitAt unitAt)
{
    qsizetype i = start;
    while (i < end && unitAt(i) != u'=' && unitAt(i) != u'\r' && unitAt(i) != u'\n')
        i += 2;
    if (i == end || unitAt(i) != u'=') {
        bool blank = true;
        for (qsizetype j = start; blank && j < i; j += 2)
            blank = unitAt(j) == u' ' || unitAt(j) == u'\t';
        return {i, -1, blank};
    }
    const qsizetype equals = i - start;
    for (i += 2; i < end && unitAt(i) != u'\r' && unitAt(i) != u'\n';)
        i += 2;
    return {i, equals, false};
}

// Whether the keys of one section all differ in their hashes: then a lookup
// can stop at the first key of the hash it wants, wherever it starts.
class HashSet
{
public:
    void Clear()
    {
        if (++generation_ == 0) {
            std::fill(std::begin(used_), std::end(used_), uint8_t(0));
            generation_ = 1;
        }
        count_ = 0;
        unique_ = true;
    }
    void Add(uint32_t h)
    {
        if (!unique_)
            return;
        if (++count_ > int(Size / 2)) {
            unique_ = false; // too many to tell: look them up from the start
            return;
        }
        for (uint32_t i = h % Size;; i = (i + 1) % Size) {
            if (used_[i] != generation_) {
                used_[i] = generation_;
                hashes_[i] = h;
                return;
            }
            if (hashes_[i] == h) {
                unique_ = false;
                return;
            }
        }
    }
    bool Unique() const { return unique_; }

private:
    static constexpr uint32_t Size = 128;
    uint32_t hashes_[Size];
    uint8_t used_[Size] = {};
    uint8_t generation_ = 0;
    int count_ = 0;
    bool unique_ = true;
};

} // namespace

namespace {

// Where the next line starts after one that stops at `stop`.
qsizetype NextLine(const IniDocument::Source& src, qsizetype stop, qsizetype end, bool& crlf)
{
    const int u = src.unit;
    crlf = false;
    if (stop >= end)
        return stop;
    crlf = src.Unit(stop) == u'\r' && stop + u < end && src.Unit(stop + u) == u'\n';
    return stop + (crlf ? 2 * u : u);
}

// The "]" that closes a header line, or -1 when the line is none.
qsizetype HeaderClose(const IniDocument::Source& src, qsizetype lineStart, qsizetype stop)
{
    const int u = src.unit;
    if (stop == lineStart || src.Unit(lineStart) != u'[')
        return -1;
    for (qsizetype i = stop - u; i > lineStart; i -= u) {
        if (src.Unit(i) == u']')
            return i;
    }
    return -1;
}

} // namespace

IniDocument IniDocument::Parse(const QByteArray& bytes)
{
    IniDocument doc;
    Source& src = doc.source_;
    src.bytes = bytes;
    qsizetype end = bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        src.encoding = Encoding::Utf8;
        doc.bom_ = 3;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        src.encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        src.unit = 2;
        doc.bom_ = 2;
        if (end % 2) {
            doc.tail_ = bytes.right(1);
            --end;
        }
    }
    const int u = src.unit;
    const char* const b = bytes.constData();

    // Only the headers now: each section's lines are split when it is read.
    doc.sections_.append(Section());
    doc.sections_[0].rawBegin = doc.bom_;
    doc.sections_[0].bodyBegin = doc.bom_;
    doc.sections_[0].split = false;
    const auto header = [&](qsizetype lineStart, qsizetype stop, qsizetype close) {
        doc.sections_.last().bodyEnd = lineStart;
        Section s;
        s.name = src.Decode(lineStart + u, close - lineStart - u);
        s.hash = src.Hash(lineStart + u, close - lineStart - u);
        s.hasHeader = true;
        s.headerOffset = lineStart;
        s.headerSize = stop - lineStart;
        s.rawBegin = lineStart;
        s.bodyBegin = NextLine(src, stop, end, s.headerCrlf);
        s.split = false;
        const qsizetype body = s.bodyBegin;
        doc.sections_.append(std::move(s));
        return body;
    };
    if (u == 1) {
        // A header is a line that begins with "[": a search for that byte,
        // which stands nowhere else in most files, finds them all.
        qsizetype from = doc.bom_;
        while (from < end) {
            const char* open = static_cast<const char*>(memchr(b + from, '[', size_t(end - from)));
            if (!open)
                break;
            const qsizetype at = open - b;
            from = at + 1;
            if (at != doc.bom_ && b[at - 1] != '\n' && b[at - 1] != '\r')
                continue;
            const qsizetype stop = FindAny(open, b + end, '\r', '\n', '\n') - b;
            const qsizetype close = HeaderClose(src, at, stop);
            if (close > 0)
                from = header(at, stop, close);
        }
    } else {
        const auto unitAt = [&](qsizetype at) { return src.Unit(at); };
        for (qsizetype start = doc.bom_; start < end;) {
            const qsizetype stop = ScanUnits(start, end, unitAt).stop;
            const qsizetype close = HeaderClose(src, start, stop);
            bool crlf;
            start = close > 0 ? header(start, stop, close) : NextLine(src, stop, end, crlf);
        }
    }
    doc.sections_.last().bodyEnd = end;
    doc.RebuildSectionIndex();
    return doc;
}

void IniDocument::ReadLines(const Source& src, const Section& s)
{
    if (s.split)
        return;
    const int u = src.unit;
    const char* const b = src.bytes.constData();
    const auto unitAt = [&](qsizetype at) { return src.Unit(at); };
    const qsizetype end = s.bodyEnd;
    bool exact = s.headerCrlf; // every line of the section ended with CR LF
    HashSet keys;
    keys.Clear();
    // Gathered here and copied once: cheaper than growing the list line by line.
    std::vector<Entry> lines;
    int keyCount = 0;
    for (qsizetype start = s.bodyBegin; start < end;) {
        const LineScan scan = u == 1 ? ScanBytes(b, start, end) : ScanUnits(start, end, unitAt);
        const qsizetype lineStart = start, size = scan.stop - start;
        bool crlf;
        start = NextLine(src, scan.stop, end, crlf);
        exact = exact && crlf;
        // A line that begins with ";" is a comment, whatever it holds.
        const bool comment = size > 0 && src.Unit(lineStart) == u';';
        const bool key = scan.equals >= 0 && !comment;
        const uint32_t hash = key ? src.Hash(lineStart, scan.equals) : 0;
        // Built where it stays: an entry put together elsewhere and copied
        // costs the processor a stall on every line.
        Entry& e = lines.emplace_back();
        e.offset = int32_t(lineStart);
        e.span = uint32_t(size);
        e.equals = key ? int32_t(scan.equals) : scan.blank ? Entry::Blank : Entry::NoKey;
        e.hash = hash;
        if (key) {
            keys.Add(hash);
            ++keyCount;
        }
    }
    s.entries = QList<Entry>(lines.begin(), lines.end());
    s.keyCount = keyCount;
    s.uniqueHashes = keys.Unique();
    s.rawEnd = exact ? end : -1;
    s.split = true;
}

const QList<IniDocument::Section>& IniDocument::Sections() const
{
    for (const Section& s : sections_)
        ReadLines(source_, s);
    return sections_;
}

void IniDocument::Encode(QByteArray& out, QStringView text) const
{
    switch (source_.encoding) {
    case Encoding::Windows1252:
        AppendWindows1252(out, text);
        break;
    case Encoding::Utf8:
        out.append(text.toUtf8());
        break;
    default: {
        const bool little = source_.encoding == Encoding::Utf16LE;
        for (const QChar c : text) {
            const char16_t v = c.unicode();
            const char lo = char(v & 0xFF), hi = char(v >> 8);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
    }
    }
}

void IniDocument::AppendLineEnd(QByteArray& out) const
{
    switch (source_.encoding) {
    case Encoding::Utf16LE:
        out.append("\r\0\n\0", 4);
        break;
    case Encoding::Utf16BE:
        out.append("\0\r\0\n", 4);
        break;
    default:
        out.append("\r\n", 2);
    }
}

const QByteArray& IniDocument::SectionBytes(const Section& s) const
{
    const char* raw = source_.bytes.constData();
    if (s.bytes.isEmpty() && (s.hasHeader || !s.entries.isEmpty())) {
        if (s.headerOffset >= 0)
            s.bytes.append(raw + s.headerOffset, s.headerSize);
        else if (s.hasHeader)
            Encode(s.bytes, QString(u'[' + s.name + u']'));
        if (s.hasHeader)
            AppendLineEnd(s.bytes);
        for (const Entry& e : s.entries) {
            if (e.offset < 0) {
                Encode(s.bytes, source_.Name(e));
                if (e.isKey())
                    Encode(s.bytes, u"=");
            } else if (e.changed()) {
                s.bytes.append(raw + e.offset, e.equals);
                Encode(s.bytes, u"=");
            } else {
                s.bytes.append(raw + e.offset, e.size());
            }
            if (e.isKey() && (e.offset < 0 || e.changed()))
                Encode(s.bytes, source_.Value(e));
            AppendLineEnd(s.bytes);
        }
    }
    return s.bytes;
}

bool IniDocument::Write(const std::function<bool(QByteArrayView)>& put) const
{
    // Sections written as they were read lie next to each other in the file's
    // bytes: each run of them goes out in one piece, straight from there.
    const char* raw = source_.bytes.constData();
    qsizetype runBegin = 0, runEnd = bom_;
    const auto flush = [&] {
        const bool ok =
            runEnd == runBegin || put(QByteArrayView(raw + runBegin, runEnd - runBegin));
        runBegin = runEnd = 0;
        return ok;
    };
    for (const Section& s : sections_) {
        // A section not yet split goes out as it is when all its lines end
        // with CR LF: no need to split it for that.
        if (!s.split && s.rawEnd < 0) {
            if (source_.unit == 1 && s.headerCrlf &&
                CrlfOnly(raw + s.bodyBegin, s.bodyEnd - s.bodyBegin))
                s.rawEnd = s.bodyEnd; // known for the next write
            else
                ReadLines(source_, s);
        }
        if (s.rawEnd >= 0 && s.rawBegin == runEnd) {
            runEnd = s.rawEnd;
            continue;
        }
        if (!flush())
            return false;
        if (s.rawEnd >= 0) {
            runBegin = s.rawBegin;
            runEnd = s.rawEnd;
        } else if (const QByteArray& bytes = SectionBytes(s); !bytes.isEmpty() && !put(bytes)) {
            return false;
        }
    }
    return flush() && (tail_.isEmpty() || put(tail_));
}

QByteArray IniDocument::Serialize() const
{
    QByteArray text;
    text.reserve(source_.bytes.size() + 4096);
    Write([&text](QByteArrayView piece) {
        text.append(piece);
        return true;
    });
    return text;
}

void IniDocument::RebuildSectionIndex()
{
    // From the hashes the parse took: no name is folded or hashed again.
    sectionIndex_.clear();
    sectionIndex_.reserve(sections_.size());
    for (int i = 1; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        s.first = Lookup(s.name, s.hash) < 0;
        if (s.first)
            sectionIndex_.insert(s.hash, i);
    }
}

int IniDocument::Lookup(const QString& stored, uint32_t hash) const
{
    for (auto [it, end] = sectionIndex_.equal_range(hash); it != end; ++it) {
        if (SameName(sections_[*it].name, stored))
            return *it;
    }
    return -1;
}

QString IniDocument::Storable(const QString& text) const
{
    return StorableText(text, source_.encoding);
}

QString IniDocument::StorableKey(const QString& key) const
{
    return ::StorableKey(key, source_.encoding);
}

const IniDocument::Section* IniDocument::FindSection(const QString& name) const
{
    const QString stored = Storable(name);
    const int i = Lookup(stored, IniNameHash(stored));
    if (i < 0)
        return nullptr;
    ReadLines(source_, sections_[i]);
    return &sections_[i];
}

QStringList IniDocument::SectionNames() const
{
    QStringList names;
    names.reserve(sectionIndex_.size());
    for (int i = 1; i < sections_.size(); ++i) {
        if (sections_[i].first)
            names.append(sections_[i].name);
    }
    return names;
}

bool IniDocument::SectionExists(const QString& section) const
{
    const Section* s = FindSection(section);
    return s && s->keyCount > 0;
}

QString IniDocument::ReadString(const QString& section, const QString& key,
                                const QString& def) const
{
    return ReadSection(section).ReadString(key, def);
}

IniDocument::Section& IniDocument::SectionForWrite(const QString& name)
{
    const QString stored = Storable(name);
    const uint32_t hash = IniNameHash(stored);
    if (const int i = Lookup(stored, hash); i >= 0) {
        ReadLines(source_, sections_[i]);
        return sections_[i];
    }

    if (sections_.isEmpty())
        sections_.append(Section()); // a document that was never parsed
    // Keep sections apart by a blank line, unless the text before already ends in one.
    Section& last = sections_.last();
    ReadLines(source_, last);
    const bool empty = !last.hasHeader && last.entries.isEmpty();
    if (!empty && (last.entries.isEmpty() || !last.entries.last().blank())) {
        last.entries.append(Entry()); // a new line without text is blank
        last.bytes.clear();
        last.rawEnd = -1;
    }
    Section s;
    s.name = stored;
    s.hash = hash;
    s.first = true;
    s.hasHeader = true;
    sections_.append(std::move(s));
    sectionIndex_.insert(hash, int(sections_.size() - 1));
    return sections_.last();
}

uint32_t IniDocument::AddText(const QString& name, const QString& value)
{
    source_.texts.append({name, value});
    return uint32_t(source_.texts.size());
}

void IniDocument::WriteKey(Section& s, const QString& key, const QString& value)
{
    const QString name = StorableKey(key);
    const uint32_t hash = IniNameHash(name);
    s.bytes.clear();
    s.rawEnd = -1;
    for (Entry& e : s.entries) {
        if (e.isKey() && e.hash == hash) {
            if (!source_.NameIs(e, name)) {
                s.uniqueHashes = false; // another name of the same hash
                continue;
            }
            if (e.text())
                source_.texts[e.text() - 1].value = Storable(value);
            else
                e.setText(AddText(QString(), Storable(value)));
            return;
        }
    }
    // New keys go after the section's last non-blank line, before the blank
    // lines that keep it apart from the next one.
    qsizetype at = s.entries.size();
    while (at > 0 && s.entries[at - 1].blank())
        --at;
    Entry e;
    e.setText(AddText(name, Storable(value)));
    e.equals = 0; // a key; the name is in its text
    e.hash = hash;
    s.entries.insert(at, std::move(e));
    ++s.keyCount;
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteKey(SectionForWrite(section), key, value);
}

void IniDocument::WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys)
{
    Section& s = SectionForWrite(section);
    for (const auto& [key, value] : keys)
        WriteKey(s, key, value);
}

bool IniDocument::EraseSection(const QString& section)
{
    const QString wanted = Storable(section);
    const uint32_t hash = IniNameHash(wanted);
    if (Lookup(wanted, hash) < 0)
        return false;
    // Every copy goes: with only the first removed, an older duplicate would
    // come back in its place.
    sections_.removeIf([&](const Section& s) {
        return s.hasHeader && s.hash == hash && SameName(s.name, wanted);
    });
    RebuildSectionIndex();
    return true;
}

IniSection IniDocument::ReadSection(const QString& name) const
{
    return IniSection(FindSection(name), source_);
}

void IniDocument::ForEachSection(const std::function<void(const IniSection&)>& visit) const
{
    for (qsizetype i = 1; i < sections_.size(); ++i) {
        if (sections_[i].first)
            visit(IniSection(&sections_[i], source_));
    }
}

IniSection::IniSection(const IniDocument::Section* s, const IniDocument::Source& source)
    : source_(source)
{
    if (s)
        section_ = *s;
}

bool IniSection::Exists() const
{
    IniDocument::ReadLines(source_, section_);
    return section_.keyCount > 0;
}

int IniSection::Find(const IniKey& key) const
{
    IniDocument::ReadLines(source_, section_);
    // The usual case first: the key right after the last one found, spelled
    // as asked for, the only key of its hash.
    const IniDocument::Entry* const at = section_.entries.constData() + next_;
    if (key.plain && section_.uniqueHashes && next_ < section_.entries.size() &&
        at->hash == key.hash && at->equals == key.bytes.size() && at->offset >= 0 &&
        source_.unit == 1 &&
        SameBytes(source_.bytes.constData() + at->offset, key.bytes.constData(), at->equals))
        return int(next_++);
    return FindFrom(key);
}

int IniSection::FindFrom(const IniKey& key) const
{
    // A name that a line cannot hold as it is was stored changed.
    const QString stored = key.plain ? QString() : StorableKey(key.name, source_.encoding);
    const QString& name = key.plain ? key.name : stored;
    const uint32_t hash = key.plain ? key.hash : IniNameHash(stored);
    const IniDocument::Entry* e = section_.entries.constData();
    const qsizetype n = section_.entries.size();
    const auto is = [&](qsizetype i) {
        return key.plain ? source_.NameIs(e[i], key) : source_.NameIs(e[i], name);
    };
    if (section_.uniqueHashes) {
        // The only key of that hash is the first of that name, wherever the
        // search begins; and keys tend to be read in the order they stand.
        for (qsizetype k = 0, i = next_ < n ? next_ : 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
            if (e[i].isKey() && e[i].hash == hash) {
                if (!is(i))
                    return -1;
                next_ = i + 1;
                return int(i);
            }
        }
        return -1;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (e[i].isKey() && e[i].hash == hash && is(i))
            return int(i);
    }
    return -1;
}

QString IniSection::ReadString(const QString& key, const QString& def) const
{
    const int found = Find(IniKey(key));
    return found < 0 ? def : source_.Value(section_.entries[found]);
}

int32_t IniSection::ReadInteger(const IniKey& key, int32_t def) const
{
    const int found = Find(key);
    int32_t n = 0;
    return found >= 0 && source_.Number(section_.entries[found], n) ? n : def;
}

int32_t IniSection::ReadInteger(const QString& key, int32_t def) const
{
    return ReadInteger(IniKey(key), def);
}

bool IniSection::ReadBool(const IniKey& key, bool def) const
{
    return ReadInteger(key, def ? 1 : 0) != 0;
}

bool IniSection::ReadBool(const QString& key, bool def) const
{
    return ReadBool(IniKey(key), def);
}

void IniSection::ReadIntegers(const IniKeyList& list, const int32_t* defaults,
                              int32_t* values) const
{
    const QList<IniKey>& keys = list.Keys();
    qsizetype i = 0;
    if (!section_.split && source_.unit == 1 && list.Distinct() &&
        (source_.encoding == IniDocument::Encoding::Windows1252 ||
         source_.encoding == IniDocument::Encoding::Utf8)) {
        // Straight from the lines while each one is the next key, spelled as
        // asked for: then no earlier line bears its name, for the lines
        // before bore the other keys of the list. Number text is ASCII: no
        // need to decode.
        const char* const b = source_.bytes.constData();
        const qsizetype end = section_.bodyEnd;
        for (qsizetype at = section_.bodyBegin; i < keys.size(); ++i) {
            const IniKey& key = keys[i];
            const qsizetype size = key.bytes.size();
            if (!key.plain || end - at <= size || b[at + size] != '=' ||
                !SameBytes(b + at, key.bytes.constData(), size))
                break;
            // Plain digits that run to the line end, the usual value, at once.
            const char* const value = b + at + size + 1;
            const char* const stop = b + end;
            const char* q = value;
            uint32_t n = 0;
            for (; q < stop && q - value < 9 && uint32_t(*q - '0') <= 9; ++q)
                n = n * 10 + uint32_t(*q - '0');
            if (q > value && (q == stop || *q == '\r' || *q == '\n')) {
                values[i] = int32_t(n);
            } else {
                q = FindAny(q, stop, '\r', '\n', '\n');
                int32_t number = 0;
                values[i] = NumberBytes(value, q - value, number) ? number : defaults[i];
            }
            at = q - b;
            if (q < stop)
                at += *q == '\r' && q + 1 < stop && q[1] == '\n' ? 2 : 1;
        }
    }
    for (; i < keys.size(); ++i)
        values[i] = ReadInteger(keys[i], defaults[i]);
}

IniKeyList::IniKeyList(const QStringList& names)
{
    for (const QString& name : names) {
        const IniKey key(name);
        for (const IniKey& k : keys_)
            distinct_ = distinct_ && !(k.hash == key.hash && SameName(k.name, key.name));
        keys_.append(key);
    }
}

QList<std::pair<QString, QString>> IniSection::Keys() const
{
    IniDocument::ReadLines(source_, section_);
    QList<std::pair<QString, QString>> keys;
    for (const IniDocument::Entry& e : section_.entries) {
        if (e.isKey())
            keys.append({source_.Name(e), source_.Value(e)});
    }
    return keys;
}
