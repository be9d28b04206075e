// libFuzzer target: the preset file's parser, writer and their round trip.
#include "presets/IniDocument.h"
#include "presets/Windows1252.h"
#include "tests/support/LineEnds.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(int line)
{
    fprintf(stderr, "ini_fuzzer: check in line %d failed\n", line);
    abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

// The file's code units: bytes, or 16-bit units after a UTF-16 mark (an odd
// last byte stays a unit of its own).
QList<int> Units(const QByteArray& b)
{
    QList<int> units;
    const bool le = b.startsWith("\xFF\xFE"), be = b.startsWith("\xFE\xFF");
    if (!le && !be) {
        for (const char c : b)
            units.append(uchar(c));
        return units;
    }
    qsizetype i = 0;
    for (; i + 1 < b.size(); i += 2) {
        const uchar x = uchar(b[i]), y = uchar(b[i + 1]);
        units.append(le ? x | y << 8 : x << 8 | y);
    }
    if (i < b.size())
        units.append(-1); // the odd byte
    return units;
}

bool IsLineEnd(int c)
{
    return c == u'\r' || c == u'\n';
}

// What a parsed file is written back as: its lines with CR LF ends.
QList<int> WithCrLfUnits(QList<int> u, bool utf16)
{
    QList<int> tail;
    if (utf16) {
        tail = u.mid(0, 1); // the mark
        u.remove(0, 1);
    }
    QList<int> odd;
    if (!u.isEmpty() && u.last() == -1) {
        odd.append(u.last());
        u.removeLast();
    }
    QList<int> out = tail;
    for (qsizetype i = 0; i < u.size();) {
        qsizetype end = i;
        while (end < u.size() && !IsLineEnd(u[end]))
            ++end;
        out += u.mid(i, end - i);
        out.append(u'\r');
        out.append(u'\n');
        i = end;
        if (i < u.size())
            i += (u[i] == u'\r' && i + 1 < u.size() && u[i + 1] == u'\n') ? 2 : 1;
    }
    return out + odd;
}

// Every key that a read can reach, with its value.
struct Read
{
    QString section, key, value;
};

QList<Read> Readable(const IniDocument& d)
{
    QList<Read> all;
    for (const QString& name : d.SectionNames()) {
        Check(d.FindSection(name) != nullptr);
        for (const auto& [key, value] : d.ReadSection(name).Keys())
            all.append({name, key, d.ReadString(name, key, QStringLiteral("\x1e"))});
    }
    return all;
}

// A write changes one line or adds lines: between what stays in front and
// what stays behind, the old text holds no line end.
void CheckOneLineChanged(const QList<int>& before, const QList<int>& after)
{
    qsizetype front = 0;
    while (front < before.size() && front < after.size() && before[front] == after[front])
        ++front;
    qsizetype back = 0;
    while (back < before.size() - front && back < after.size() - front &&
           before[before.size() - 1 - back] == after[after.size() - 1 - back])
        ++back;
    for (qsizetype i = front; i < before.size() - back; ++i)
        Check(!IsLineEnd(before[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose a write; the rest is the file.
    if (size < 3)
        return 0;
    const int op = data[0] % 3;
    const size_t split = data[1];
    const QByteArray file(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const qsizetype cut = qMin<qsizetype>(qsizetype(split), file.size());
    const QByteArray tail = file.right(file.size() - cut);

    const IniDocument doc = IniDocument::Parse(file);
    // Keys read in one go, straight from the lines where they stand in order,
    // read as lookups one by one do; once more with other spellings.
    const IniDocument streamedDoc = IniDocument::Parse(file);
    streamedDoc.ForEachSection([&](const IniSection& streamed) {
        const IniSection looked = doc.ReadSection(streamed.Name());
        QStringList names;
        for (const auto& [key, value] : looked.Keys()) {
            bool seen = false;
            for (const QString& n : names)
                seen = seen || n.toCaseFolded() == key.toCaseFolded();
            if (!seen)
                names.append(op == 1 ? key.toUpper() : key);
        }
        if (op == 2)
            std::reverse(names.begin(), names.end());
        QList<int32_t> defaults, got(names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            defaults.append(int32_t(1000 + i));
        const IniKeyList list(names);
        streamed.ReadIntegers(list, defaults.constData(), got.data());
        for (qsizetype i = 0; i < names.size(); ++i)
            Check(got[i] == looked.ReadInteger(list.Keys()[i], defaults[i]));
    });
    const QByteArray text = doc.Serialize();
    // Whether the text is written back as it was read, also once the reads
    // above have noted the sections' line ends; and the writing unchanged.
    Check(streamedDoc.Verbatim() == (text == file));
    Check(streamedDoc.Serialize() == text);
    // Nothing is lost: the file comes back byte for byte, line for line, with
    // CR LF ends, in every encoding.
    const bool utf16 = file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF");
    const qsizetype mark = file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (utf16)
        Check(Units(text) == WithCrLfUnits(Units(file), true));
    else
        Check(text == file.left(mark) + WithCrLf(file.mid(mark)));
    // Whatever the encoding, the second round changes nothing.
    const IniDocument again = IniDocument::Parse(text);
    Check(again.Serialize() == text);

    // A write changes what it names and nothing else a read can see.
    const QList<Read> before = Readable(again);
    IniDocument changed = again;
    const QString section = DecodeWindows1252(tail.left(8));
    const QString key = DecodeWindows1252(tail.mid(8, 4));
    const QString value = DecodeWindows1252(tail.mid(12, 6));
    if (op == 2) {
        changed.EraseSection(section);
        Check(!changed.SectionExists(section));
        Check(changed.FindSection(section) == nullptr);
    } else {
        // What is there already needs no write: the write changes no byte.
        IniDocument fromFile = IniDocument::Parse(file);
        if (fromFile.Verbatim() && fromFile.Holds(section, {{key, value}})) {
            fromFile.WriteString(section, key, value);
            Check(fromFile.Serialize() == file);
        }
        const bool holds = again.Holds(section, {{key, value}});
        changed.WriteString(section, key, value);
        if (holds)
            Check(changed.Serialize() == text);
        const QString got = changed.ReadString(section, key, QString());
        Check(changed.SectionExists(section));
        const IniDocument reread = IniDocument::Parse(changed.Serialize());
        Check(reread.ReadString(section, key, QStringLiteral("\x1e")) == got);
        Check(reread.Serialize() == changed.Serialize());
        CheckOneLineChanged(Units(text), Units(changed.Serialize()));
        // A value without line breaks is stored exactly.
        if (!value.contains(u'\r') && !value.contains(u'\n'))
            Check(got == value);
    }
    const IniDocument after = IniDocument::Parse(changed.Serialize());
    QString target = section.toCaseFolded();
    target.replace(u'\r', u'?').replace(u'\n', u'?');
    for (const Read& r : before) {
        if (r.section.toCaseFolded() != target)
            Check(after.ReadString(r.section, r.key, QStringLiteral("\x1e")) == r.value);
    }
    return 0;
}
