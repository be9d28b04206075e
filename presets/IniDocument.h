#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The hash of a section or key name: the same for every spelling that matches
// without regard to case.
uint32_t IniNameHash(QStringView name);

// A key name prepared once, for names that are looked up again and again.
struct IniKey
{
    explicit IniKey(const QString& name);
    QString name;
    QByteArray bytes; // a plain name as a one-byte encoding spells it
    uint32_t hash = 0;
    bool plain = false; // ASCII that any line can hold as it is
};

class IniSection;

// Key names prepared once for reading several in one go; whether no two of
// them match.
class IniKeyList
{
public:
    explicit IniKeyList(const QStringList& names);
    const QList<IniKey>& Keys() const { return keys_; }
    bool Distinct() const { return distinct_; }

private:
    QList<IniKey> keys_;
    bool distinct_ = true;
};

// Keys with their values, in the order they are written.
using IniKeyValues = QList<std::pair<QString, QString>>;
// Sections with their keys, for one write of several sections.
using IniSectionWrites = QList<std::pair<QString, IniKeyValues>>;

// The preset file's text, parsed, in memory. Every line of the file is kept,
// including the ones that are neither a section header nor a key, and a line
// that no write touched is written back byte for byte as it was read, only its
// line end becoming CR LF.
//
// Lines end with CR LF, LF or a lone CR; writing ends every line with CR LF.
// A line is a section header when it starts with "[" and holds a "]" later on;
// the name runs to the last "]". A line that begins with ";" is a comment.
// Otherwise a line with "=" is a key: the name is the text before the first
// "=", the value the text after it. Names and values are kept exactly as they
// stand, blanks included. Names match without regard to letter case; where a
// section or a key occurs twice, the first one counts. Lines before the first
// section belong to no section and are never read.
//
// The text is Windows-1252. A file that starts with a UTF-8 or UTF-16 byte-order
// mark was saved by an editor in that encoding: it is read and written back in
// it. Bytes that are not valid in it read as U+FFFD but stay in the file.
class IniDocument
{
public:
    enum class Encoding
    {
        Windows1252,
        Utf8,
        Utf16LE,
        Utf16BE
    };

    // One line, in 16 bytes: a file holds tens of thousands. A line from the
    // file refers to its bytes there; a changed key keeps its name's bytes and
    // holds its new value in the source's texts; a new line holds its text there.
    struct Entry
    {
        static constexpr int32_t NoKey = -1, Blank = -2;  // equals of a line without "="
        static constexpr uint32_t TextMark = 0x80000000u; // span names a text, not a size

        // The line's bytes in the file, without the line end; -1 when new.
        int32_t offset = -1;
        uint32_t span = 0;      // the line's size; or TextMark | index in Source::texts
        int32_t equals = Blank; // where the key's "=" stands, from offset; or NoKey, Blank
        uint32_t hash = 0;      // IniNameHash of a key's name

        bool isKey() const { return equals >= 0; }
        // 1 + the index of the line's text in Source::texts; 0 when it has none.
        uint32_t text() const { return span & TextMark ? (span & ~TextMark) + 1 : 0; }
        void setText(uint32_t ref) { span = TextMark | (ref - 1); }
        qsizetype size() const { return qsizetype(span); }         // a line with no text of its own
        bool changed() const { return offset >= 0 && text() > 0; } // a file's key with a new value
        bool blank() const { return equals == Blank; }             // only blanks and tabs
    };

    // A section's lines are split when they are first needed (ReadLines):
    // a start reads each section once, right after splitting it, while its
    // bytes are still at hand.
    struct Section
    {
        QString name;
        bool hasHeader = false;
        qsizetype headerOffset = -1, headerSize = 0; // the header line in the file; -1 when new
        bool headerCrlf = true;                      // the header line ended with CR LF
        qsizetype bodyBegin = 0, bodyEnd = 0;        // its lines in the file, up to the next header
        uint32_t hash = 0;                           // IniNameHash of the name
        bool first = false;                          // the first section of its name
        mutable bool split = true;                   // the members below hold the lines
        mutable QList<Entry> entries;
        mutable int keyCount = 0;
        mutable bool uniqueHashes = true; // no two keys share a hash
        // The bytes of the file from the header to the next one, when writing
        // them unchanged is writing this section: nothing in it changed and
        // every line ended with CR LF. Otherwise, or until known, rawEnd is -1.
        qsizetype rawBegin = 0;
        mutable qsizetype rawEnd = -1;
        // The section's bytes as written; empty until needed and after a change.
        mutable QByteArray bytes;
    };

    // Lines are measured in 32 bits: Parse takes at most MaxSize bytes.
    static constexpr qsizetype MaxSize = INT32_MAX;
    static IniDocument Parse(const QByteArray& bytes);
    // Where each header of a Windows-1252 text without a byte-order mark
    // stands, as Parse finds them, with IniNameHash of the name as stored:
    // nothing decoded, nothing kept.
    static std::vector<std::pair<qsizetype, uint32_t>> Headers(const QByteArray& bytes);
    QByteArray Serialize() const;
    // The same bytes handed out piece by piece, most of them straight from the
    // file's own; stops at the first piece that put refuses.
    bool Write(const std::function<bool(QByteArrayView)>& put) const;

    // The first section of that name, or nullptr.
    const Section* FindSection(const QString& name) const;
    IniSection ReadSection(const QString& name) const;
    // Each section that SectionNames names, in its order, with its keys.
    void ForEachSection(const std::function<void(const IniSection&)>& visit) const;
    // Section names in file order, each name once (as its first header spells it).
    QStringList SectionNames() const;
    bool SectionExists(const QString& section) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;

    // Changes the first key of that name in place, or adds it after the last
    // non-blank line of its section; a new section goes to the end, after a
    // blank line when the text before it does not end in one. What the file
    // cannot hold is replaced by '?': characters outside its encoding and line
    // breaks anywhere, "=" in a key name and "[" or ";" at its start.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys);
    // Whether WriteKeys(section, keys) would leave the text as it is: the
    // section is there, and the first key of each name holds that value,
    // spelled as the write would put it.
    bool Holds(const QString& section, const QList<std::pair<QString, QString>>& keys) const;
    // Whether writing the text gives back, byte for byte, the bytes it was
    // parsed from: every line ends with CR LF and nothing has changed.
    bool Verbatim() const;
    // Removes every section of that name with all its lines. False when there was none.
    bool EraseSection(const QString& section);

    const QList<Section>& Sections() const;
    // The keys of Sections()[i], whether or not it is the first of its name.
    IniSection SectionAt(qsizetype i) const;

    // The text of what the file holds: the file's bytes and how to read them.
    struct Source
    {
        // A new line's name (a key's or the whole line) and a new or changed key's value.
        struct Text
        {
            QString name, value;
        };

        QByteArray bytes;
        QList<Text> texts; // what writes put in, referred to by Entry::text
        Encoding encoding = Encoding::Windows1252;
        int unit = 1; // bytes per code unit

        char16_t Unit(qsizetype byteOffset) const;
        QString Decode(qsizetype offset, qsizetype size) const;
        QString Name(const Entry& e) const;
        QString Value(const Entry& e) const;
        bool Number(const Entry& e, int32_t& value) const;
        bool NameIs(const Entry& e, QStringView name) const;
        bool NameIs(const Entry& e, const IniKey& key) const;
        uint32_t Hash(qsizetype offset, qsizetype size) const;
    };
    // Splits the section's lines, once.
    static void ReadLines(const Source& source, const Section& s);

private:
    Section& SectionForWrite(const QString& name);
    void WriteKey(Section& s, const QString& key, const QString& value);
    const Entry* FindKey(const Section& s, const QString& storedKey) const; // the first, or nullptr
    uint32_t AddText(const QString& name, const QString& value);            // its Entry::text
    void RebuildSectionIndex();
    int Lookup(const QString& stored, uint32_t hash) const; // first section of the name, or -1
    void Encode(QByteArray& out, QStringView text) const;
    void AppendLineEnd(QByteArray& out) const;
    const QByteArray& SectionBytes(const Section& s) const; // a section that changed
    QString Storable(const QString& text) const;
    QString StorableKey(const QString& key) const;

    Source source_;
    int bom_ = 0;                            // bytes of the byte-order mark
    QByteArray tail_;                        // an odd last byte of a UTF-16 file
    QList<Section> sections_;                // sections_[0]: the lines before the first header
    QMultiHash<uint32_t, int> sectionIndex_; // first section of each name, by its hash
};

// One section's keys, read from one look at the file.
class IniSection
{
public:
    IniSection() = default;
    IniSection(const IniDocument::Section* s, const IniDocument::Source& source);

    bool Exists() const;                                  // holds at least one key
    const QString& Name() const { return section_.name; } // as its header spells it
    QString ReadString(const QString& key, const QString& def) const;
    // The value as number text; def when the key is missing or not number text.
    int32_t ReadInteger(const QString& key, int32_t def) const;
    bool ReadBool(const QString& key, bool def) const;
    // The same for a name prepared once.
    int32_t ReadInteger(const IniKey& key, int32_t def) const;
    bool ReadBool(const IniKey& key, bool def) const;
    // ReadInteger of every key of the list, in its order: values[i] for
    // keys[i], defaults[i] when missing. The usual section, its keys in that
    // order and spelled so, is read straight from its lines.
    void ReadIntegers(const IniKeyList& keys, const int32_t* defaults, int32_t* values) const;
    // Every key with its value, in file order, duplicates included.
    QList<std::pair<QString, QString>> Keys() const;

private:
    friend class IniDocument;
    int Find(const IniKey& key) const;
    int FindFrom(const IniKey& key) const; // any key, wherever it stands

    IniDocument::Section section_;
    IniDocument::Source source_;
    mutable qsizetype next_ = 0; // after the key found last: where the next search begins
};
