#include "presets/IniDocument.h"
#include "presets/IniNames.h"
#include "presets/NumberText.h"
#include "presets/Windows1252.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The preset file's fast read path: the index of sections and lines built
// from the file's bytes, and the direct reads of a section's keys.

using namespace IniNames;

// A file of ten thousand presets holds some 300 000 lines.
static_assert(sizeof(IniDocument::Entry) == 16, "a line's entry stays small");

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

std::vector<std::pair<qsizetype, uint32_t>> IniDocument::Headers(const QByteArray& bytes)
{
    Source src;
    src.bytes = bytes;
    const char* const b = bytes.constData();
    const qsizetype end = bytes.size();
    std::vector<std::pair<qsizetype, uint32_t>> headers;
    // As Parse finds them.
    for (qsizetype from = 0; from < end;) {
        const char* open = static_cast<const char*>(memchr(b + from, '[', size_t(end - from)));
        if (!open)
            break;
        const qsizetype at = open - b;
        from = at + 1;
        if (at != 0 && b[at - 1] != '\n' && b[at - 1] != '\r')
            continue;
        const qsizetype stop = FindAny(open, b + end, '\r', '\n', '\n') - b;
        const qsizetype close = HeaderClose(src, at, stop);
        if (close > 0) {
            headers.emplace_back(at, src.Hash(at + 1, close - at - 1));
            from = stop;
        }
    }
    return headers;
}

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
        bool crlf = section_.headerCrlf; // every line so far ended with CR LF
        qsizetype at = section_.bodyBegin;
        for (; i < keys.size(); ++i) {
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
            const bool pair = q + 1 < stop && q[0] == '\r' && q[1] == '\n';
            crlf = crlf && pair;
            if (q < stop)
                at += pair ? 2 : 1;
        }
        // Whether writing the section may take its bytes as they are, known
        // here with a look at the few lines left: a write of the whole text
        // need not look at every byte again.
        if (crlf && section_.rawEnd < 0 && CrlfOnly(b + at, end - at))
            section_.rawEnd = end;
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
