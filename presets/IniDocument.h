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

class IniSection;

// The preset file's text, parsed, in memory. Every line of the file is kept,
// including the ones that are neither a section header nor a key, so that a
// write never loses what the parser did not understand.
//
// Lines end with CR LF, LF or a lone CR; writing ends every line with CR LF.
// A line is a section header when it starts with "[" and holds a "]" later on;
// the name runs to the last "]". Otherwise a line with "=" is a key: the name
// is the text before the first "=", the value the text after it. Names and
// values are kept exactly as they stand, blanks included. Names match without
// regard to letter case; where a section or a key occurs twice, the first one
// counts. Lines before the first section belong to no section and are never
// read.
//
// The text is Windows-1252. A file that starts with a UTF-8 or UTF-16 byte-order
// mark was saved by an editor in that encoding: it is read and written back in
// it, so that the lines a write does not touch stay as they were.
class IniDocument
{
public:
    struct Entry
    {
        QString name; // the whole line when it is not a key
        QString value;
        bool isKey = false;
        uint32_t hash = 0; // IniNameHash(name) of a key
    };

    struct Section
    {
        QString header; // the header line as read; empty for the lines before the first section
        QString name;
        bool hasHeader = false;
        QList<Entry> entries;
        int keyCount = 0;
        // The section's text in the file; empty until needed and after a change.
        mutable QByteArray bytes;
        // The first key of that name, or -1. A scan over the names' hashes:
        // sections are small, and even a huge one costs little per lookup.
        int FindKey(const QString& storedName) const;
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
    // cannot hold is replaced by '?': characters outside Windows-1252 and line
    // breaks anywhere, "=" in a key name and "[" at its start.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys);
    // Removes every section of that name with all its lines. False when there was none.
    bool EraseSection(const QString& section);

    const QList<Section>& Sections() const { return sections_; }

private:
    Section& SectionForWrite(const QString& name);
    void WriteKey(Section& s, const QString& key, const QString& value);
    void RebuildSectionIndex();

    enum class Encoding
    {
        Windows1252,
        Utf8,
        Utf16LE,
        Utf16BE
    };
    bool Unicode() const { return encoding_ != Encoding::Windows1252; }
    QByteArray SerializeUnicode() const;

    Encoding encoding_ = Encoding::Windows1252;
    QList<Section> sections_;          // sections_[0]: the lines before the first header
    QHash<IniName, int> sectionIndex_; // first section of each name
};

// One section's keys, read from one look at the file.
class IniSection
{
public:
    IniSection() = default;
    IniSection(const IniDocument::Section* s, bool unicode);

    bool Exists() const { return section_.keyCount > 0; } // holds at least one key
    const QString* Value(const QString& key) const;
    QString ReadString(const QString& key, const QString& def) const;
    // The value as number text; def when the key is missing or not number text.
    int32_t ReadInteger(const QString& key, int32_t def) const;
    bool ReadBool(const QString& key, bool def) const;

private:
    IniDocument::Section section_;
    bool unicode_ = false;
};
