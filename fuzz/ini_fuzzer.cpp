// libFuzzer target: the preset file's parser, writer and their round trip.
#include "presets/IniDocument.h"
#include "presets/Windows1252.h"
#include "tests/support/LineEnds.h"

#include <QByteArray>
#include <QString>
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

bool HasByteOrderMark(const QByteArray& b)
{
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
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
        const IniDocument::Section* s = d.FindSection(name);
        Check(s != nullptr);
        for (const IniDocument::Entry& e : s->entries) {
            if (e.isKey)
                all.append({name, e.name, d.ReadString(name, e.name, QStringLiteral("\x1e"))});
        }
    }
    return all;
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
    const QByteArray text = doc.Serialize();
    // Nothing is lost: the file comes back line for line, with CR LF ends.
    if (!HasByteOrderMark(file))
        Check(text == WithCrLf(file));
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
        changed.WriteString(section, key, value);
        const QString got = changed.ReadString(section, key, QString());
        Check(changed.SectionExists(section));
        const IniDocument reread = IniDocument::Parse(changed.Serialize());
        Check(reread.ReadString(section, key, QStringLiteral("\x1e")) == got);
        Check(reread.Serialize() == changed.Serialize());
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
