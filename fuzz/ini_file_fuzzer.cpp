// libFuzzer target: the preset file on disk. A sequence of writes, erases and
// reopenings, each followed by a comparison of every read with a model kept
// in memory; no other file may be left in the folder.
#include "presets/IniFile.h"
#include "presets/NumberText.h"
#include "presets/Windows1252.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void Fail(int line)
{
    fprintf(stderr, "ini_file_fuzzer: check in line %d failed\n", line);
    abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

// Names that collide without regard to case, names the file treats specially,
// texts that need replacing.
const char* const SectionNames[] = {
    "A",
    "a",
    "Preset 1",
    "*General",
    "*LastSettings",
    "[x]",
    "a]b",
    "",
    " b ",
    "Stra\xDF"
    "e",
    "STRA\xDF"
    "E",
    "\xC4rger",
    "\xE4rger",
};
const char* const KeyNames[] = {
    "k", "K", "EncMode", "encmode", "", " k", "a=b", "[k", "]k", "\xFC", "\xDC",
};

QString Latin(const char* s)
{
    return DecodeWindows1252(QByteArray(s));
}

bool Same(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

// The text as the file keeps it.
QString Stored(QString s, bool key)
{
    s = Windows1252Representable(s);
    s.replace(u'\r', u'?').replace(u'\n', u'?');
    if (key) {
        s.replace(u'=', u'?');
        if (s.startsWith(u'[') || s.startsWith(u';'))
            s[0] = u'?';
    }
    return s;
}

struct Section
{
    QString name;
    QList<std::pair<QString, QString>> keys;
};

// What the file should hold: sections and keys in order, first spelling kept.
struct Model
{
    QList<Section> sections;

    Section* Find(const QString& name)
    {
        for (Section& s : sections) {
            if (Same(s.name, name))
                return &s;
        }
        return nullptr;
    }
    void Write(const QString& section, const QString& key, const QString& value)
    {
        const QString name = Stored(section, false);
        Section* s = Find(name);
        if (!s) {
            sections.append({name, {}});
            s = &sections.last();
        }
        const QString k = Stored(key, true);
        for (auto& kv : s->keys) {
            if (Same(kv.first, k)) {
                kv.second = Stored(value, false);
                return;
            }
        }
        s->keys.append({k, Stored(value, false)});
    }
    void Erase(const QString& section)
    {
        const QString name = Stored(section, false);
        sections.removeIf([&](const Section& s) { return Same(s.name, name); });
    }
};

void Compare(const IniFile& f, const Model& m)
{
    QStringList names;
    for (const Section& s : m.sections)
        names.append(s.name);
    Check(f.ReadSections() == names);
    for (const Section& s : m.sections) {
        Check(f.SectionExists(s.name));
        const IniSection read = f.ReadSection(s.name);
        Check(read.Keys() == s.keys);
        for (const auto& [k, v] : s.keys)
            Check(f.ReadString(s.name, k, QStringLiteral("\x1e")) == v);
    }
    // A start's look: one command, each section where it stands, its keys
    // read in one go (straight from the lines where they stand in order).
    const IniFile fresh(f.FileName());
    const IniCommand command(fresh);
    qsizetype i = 0;
    fresh.ForEachSection([&](const IniSection& read) {
        Check(i < m.sections.size() && read.Name() == m.sections[i].name);
        const Section& s = m.sections[i++];
        QStringList names;
        QList<int32_t> defaults, expected, got(s.keys.size() + 1);
        for (const auto& [k, v] : s.keys) {
            names.append(k);
            int32_t n = 0;
            defaults.append(int32_t(1000 + names.size()));
            expected.append(ParseNumberText(v, n) ? n : defaults.last());
        }
        names.append(QStringLiteral("missing"));
        defaults.append(-7);
        expected.append(-7);
        read.ReadIntegers(IniKeyList(names), defaults.constData(), got.data());
        Check(got == expected);
    });
    Check(i == m.sections.size());
}

QString Text(const uint8_t*& p, const uint8_t* end, int max)
{
    const int n = p < end ? *p++ % (max + 1) : 0;
    QByteArray bytes;
    for (int i = 0; i < n && p < end; ++i)
        bytes.append(char(*p++));
    QString text = DecodeWindows1252(bytes);
    // Now and then a character beyond the code page.
    if (!text.isEmpty() && text[0] == u'~')
        text[0] = QChar(0x0100);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where there is such a file system: every write syncs.
    static QTemporaryDir dir((QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm")
                                  : QDir::tempPath()) +
                             QStringLiteral("/ini_file_fuzzer-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Ferlo389.ini"));
    QFile::remove(path);

    Model model;
    auto file = std::make_unique<IniFile>(path);
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    for (int op = 0; op < 24 && p + 2 <= end; ++op) {
        const uint8_t code = *p++;
        const QString section = Latin(SectionNames[*p++ % std::size(SectionNames)]);
        switch (code % 5) {
        case 0:
        case 1: { // one key, a listed name or any text
            const QString key =
                code & 0x80 ? Text(p, end, 6) : Latin(KeyNames[(code >> 3) % std::size(KeyNames)]);
            const QString value = Text(p, end, 12);
            file->WriteString(section, key, value);
            model.Write(section, key, value);
            break;
        }
        case 2: { // several keys in one update
            QList<std::pair<QString, QString>> keys;
            const int n = 1 + (code >> 3) % 4;
            for (int i = 0; i < n; ++i)
                keys.append({Latin(KeyNames[(code + i) % std::size(KeyNames)]), Text(p, end, 8)});
            file->WriteKeys(section, keys);
            for (const auto& [k, v] : keys)
                model.Write(section, k, v);
            break;
        }
        case 3:
            file->EraseSection(section);
            model.Erase(section);
            break;
        default: // the next start of the program
            file = std::make_unique<IniFile>(path);
            break;
        }
        Compare(*file, model);
    }
    Compare(IniFile(path), model);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    Check(left.isEmpty() || left == QStringList{QStringLiteral("Ferlo389.ini")});
    return 0;
}
