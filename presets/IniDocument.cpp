#include "presets/IniDocument.h"

#include "presets/NumberText.h"
#include "presets/Windows1252.h"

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

IniName Fold(const QString& name)
{
    return IniName{name};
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

// What a line of the file can hold: no line breaks, and in a Windows-1252
// file no characters beyond it. Lookups go through the same change, so a name
// finds what a write under that name stored.
QString StorableText(const QString& text, bool unicode)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if ((p[i] >= 0x80 && !unicode) || p[i] == u'\r' || p[i] == u'\n') {
            QString s = unicode ? text : Windows1252Representable(text);
            s.replace(u'\r', u'?');
            s.replace(u'\n', u'?');
            return s;
        }
    }
    return text;
}

QString StorableKey(const QString& key, bool unicode)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(key.constData());
    bool plain = key.isEmpty() || p[0] != u'[';
    for (qsizetype i = 0; plain && i < key.size(); ++i)
        plain = (p[i] < 0x80 || unicode) && p[i] != u'\r' && p[i] != u'\n' && p[i] != u'=';
    if (plain)
        return key;
    QString s = StorableText(key, unicode);
    s.replace(u'=', u'?');
    if (s.startsWith(u'['))
        s[0] = u'?';
    return s;
}

} // namespace

// Names of plain ASCII, the usual case, match and hash without building a folded copy.
bool operator==(const IniName& a, const IniName& b)
{
    if (a.text == b.text)
        return true;
    const qsizetype n = a.text.size();
    if (n == b.text.size()) {
        const char16_t* p = reinterpret_cast<const char16_t*>(a.text.constData());
        const char16_t* q = reinterpret_cast<const char16_t*>(b.text.constData());
        qsizetype i = 0;
        for (; i < n && (p[i] | q[i]) < 0x80; ++i) {
            if (AsciiLower(p[i]) != AsciiLower(q[i]))
                return false;
        }
        if (i == n)
            return true;
    } else if (IsAscii(a.text) && IsAscii(b.text)) {
        return false;
    }
    return a.text.toCaseFolded() == b.text.toCaseFolded();
}

uint32_t IniNameHash(QStringView name)
{
    // FNV-1a over the folded name; plain ASCII folds on the fly.
    uint32_t h = 2166136261u;
    const char16_t* p = name.utf16();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (p[i] >= 0x80) {
            h = 2166136261u;
            for (const QChar c : name.toString().toCaseFolded())
                h = (h ^ c.unicode()) * 16777619u;
            return h;
        }
        h = (h ^ AsciiLower(p[i])) * 16777619u;
    }
    return h;
}

size_t qHash(const IniName& name, size_t seed)
{
    return qHashMulti(seed, IniNameHash(name.text));
}

int IniDocument::Section::FindKey(const QString& storedName) const
{
    const uint32_t h = IniNameHash(storedName);
    const IniName wanted{storedName};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.isKey && e.hash == h && IniName{e.name} == wanted)
            return int(i);
    }
    return -1;
}

IniDocument IniDocument::Parse(const QByteArray& bytes)
{
    IniDocument doc;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.encoding_ = Encoding::Utf8;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        doc.encoding_ = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        const uchar* b = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i, b += 2)
            text[i] = QChar(little ? char16_t(b[0] | b[1] << 8) : char16_t(b[0] << 8 | b[1]));
    } else {
        text = DecodeWindows1252(bytes);
    }
    doc.sections_.append(Section());
    const qsizetype n = text.size();
    const char16_t* const c = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && c[end] != u'\r' && c[end] != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        start = end;
        if (start < n)
            start += (c[start] == u'\r' && start + 1 < n && c[start + 1] == u'\n') ? 2 : 1;

        const qsizetype close = line.startsWith(u'[') ? line.lastIndexOf(u']') : -1;
        if (close > 0) {
            Section s;
            s.header = line.toString();
            s.name = line.mid(1, close - 1).toString();
            s.hasHeader = true;
            doc.sections_.append(std::move(s));
            continue;
        }
        Section& s = doc.sections_.last();
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            const QStringView name = line.left(eq);
            s.entries.append(
                Entry{name.toString(), line.mid(eq + 1).toString(), true, IniNameHash(name)});
            ++s.keyCount;
        } else {
            s.entries.append(Entry{line.toString(), QString(), false});
        }
    }
    doc.RebuildSectionIndex();
    return doc;
}

QByteArray IniDocument::SerializeUnicode() const
{
    QString text;
    for (const Section& s : sections_) {
        if (s.hasHeader)
            text.append(s.header).append(u"\r\n");
        for (const Entry& e : s.entries) {
            text.append(e.name);
            if (e.isKey)
                text.append(u'=').append(e.value);
            text.append(u"\r\n");
        }
    }
    if (encoding_ == Encoding::Utf8)
        return "\xEF\xBB\xBF" + text.toUtf8();
    const bool little = encoding_ == Encoding::Utf16LE;
    QByteArray bytes(little ? "\xFF\xFE" : "\xFE\xFF");
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        bytes.append(little ? lo : hi).append(little ? hi : lo);
    }
    return bytes;
}

QByteArray IniDocument::Serialize() const
{
    if (encoding_ != Encoding::Windows1252)
        return SerializeUnicode();
    // Sections keep their encoded text, so a write encodes only what changed.
    qsizetype size = 0;
    for (const Section& s : sections_) {
        if (s.bytes.isEmpty() && (s.hasHeader || !s.entries.isEmpty())) {
            if (s.hasHeader) {
                AppendWindows1252(s.bytes, s.header);
                s.bytes.append("\r\n");
            }
            for (const Entry& e : s.entries) {
                AppendWindows1252(s.bytes, e.name);
                if (e.isKey) {
                    s.bytes.append('=');
                    AppendWindows1252(s.bytes, e.value);
                }
                s.bytes.append("\r\n");
            }
        }
        size += s.bytes.size();
    }
    QByteArray text;
    text.reserve(size);
    for (const Section& s : sections_)
        text.append(s.bytes);
    return text;
}

void IniDocument::RebuildSectionIndex()
{
    sectionIndex_.clear();
    for (int i = 1; i < sections_.size(); ++i) {
        const IniName folded = Fold(sections_[i].name);
        if (!sectionIndex_.contains(folded))
            sectionIndex_.insert(folded, i);
    }
}

const IniDocument::Section* IniDocument::FindSection(const QString& name) const
{
    const auto it = sectionIndex_.constFind(Fold(StorableText(name, Unicode())));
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
    return ReadSection(section).ReadString(key, def);
}

IniDocument::Section& IniDocument::SectionForWrite(const QString& name)
{
    const QString stored = StorableText(name, Unicode());
    const auto it = sectionIndex_.constFind(Fold(stored));
    if (it != sectionIndex_.cend())
        return sections_[*it];

    // Keep sections apart by a blank line, unless the text before already ends in one.
    Section& last = sections_.last();
    const bool empty = !last.hasHeader && last.entries.isEmpty();
    if (!empty && (last.entries.isEmpty() || !IsBlank(last.entries.last()))) {
        last.entries.append(Entry());
        last.bytes.clear();
    }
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
    const QString name = StorableKey(key, Unicode());
    const int found = s.FindKey(name);
    s.bytes.clear();
    if (found >= 0) {
        s.entries[found].value = StorableText(value, Unicode());
        return;
    }
    // New keys go after the section's last non-blank line, before the blank
    // lines that keep it apart from the next one.
    qsizetype at = s.entries.size();
    while (at > 0 && IsBlank(s.entries[at - 1]))
        --at;
    s.entries.insert(at, Entry{name, StorableText(value, Unicode()), true, IniNameHash(name)});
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
    const IniName folded = Fold(StorableText(section, Unicode()));
    if (!sectionIndex_.contains(folded))
        return false;
    // Every copy goes: with only the first removed, an older duplicate would
    // come back in its place.
    sections_.removeIf([&](const Section& s) { return s.hasHeader && Fold(s.name) == folded; });
    RebuildSectionIndex();
    return true;
}

IniSection IniDocument::ReadSection(const QString& name) const
{
    return IniSection(FindSection(name), Unicode());
}

IniSection::IniSection(const IniDocument::Section* s, bool unicode) : unicode_(unicode)
{
    if (s)
        section_ = *s;
}

const QString* IniSection::Value(const QString& key) const
{
    const int found = section_.FindKey(StorableKey(key, unicode_));
    return found < 0 ? nullptr : &section_.entries[found].value;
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
