#include "presets/IniDocument.h"

#include "presets/NumberText.h"
#include "presets/Windows1252.h"

#include <QStringDecoder>

namespace {

QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

QString DecodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE,
                              QStringConverter::Flag::Stateless);
        return decode(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    }
    return DecodeWindows1252(bytes);
}

bool IsBlank(const IniDocument::Entry& e)
{
    if (e.isKey)
        return false;
    for (const QChar c : e.name) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// Line breaks inside a name or value would split the line.
QString StorableText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\r' || c == u'\n') {
            QString s = Windows1252Representable(text);
            s.replace(u'\r', u'?');
            s.replace(u'\n', u'?');
            return s;
        }
    }
    return text;
}

QString StorableKey(const QString& key)
{
    QString s = StorableText(key);
    if (s.contains(u'='))
        s.replace(u'=', u'?');
    if (s.startsWith(u'['))
        s[0] = u'?';
    return s;
}

void IndexKey(IniDocument::Section& s, int i)
{
    const QString folded = Fold(s.entries[i].name);
    if (!s.keyIndex.contains(folded))
        s.keyIndex.insert(folded, i);
}

void RebuildKeyIndex(IniDocument::Section& s)
{
    s.keyIndex.clear();
    for (int i = 0; i < s.entries.size(); ++i) {
        if (s.entries[i].isKey)
            IndexKey(s, i);
    }
}

} // namespace

IniDocument IniDocument::Parse(const QByteArray& bytes)
{
    const QString text = DecodeFile(bytes);
    IniDocument doc;
    doc.sections_.append(Section());
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(start, end - start);
        start = end;
        if (start < n)
            start += (text[start] == u'\r' && start + 1 < n && text[start + 1] == u'\n') ? 2 : 1;

        const qsizetype close = line.startsWith(u'[') ? line.lastIndexOf(u']') : -1;
        if (close > 0) {
            Section s;
            s.header = line;
            s.name = line.mid(1, close - 1);
            s.hasHeader = true;
            doc.sections_.append(std::move(s));
            continue;
        }
        Section& s = doc.sections_.last();
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            s.entries.append(Entry{line.left(eq), line.mid(eq + 1), true});
            IndexKey(s, int(s.entries.size() - 1));
            ++s.keyCount;
        } else {
            s.entries.append(Entry{line, QString(), false});
        }
    }
    doc.RebuildSectionIndex();
    return doc;
}

QByteArray IniDocument::Serialize() const
{
    QString text;
    for (const Section& s : sections_) {
        if (s.hasHeader)
            text += s.header + QLatin1String("\r\n");
        for (const Entry& e : s.entries) {
            text += e.name;
            if (e.isKey)
                text += u'=' + e.value;
            text += QLatin1String("\r\n");
        }
    }
    return EncodeWindows1252(text);
}

void IniDocument::RebuildSectionIndex()
{
    sectionIndex_.clear();
    for (int i = 1; i < sections_.size(); ++i) {
        const QString folded = Fold(sections_[i].name);
        if (!sectionIndex_.contains(folded))
            sectionIndex_.insert(folded, i);
    }
}

const IniDocument::Section* IniDocument::FindSection(const QString& name) const
{
    const auto it = sectionIndex_.constFind(Fold(StorableText(name)));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

QStringList IniDocument::SectionNames() const
{
    QStringList names;
    names.reserve(sectionIndex_.size());
    for (int i = 1; i < sections_.size(); ++i) {
        if (sectionIndex_.value(Fold(sections_[i].name)) == i)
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
    return IniSection(FindSection(section)).ReadString(key, def);
}

IniDocument::Section& IniDocument::SectionForWrite(const QString& name)
{
    const QString stored = StorableText(name);
    const auto it = sectionIndex_.constFind(Fold(stored));
    if (it != sectionIndex_.cend())
        return sections_[*it];

    // Keep sections apart by a blank line, unless the text before already ends in one.
    Section& last = sections_.last();
    const bool empty = !last.hasHeader && last.entries.isEmpty();
    if (!empty && (last.entries.isEmpty() || !IsBlank(last.entries.last())))
        last.entries.append(Entry());
    Section s;
    s.name = stored;
    s.header = u'[' + stored + u']';
    s.hasHeader = true;
    sections_.append(std::move(s));
    sectionIndex_.insert(Fold(stored), int(sections_.size() - 1));
    return sections_.last();
}

void IniDocument::WriteKey(Section& s, const QString& key, const QString& value)
{
    const QString name = StorableKey(key);
    const auto it = s.keyIndex.constFind(Fold(name));
    if (it != s.keyIndex.cend()) {
        s.entries[*it].value = StorableText(value);
        return;
    }
    // New keys go after the section's last non-blank line, before the blank
    // lines that keep it apart from the next one.
    qsizetype at = s.entries.size();
    while (at > 0 && IsBlank(s.entries[at - 1]))
        --at;
    s.entries.insert(at, Entry{name, StorableText(value), true});
    ++s.keyCount;
    if (at == s.entries.size() - 1)
        IndexKey(s, int(at));
    else
        RebuildKeyIndex(s);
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
    const QString folded = Fold(StorableText(section));
    if (!sectionIndex_.contains(folded))
        return false;
    // Every copy goes: with only the first removed, an older duplicate would
    // come back in its place.
    sections_.removeIf([&](const Section& s) { return s.hasHeader && Fold(s.name) == folded; });
    RebuildSectionIndex();
    return true;
}

IniSection::IniSection(const IniDocument::Section* s)
{
    if (s)
        section_ = *s;
}

const QString* IniSection::Value(const QString& key) const
{
    const auto it = section_.keyIndex.constFind(Fold(StorableKey(key)));
    return it == section_.keyIndex.cend() ? nullptr : &section_.entries[*it].value;
}

QString IniSection::ReadString(const QString& key, const QString& def) const
{
    const QString* v = Value(key);
    return v ? *v : def;
}

int32_t IniSection::ReadInteger(const QString& key, int32_t def) const
{
    const QString* v = Value(key);
    int32_t n = 0;
    return v && ParseNumberText(*v, n) ? n : def;
}

bool IniSection::ReadBool(const QString& key, bool def) const
{
    return ReadInteger(key, def ? 1 : 0) != 0;
}
