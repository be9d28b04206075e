#include "presets/IniDocument.h"
#include "presets/IniNames.h"
#include "presets/Windows1252.h"

#include <cstring>
#include <functional>

using namespace IniNames;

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
        // The length is given because the text contains zero bytes, at which a plain string append
        // would stop.
        out.append("\r\0\n\0", 4);
        break;
    case Encoding::Utf16BE:
        out.append("\0\r\0\n", 4);
        break;
    default:
        out.append("\r\n", 2);
    }
}

// Builds a section's bytes once and keeps them in s.bytes until a change clears them. An empty
// s.bytes means not built yet; a section with neither header nor lines stays empty.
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
            // There are three kinds of line: an added one is encoded in full, a changed one keeps
            // the file's bytes for its name and gets a new value, and an untouched one is copied
            // whole.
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
    // A header without keys counts as not existing, even when comments or other lines follow it.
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
    // The size after appending is the new text's position counted from 1, which leaves 0 free to
    // mean no text.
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

const IniDocument::Entry* IniDocument::FindKey(const Section& s, const QString& storedKey) const
{
    const uint32_t hash = IniNameHash(storedKey);
    for (const Entry& e : s.entries) {
        if (e.isKey() && e.hash == hash && source_.NameIs(e, storedKey))
            return &e;
    }
    return nullptr;
}

bool IniDocument::Holds(const QString& section,
                        const QList<std::pair<QString, QString>>& keys) const
{
    const Section* s = FindSection(section);
    if (!s)
        return false;
    QByteArray wanted;
    for (const auto& [key, value] : keys) {
        const Entry* e = FindKey(*s, StorableKey(key));
        if (!e)
            return false;
        const QString text = Storable(value);
        if (e->text()) {
            if (source_.texts[e->text() - 1].value != text)
                return false;
            continue;
        }
        // The value's bytes as the file holds them against those the write
        // would put there: a byte that reads as another character, or no
        // character, still counts as a change.
        wanted.resize(0);
        Encode(wanted, text);
        const qsizetype from = e->equals + source_.unit;
        if (QByteArrayView(source_.bytes.constData() + e->offset + from, e->size() - from) !=
            QByteArrayView(wanted))
            return false;
    }
    return true;
}

bool IniDocument::Verbatim() const
{
    const QByteArray& file = source_.bytes;
    qsizetype at = 0;
    const bool same = Write([&](QByteArrayView piece) {
        if (piece.size() > file.size() - at)
            return false;
        // Most pieces are the file's own bytes at that very place.
        const char* there = file.constData() + at;
        if (piece.data() != there && memcmp(piece.data(), there, size_t(piece.size())) != 0)
            return false;
        at += piece.size();
        return true;
    });
    return same && at == file.size();
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteKey(SectionForWrite(section), key, value);
}

void IniDocument::WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys)
{
    // The section is looked up once for all keys; the reference holds through the loop because
    // WriteKey does not touch sections_. An empty list still creates the section.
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

IniSection IniDocument::SectionAt(qsizetype i) const
{
    return IniSection(&sections_[i], source_);
}

IniSection IniDocument::ReadSection(const QString& name) const
{
    return IniSection(FindSection(name), source_);
}

void IniDocument::ForEachSection(const std::function<void(const IniSection&)>& visit) const
{
    for (qsizetype i = 1; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (!s.first)
            continue;
        const IniSection view(&s, source_);
        visit(view);
        // The visit split its own copy of the lines and let them go; what it
        // learnt of the line ends spares a later write of the whole text
        // another look at every byte.
        if (!s.split && s.rawEnd < 0)
            s.rawEnd = view.section_.rawEnd;
    }
}
