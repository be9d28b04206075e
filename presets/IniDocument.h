#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>

// A section or key name as a hash key: equal without regard to letter case.
struct IniName
{
    QString text;
};
bool operator==(const IniName& a, const IniName& b);
size_t qHash(const IniName& name, size_t seed = 0);
// The same for every spelling that matches without regard to case.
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

    // One line. A line from the file refers to its bytes there; a changed
    // key keeps its name's bytes and holds the new value as text; a new line
    // holds its text.
    struct Entry
    {
        qsizetype offset = -1; // the line's bytes in the file, without the line end; -1 when new
        qsizetype size = 0;
        qsizetype equals = -1; // where the key's "=" stands, from offset
        QString name;          // a new line: the key's name, or the whole line
        QString value;         // a new or changed key: its value
        bool isKey = false;
        bool changed = false; // a key from the file with a new value
        bool blank = false;   // only blanks and tabs
        uint32_t hash = 0;    // IniNameHash of a key's name
    };

    struct Section
    {
        QString name;
        bool hasHeader = false;
        qsizetype headerOffset = -1, headerSize = 0; // the header line in the file; -1 when new
        QList<Entry> entries;
        int keyCount = 0;
        // The bytes of the file from the header to the next one, when writing
        // them unchanged is writing this section: nothing in it changed and
        // every line ended with CR LF. Otherwise rawEnd is -1.
        qsizetype rawBegin = 0, rawEnd = -1;
        // The section's bytes as written; empty until needed and after a change.
        mutable QByteArray bytes;
    };

    static IniDocument Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    // The first section of that name, or nullptr.
    const Section* FindSection(const QString& name) const;
    IniSection ReadSection(const QString& name) const;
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
    // Removes every section of that name with all its lines. False when there was none.
    bool EraseSection(const QString& section);

    const QList<Section>& Sections() const { return sections_; }

    // The text of what the file holds: the file's bytes and how to read them.
    struct Source
    {
        QByteArray bytes;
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

private:
    Section& SectionForWrite(const QString& name);
    void WriteKey(Section& s, const QString& key, const QString& value);
    void RebuildSectionIndex();
    void Encode(QByteArray& out, QStringView text) const;
    void AppendLineEnd(QByteArray& out) const;
    void AppendSection(QByteArray& out, const Section& s) const;
    QString Storable(const QString& text) const;
    QString StorableKey(const QString& key) const;

    Source source_;
    int bom_ = 0;                      // bytes of the byte-order mark
    QByteArray tail_;                  // an odd last byte of a UTF-16 file
    QList<Section> sections_;          // sections_[0]: the lines before the first header
    QHash<IniName, int> sectionIndex_; // first section of each name
};

// One section's keys, read from one look at the file.
class IniSection
{
public:
    IniSection() = default;
    IniSection(const IniDocument::Section* s, const IniDocument::Source& source);

    bool Exists() const { return section_.keyCount > 0; } // holds at least one key
    QString ReadString(const QString& key, const QString& def) const;
    // The value as number text; def when the key is missing or not number text.
    int32_t ReadInteger(const QString& key, int32_t def) const;
    bool ReadBool(const QString& key, bool def) const;
    // The same for a name prepared once.
    int32_t ReadInteger(const IniKey& key, int32_t def) const;
    bool ReadBool(const IniKey& key, bool def) const;
    // Every key with its value, in file order, duplicates included.
    QList<std::pair<QString, QString>> Keys() const;

private:
    int Find(const IniKey& key) const;

    IniDocument::Section section_;
    IniDocument::Source source_;
};
