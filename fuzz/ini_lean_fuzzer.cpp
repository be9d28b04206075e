// libFuzzer target: a large preset file, which is not held in memory, reads
// and writes as one held whole does; read in pieces of any size, and also
// after the file changed under the look.
#include "presets/IniDocument.h"
#include "presets/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

void Fail(int line)
{
    fprintf(stderr, "ini_lean_fuzzer: check in line %d failed\n", line);
    abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(f.write(bytes) == bytes.size());
}

QByteArray Get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Visited
{
    QString name;
    QList<std::pair<QString, QString>> keys;
    bool operator==(const Visited& o) const { return name == o.name && keys == o.keys; }
};

QList<Visited> VisitAll(const IniFile& file)
{
    QList<Visited> all;
    file.ForEachSection([&](const IniSection& s) { all.append({s.Name(), s.Keys()}); });
    return all;
}

QList<Visited> VisitAll(const IniDocument& doc)
{
    QList<Visited> all;
    doc.ForEachSection([&](const IniSection& s) { all.append({s.Name(), s.Keys()}); });
    return all;
}

void Whole()
{
    IniFile::SetLeanSize(std::numeric_limits<qint64>::max());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes: the piece size, where the changed file splits off, the
    // write's section, key and value; the rest is the file.
    if (size < 6)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const qsizetype split = data[1];
    const QByteArray names(reinterpret_cast<const char*>(data) + 2, 4);
    const QByteArray all(reinterpret_cast<const char*>(data) + 6, qsizetype(size - 6));
    const QByteArray bytes = all.left(qMin(split * 4, all.size()));
    const QByteArray other = all.mid(bytes.size());

    static QTemporaryDir dir((QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm")
                                  : QDir::tempPath()) +
                             QStringLiteral("/ini_lean_fuzzer-XXXXXX"));
    const QString lean = dir.filePath(QStringLiteral("lean.ini"));
    const QString held = dir.filePath(QStringLiteral("held.ini"));
    Put(lean, bytes);
    Put(held, bytes);
    const IniDocument doc = IniDocument::Parse(bytes);

    // Every read as the parsed whole gives it.
    IniFile::SetLeanSize(0, piece);
    {
        const IniFile file(lean);
        const IniCommand command(file);
        Check(file.ReadSections() == doc.SectionNames());
        Check(VisitAll(file) == VisitAll(doc));
        for (const QString& name : doc.SectionNames()) {
            Check(file.SectionExists(name) == doc.SectionExists(name));
            Check(file.ReadSection(name).Keys() == doc.ReadSection(name).Keys());
            Check(file.ReadSection(name.toUpper()).Keys() ==
                  doc.ReadSection(name.toUpper()).Keys());
        }
    }

    // The file replaced by other bytes after the look, within one command:
    // each read gives what the look saw or what the file holds now.
    {
        const IniDocument now = IniDocument::Parse(other);
        const IniFile file(lean);
        const IniCommand command(file);
        file.SectionExists(QString());
        Put(lean, other);
        for (const QString& name : doc.SectionNames() + now.SectionNames()) {
            const auto keys = file.ReadSection(name).Keys();
            Check(keys == doc.ReadSection(name).Keys() || keys == now.ReadSection(name).Keys());
        }
        Put(lean, bytes);
    }

    // A write gives the bytes it gives on a file held whole, and leaves the
    // file alone exactly when that one does.
    const QString section = QString::fromLatin1(names.left(1));
    const QString key = QString::fromLatin1(names.mid(1, 1));
    const QString value = QString::fromLatin1(names.mid(2, 2));
    {
        IniFile file(lean);
        {
            const IniCommand start(file);
            file.ReadSection(section);
        }
        file.WriteSections({{section, {{key, value}}}, {QStringLiteral("*x"), {{key, value}}}});
    }
    Whole();
    {
        IniFile file(held);
        {
            const IniCommand start(file);
            file.ReadSection(section);
        }
        file.WriteSections({{section, {{key, value}}}, {QStringLiteral("*x"), {{key, value}}}});
    }
    Check(Get(lean) == Get(held));
    return 0;
}
