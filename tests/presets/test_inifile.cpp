#include "TestSupport.h"
#include "presets/IniFile.h"
#include "tests/support/LineEnds.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace {

QString Latin(const char* s)
{
    return QString::fromLatin1(s);
}

// A small file system mounted on a fresh folder, for failures that even root meets.
class Mount
{
public:
    explicit Mount(const QString& dir, const char* options, const char* type = "tmpfs") : dir_(dir)
    {
#ifdef Q_OS_LINUX
        mounted_ = ::mount(type, QFile::encodeName(dir).constData(), type, 0, options) == 0;
#else
        Q_UNUSED(options);
        Q_UNUSED(type);
#endif
    }
    ~Mount()
    {
#ifdef Q_OS_LINUX
        if (mounted_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
#endif
    }
    bool Mounted() const
    {
        return mounted_;
    }
    bool MakeReadOnly()
    {
#ifdef Q_OS_LINUX
        return ::mount(nullptr, QFile::encodeName(dir_).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
        return false;
#endif
    }

private:
    QString dir_;
    bool mounted_ = false;
};

const QByteArray Original = "[Keep]\r\nEncMode=3\r\n";

// The refused write must throw the documented error and leave the file and
// what reads return exactly as they were.
void CheckRefused(IniFile& file, const QString& path)
{
    try {
        file.WriteKeys(Latin("Keep"), {{Latin("EncMode"), Latin("4")}, {Latin("New"), Latin("1")}});
        QFAIL("write was not refused");
    } catch (const IniWriteError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "Unable to write to " + QDir::toNativeSeparators(path));
    }
    // Several sections at once: none of them.
    QVERIFY_THROWS_EXCEPTION(IniWriteError,
                             file.WriteSections({{Latin("Keep"), {{Latin("EncMode"), Latin("5")}}},
                                                 {Latin("More"), {{Latin("k"), Latin("v")}}}}));
    QCOMPARE(file.ReadSections(), QStringList{Latin("Keep")});
    QCOMPARE(ReadBytes(path), Original);
    QCOMPARE(file.ReadString(Latin("Keep"), Latin("EncMode"), QString()), Latin("3"));
    QCOMPARE(file.ReadString(Latin("Keep"), Latin("New"), Latin("none")), Latin("none"));
    QCOMPARE(IniFile(path).ReadString(Latin("Keep"), Latin("EncMode"), QString()), Latin("3"));
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layout();
    void reading();
    void windows1252();
    void byteOrderMarks();
    void untouchedLinesStay_data();
    void untouchedLinesStay();
    void oddFiles_data();
    void oddFiles();
    void largeFiles();
    void otherProgramsEdits();
    void commandsSeeOthersChanges();
    void changesWithinOneTick();
    void symbolicLinkStays();
    void readOnlyFile();
    void readOnlyFolder();
    void readOnlyFileSystem();
    void fullDisk();
    void unreadableFileIsNotReplaced();
    void notARegularFile_data();
    void notARegularFile();
    void replacedFileKeepsOwnerAndAttributes();
    void comments();
    void writesThatChangeNothing_data();
    void writesThatChangeNothing();
    void unchangedReadOnlyFile();
    void largeFileChangedUnderTheLook_data();
    void largeFileChangedUnderTheLook();
    void largeFileExitWithoutChange();

private:
    QString Path() const { return dir_->filePath("Ferlo389.ini"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestIniFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestIniFile::layout()
{
    IniFile f(Path());
    QVERIFY(!QFile::exists(Path())); // opening does not touch the file
    QCOMPARE(f.ReadString(Latin("A"), Latin("k"), Latin("def")), Latin("def"));
    QVERIFY(!QFile::exists(Path()));

    f.WriteString(Latin("Alpha"), Latin("One"), Latin("1"));
    f.WriteInteger(Latin("Alpha"), Latin("Two"), -42);
    f.WriteBool(Latin("Beta"), Latin("Flag"), true);
    QCOMPARE(ReadBytes(Path()), "[Alpha]\r\nOne=1\r\nTwo=-42\r\n\r\n[Beta]\r\nFlag=1\r\n");

    // In place, matched without regard to case; the stored spelling stays.
    f.WriteString(Latin("ALPHA"), Latin("one"), Latin("x"));
    // A new key goes after the last key, before the blank line.
    f.WriteString(Latin("alpha"), Latin("Three"), Latin("3"));
    f.WriteBool(Latin("Beta"), Latin("Flag"), false);
    f.WriteKeys(Latin("Gamma"), {{Latin("a"), Latin("1")}, {Latin("b"), Latin("2")}});
    QCOMPARE(ReadBytes(Path()), "[Alpha]\r\nOne=x\r\nTwo=-42\r\nThree=3\r\n\r\n[Beta]\r\nFlag=0\r\n"
                                "\r\n[Gamma]\r\na=1\r\nb=2\r\n");
    QCOMPARE(f.ReadSections(), QStringList({"Alpha", "Beta", "Gamma"}));

    f.EraseSection(Latin("beta"));
    QCOMPARE(ReadBytes(Path()),
             "[Alpha]\r\nOne=x\r\nTwo=-42\r\nThree=3\r\n\r\n[Gamma]\r\na=1\r\nb=2\r\n");
    f.EraseSection(Latin("Gamma"));
    f.WriteString(Latin("Delta"), Latin("d"), Latin("4"));
    QCOMPARE(ReadBytes(Path()), "[Alpha]\r\nOne=x\r\nTwo=-42\r\nThree=3\r\n\r\n[Delta]\r\nd=4\r\n");

    // What a line cannot hold.
    f.WriteString(Latin("Delta"), Latin("[a=b"), Latin("two\r\nlines"));
    QCOMPARE(f.ReadString(Latin("Delta"), Latin("[a=b"), QString()), Latin("two??lines"));
    QVERIFY(ReadBytes(Path()).endsWith("d=4\r\n?a?b=two??lines\r\n"));

    // Several sections in one update: the bytes that writing them one after
    // another leaves, an existing section changed in place, a new one appended.
    const QString other = dir_->filePath("other.ini");
    QVERIFY(QFile::copy(Path(), other));
    IniFile one(other);
    one.WriteKeys(Latin("alpha"), {{Latin("Two"), Latin("2")}, {Latin("Four"), Latin("4")}});
    one.WriteKeys(Latin("Epsilon"), {{Latin("e"), Latin("5")}});
    f.WriteSections({{Latin("alpha"), {{Latin("Two"), Latin("2")}, {Latin("Four"), Latin("4")}}},
                     {Latin("Epsilon"), {{Latin("e"), Latin("5")}}}});
    QCOMPARE(ReadBytes(Path()), ReadBytes(other));
    QVERIFY(ReadBytes(Path()).startsWith("[Alpha]\r\nOne=x\r\nTwo=2\r\nThree=3\r\nFour=4\r\n"));
    QVERIFY(ReadBytes(Path()).endsWith("\r\n\r\n[Epsilon]\r\ne=5\r\n"));
}

void TestIniFile::reading()
{
    QVERIFY(WriteBytes(Path(), "[S]\r\n"
                               "Num=0x10\r\n"
                               "Key = 5\r\n"
                               "Empty=\r\n"
                               "Word=yes\r\n"
                               "Neg=-7\r\n"
                               "Eq=a=b\r\n"
                               "[Nothing]\r\n"
                               "; not a key\r\n"));
    IniFile f(Path());
    QCOMPARE(f.ReadInteger(Latin("s"), Latin("NUM"), 1), 16);
    // Names and values are kept exactly: the key is "Key " and its value " 5".
    QCOMPARE(f.ReadString(Latin("S"), Latin("Key"), Latin("d")), Latin("d"));
    QCOMPARE(f.ReadString(Latin("S"), Latin("Key "), Latin("d")), Latin(" 5"));
    QCOMPARE(f.ReadInteger(Latin("S"), Latin("Key "), 1), 5);
    QCOMPARE(f.ReadString(Latin("S"), Latin("Empty"), Latin("d")), QString());
    QCOMPARE(f.ReadInteger(Latin("S"), Latin("Empty"), 9), 9);
    QCOMPARE(f.ReadInteger(Latin("S"), Latin("Word"), 9), 9);
    QCOMPARE(f.ReadBool(Latin("S"), Latin("Word"), true), true);
    QCOMPARE(f.ReadBool(Latin("S"), Latin("Word"), false), false);
    QCOMPARE(f.ReadBool(Latin("S"), Latin("Neg"), false), true);
    QCOMPARE(f.ReadString(Latin("S"), Latin("Eq"), QString()), Latin("a=b"));
    QCOMPARE(f.ReadString(Latin("Missing"), Latin("Num"), Latin("d")), Latin("d"));
    QVERIFY(f.SectionExists(Latin("s")));
    QVERIFY(!f.SectionExists(Latin("Nothing"))); // a header alone holds no key
    QVERIFY(!f.SectionExists(Latin("Missing")));
    QCOMPARE(f.ReadSections(), QStringList({"S", "Nothing"}));
}

void TestIniFile::windows1252()
{
    IniFile f(Path());
    const QString text = QString::fromUtf8("Grüße € „Anführung“ – ŠŽšžŸ");
    f.WriteString(QString::fromUtf8("Straße"), Latin("k"), text);
    QCOMPARE(ReadBytes(Path()), "[Stra\xDF"
                                "e]\r\nk=Gr\xFC\xDF"
                                "e \x80 \x84"
                                "Anf\xFChrung\x93 \x96 \x8A\x8E\x9A\x9E\x9F\r\n");
    QCOMPARE(IniFile(Path()).ReadString(QString::fromUtf8("STRASSE"), Latin("k"), QString()),
             QString()); // folding is per character: ß is not SS
    QCOMPARE(IniFile(Path()).ReadString(QString::fromUtf8("STRAßE"), Latin("K"), QString()), text);

    // Outside the code page: one '?' per character, and reads agree with the file.
    f.WriteString(QString::fromUtf8("Straße"), Latin("k"), QString::fromUtf8("Ā😀b"));
    QCOMPARE(f.ReadString(QString::fromUtf8("Straße"), Latin("k"), QString()), Latin("??b"));
    QVERIFY(ReadBytes(Path()).endsWith("k=??b\r\n"));
    // Key names beyond ASCII, matched without regard to case.
    f.WriteInteger(QString::fromUtf8("Straße"), QString::fromUtf8("Größe"), 3);
    QCOMPARE(f.ReadInteger(QString::fromUtf8("straße"), QString::fromUtf8("GRÖSSE"), 0), 0);
    QCOMPARE(f.ReadInteger(QString::fromUtf8("straße"), QString::fromUtf8("GRÖßE"), 0), 3);

    // Every byte but the line ends survives a write elsewhere in the file, the
    // five that Windows-1252 leaves undefined included.
    QByteArray all = "[Bytes]\r\nv=";
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all.append(char(b));
    }
    all += "\r\n";
    QVERIFY(WriteBytes(Path(), all));
    IniFile g(Path());
    QCOMPARE(g.ReadString(Latin("Bytes"), Latin("v"), QString()).size(), 254);
    g.WriteString(Latin("Bytes"), Latin("w"), Latin("1"));
    QCOMPARE(ReadBytes(Path()), all + "w=1\r\n");
}

void TestIniFile::byteOrderMarks()
{
    // Saved by an editor as UTF-8 or UTF-16: read and written back in that encoding.
    QVERIFY(WriteBytes(Path(), "\xEF\xBB\xBF[A]\r\nk=Gr\xC3\xBC\xC3\x9F \xC4\x80\r\n"));
    IniFile f(Path());
    QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), QString::fromUtf8("Grüß Ā"));
    f.WriteString(Latin("A"), Latin("j"), QString::fromUtf8("ü"));
    QCOMPARE(ReadBytes(Path()),
             "\xEF\xBB\xBF[A]\r\nk=Gr\xC3\xBC\xC3\x9F \xC4\x80\r\nj=\xC3\xBC\r\n");

    const auto utf16 = [](const QString& text) {
        QByteArray b = "\xFF\xFE";
        for (const QChar c : text)
            b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return b;
    };
    // A name beyond Windows-1252 is found under the name that ReadSections gives.
    QVERIFY(WriteBytes(Path(), utf16(QStringLiteral("[B]\nk=\u00e9\u0100\n[\u0100]\nk=2\n"))));
    QCOMPARE(f.ReadString(Latin("b"), Latin("k"), QString()), QString::fromUtf8("éĀ"));
    QCOMPARE(f.ReadSections(), QStringList({"B", QString::fromUtf8("Ā")}));
    QCOMPARE(f.ReadInteger(QString::fromUtf8("Ā"), Latin("k"), 0), 2);
    f.WriteString(Latin("B"), Latin("j"), Latin("1"));
    QCOMPARE(ReadBytes(Path()),
             utf16(QStringLiteral("[B]\r\nk=\u00e9\u0100\r\nj=1\r\n[\u0100]\r\nk=2\r\n")));
}

void TestIniFile::untouchedLinesStay_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("added"); // the line "n=1" in that encoding
    const QByteArray utf8 = "\xEF\xBB\xBF";
    QTest::newRow("UTF-8, bytes that are not UTF-8")
        << utf8 + "[A]\r\nk=\xFC\r\nj=\xC3\r\n\xFF\xFE\r\n"
        << QByteArray("n=1\r\n");
    QTest::newRow("UTF-8, two byte-order marks") << utf8 + utf8 + "k=0\r\n[A]\r\nk=1\r\n"
                                                 << QByteArray("n=1\r\n");
    QTest::newRow("UTF-8, cut in the middle of a character") << utf8 + "[A]\r\nk=\xE2\x82\r\n"
                                                             << QByteArray("n=1\r\n");
    QTest::newRow("UTF-16, a half surrogate pair")
        << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x00\xD8\r\0\n\0", 22)
        << QByteArray("n\0=\0001\0\r\0\n\0", 10);
    QTest::newRow("UTF-16, an odd number of bytes")
        << QByteArray("\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\0001\0\r\0\n!", 23)
        << QByteArray("\0n\0=\0001\0\r\0\n", 10);
    QTest::newRow("Windows-1252, the undefined bytes")
        << QByteArray("[A]\r\nk=\x80\x81\x8D\x8F\x90\x9D\xFF\r\n") << QByteArray("n=1\r\n");
}

void TestIniFile::untouchedLinesStay()
{
    // A write changes the lines it writes and no byte of any other line, in
    // whatever encoding the file is.
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, added);
    QVERIFY(WriteBytes(Path(), content));
    IniFile f(Path());
    for (int round = 0; round < 2; ++round) {
        f.WriteString(Latin("A"), Latin("n"), Latin("1"));
        const QByteArray now = ReadBytes(Path());
        // An odd last byte of a UTF-16 file stays last.
        const bool utf16 = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
        const qsizetype odd = utf16 ? content.size() % 2 : 0;
        QCOMPARE(now, content.left(content.size() - odd) + added + content.right(odd));
        QCOMPARE(IniFile(Path()).ReadString(Latin("A"), Latin("n"), QString()), Latin("1"));
    }
}

void TestIniFile::oddFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("section"); // where "k" is read
    QTest::addColumn<QString>("k");       // its value; "-" when missing

    QByteArray binary;
    QRandomGenerator g(7);
    for (int i = 0; i < 4096; ++i) {
        const char c = char(g.bounded(256));
        binary.append(c == '[' ? '.' : c); // no stray section headers
    }
    binary += "\n[Z]\nk=z";

    QTest::newRow("empty") << QByteArray() << QStringList() << "A"
                           << "-";
    QTest::newRow("binary") << binary << QStringList{"Z"} << "Z"
                            << "z";
    QTest::newRow("no final line end") << QByteArray("[A]\r\nk=1") << QStringList{"A"} << "A"
                                       << "1";
    QTest::newRow("LF only") << QByteArray("[A]\nx=0\n[B]\nk=2\n") << QStringList{"A", "B"} << "B"
                             << "2";
    QTest::newRow("CR only") << QByteArray("[A]\rx=0\r[B]\rk=2\r") << QStringList{"A", "B"} << "B"
                             << "2";
    QTest::newRow("mixed ends") << QByteArray("[A]\r\n\rk=1\n\n") << QStringList{"A"} << "A"
                                << "1";
    QTest::newRow("keys before any section")
        << QByteArray("k=0\r\n[A]\r\nk=1\r\n") << QStringList{"A"} << "A"
        << "1";
    QTest::newRow("only keys, no section") << QByteArray("k=0\r\n") << QStringList() << ""
                                           << "-";
    QTest::newRow("duplicate sections: first wins")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\n") << QStringList{"A", "B"} << "A"
        << "1";
    QTest::newRow("empty first duplicate")
        << QByteArray("[A]\r\n[A]\r\nk=2\r\n") << QStringList{"A"} << "A"
        << "-";
    QTest::newRow("duplicate keys: first wins")
        << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << QStringList{"A"} << "A"
        << "1";
    QTest::newRow("lines without =")
        << QByteArray("[A]\r\ngarbage\r\n\r\n  \r\nk=1\r\n") << QStringList{"A"} << "A"
        << "1";
    QTest::newRow("[ without ]") << QByteArray("[A\r\nk=1\r\n") << QStringList() << "A"
                                 << "-";
    QTest::newRow("text after ]") << QByteArray("[A] note\r\nk=1\r\n") << QStringList{"A"} << "A"
                                  << "1";
    QTest::newRow("] in the name") << QByteArray("[A]]\r\nk=1\r\n") << QStringList{"A]"} << "A]"
                                   << "1";
    QTest::newRow("indented header is no header")
        << QByteArray(" [A]\r\nk=1\r\n") << QStringList() << "A"
        << "-";
    QTest::newRow("empty name") << QByteArray("[]\r\nk=1\r\n") << QStringList{""} << ""
                                << "1";
    QTest::newRow("NUL bytes") << QByteArray("[A]\r\nk=1\0\0\r\n", 12) << QStringList{"A"} << "A"
                               << QString::fromLatin1("1\0\0", 3);
}

void TestIniFile::oddFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, sections);
    QFETCH(QString, section);
    QFETCH(QString, k);

    QVERIFY(WriteBytes(Path(), content));
    IniFile f(Path());
    QCOMPARE(f.ReadSections(), sections);
    QCOMPARE(f.ReadString(section, Latin("k"), Latin("-")), k);

    // A write keeps every line it did not understand; only the line ends become CR LF.
    f.WriteString(Latin("New section"), Latin("n"), Latin("1"));
    QByteArray expected = WithCrLf(content);
    if (!expected.isEmpty() && !expected.endsWith("\r\n\r\n"))
        expected += "\r\n";
    expected += "[New section]\r\nn=1\r\n";
    QCOMPARE(ReadBytes(Path()), expected);
    QCOMPARE(IniFile(Path()).ReadString(section, Latin("k"), Latin("-")), k);
}

void TestIniFile::largeFiles()
{
    // One line of a megabyte, as value and as a line without "=".
    const QByteArray big(1 << 20, 'v');
    QVERIFY(WriteBytes(Path(), "[A]\r\n" + big + "\r\nk=" + big + "\r\n"));
    IniFile f(Path());
    QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()).size(), big.size());
    f.WriteString(Latin("A"), Latin("j"), Latin("1"));
    QCOMPARE(ReadBytes(Path()), "[A]\r\n" + big + "\r\nk=" + big + "\r\nj=1\r\n");

    // 100 000 sections.
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += "[S" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    QVERIFY(WriteBytes(Path(), many));
    IniFile m(Path());
    const QStringList names = m.ReadSections();
    QCOMPARE(names.size(), 100000);
    QCOMPARE(names.last(), Latin("S99999"));
    QCOMPARE(m.ReadInteger(Latin("s99999"), Latin("k"), -1), 99999);
    m.WriteInteger(Latin("S50000"), Latin("k"), 7);
    m.EraseSection(Latin("S0"));
    IniFile again(Path());
    QCOMPARE(again.ReadInteger(Latin("S50000"), Latin("k"), -1), 7);
    QCOMPARE(again.ReadSections().size(), 99999);
    QVERIFY(ReadBytes(Path()).startsWith("[S1]\r\nk=1\r\n[S2]"));
}

void TestIniFile::otherProgramsEdits()
{
    IniFile f(Path());
    f.WriteString(Latin("A"), Latin("k"), Latin("1"));
    QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), Latin("1"));

    // Rewritten in place within the same moment: same size, maybe the same time stamp.
    for (int i = 2; i <= 9; ++i) {
        QVERIFY(WriteBytes(Path(), "[A]\r\nk=" + QByteArray::number(i) + "\r\n"));
        QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), QString::number(i));
    }
    // Replaced by another file.
    const QString other = dir_->filePath("other.ini");
    QVERIFY(WriteBytes(other, "[B]\r\nk=b\r\n"));
    QVERIFY(ReplaceBy(other, Path()));
    QCOMPARE(f.ReadSections(), QStringList{"B"});
    // A write builds on what the file holds now.
    f.WriteString(Latin("C"), Latin("k"), Latin("c"));
    QCOMPARE(ReadBytes(Path()), "[B]\r\nk=b\r\n\r\n[C]\r\nk=c\r\n");
    QVERIFY(QFile::remove(Path()));
    QCOMPARE(f.ReadSections(), QStringList());
    QCOMPARE(f.ReadString(Latin("C"), Latin("k"), Latin("gone")), Latin("gone"));
}

void TestIniFile::commandsSeeOthersChanges()
{
    IniFile f(Path());
    f.WriteString(Latin("A"), Latin("k"), Latin("1"));
    const QString other = dir_->filePath("other.ini");
    {
        const IniCommand command(f);
        QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), Latin("1"));
        // Another program saves the file in the middle of the command.
        QVERIFY(WriteBytes(other, "[A]\r\nk=2\r\n\r\n[B]\r\nk=b\r\n"));
        QVERIFY(ReplaceBy(other, Path()));
        {
            const IniCommand inner(f); // nested: still the same command
            // The command's reads all come from its one look at the file...
            QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), Latin("1"));
            QCOMPARE(f.ReadSections(), QStringList{"A"});
        }
        QCOMPARE(f.ReadSections(), QStringList{"A"});
        // ...but a write builds on the file as it is: the other save stays.
        f.WriteString(Latin("C"), Latin("k"), Latin("c"));
        QCOMPARE(ReadBytes(Path()), "[A]\r\nk=2\r\n\r\n[B]\r\nk=b\r\n\r\n[C]\r\nk=c\r\n");
        QCOMPARE(f.ReadSections(), QStringList({"A", "B", "C"}));
        // An erase too: a section only the other program wrote goes.
        QVERIFY(WriteBytes(other, ReadBytes(Path()) + "\r\n[D]\r\nk=d\r\n"));
        QVERIFY(ReplaceBy(other, Path()));
        f.EraseSection(Latin("D"));
        QVERIFY(!ReadBytes(Path()).contains("[D]"));
    }
    // Changed in place, size and perhaps stamp the same: the next command sees it.
    for (int i = 3; i <= 9; ++i) {
        QVERIFY(WriteBytes(Path(), "[A]\r\nk=" + QByteArray::number(i) + "\r\n"));
        const IniCommand command(f);
        QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), QString::number(i));
        QCOMPARE(f.ReadSections(), QStringList{"A"});
    }
    QVERIFY(QFile::remove(Path()));
    const IniCommand command(f);
    QCOMPARE(f.ReadSections(), QStringList());
}

void TestIniFile::changesWithinOneTick()
{
    // Time stamps that move in ticks (ramfs, ext2; ext4 under older kernels)
    // cannot tell two changes within one tick apart.
    if (!PrivateMounts())
        QSKIP("needs a mount namespace of its own (root with CAP_SYS_ADMIN)");
    const QString dir = dir_->filePath("ticks");
    QVERIFY(QDir().mkdir(dir));
    Mount m(dir, "", "ramfs");
    QVERIFY(m.Mounted());
    const QString path = dir + "/Ferlo389.ini";
    const auto text = [](int i) { return "[A]\r\nk=" + QByteArray::number(i % 10) + "\r\n"; };
    QVERIFY(WriteBytes(path, text(0)));
    IniFile f(path);
    int stale = 0;
    for (int i = 1; i <= 30; i += 2) {
        // Another program changes the file in place, we read it, and it
        // changes again at once: same size, probably the same stamp.
        QVERIFY(WriteBytes(path, text(i)));
        if (f.ReadString(Latin("A"), Latin("k"), QString()) != QString::number(i % 10))
            ++stale;
        QVERIFY(WriteBytes(path, text(i + 1)));
        QTest::qWait(60);
        if (f.ReadString(Latin("A"), Latin("k"), QString()) != QString::number((i + 1) % 10))
            ++stale;
    }
    // Right after our own write, too.
    for (int i = 0; i < 10; ++i) {
        f.WriteString(Latin("A"), Latin("k"), Latin("w"));
        QVERIFY(WriteBytes(path, text(i)));
        QTest::qWait(10);
        if (f.ReadString(Latin("A"), Latin("k"), QString()) != QString::number(i))
            ++stale;
    }
    QCOMPARE(stale, 0);
}

void TestIniFile::symbolicLinkStays()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights that Windows gives few users");
#endif
    // A link to the file somewhere else stays a link; the target gets the write.
    QVERIFY(QDir().mkdir(dir_->filePath("elsewhere")));
    const QString target = dir_->filePath("elsewhere/real.ini");
    QVERIFY(WriteBytes(target, Original));
    QVERIFY(QFile::link(target, Path()));
    IniFile f(Path());
    f.WriteString(Latin("Keep"), Latin("New"), Latin("1"));
    QVERIFY(QFileInfo(Path()).isSymLink());
    QCOMPARE(ReadBytes(target), Original + "New=1\r\n");
}

void TestIniFile::readOnlyFile()
{
    // In a writable folder, where replacing the file by rename would succeed.
    QVERIFY(WriteBytes(Path(), Original));
    QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    IniFile f(Path());
    QCOMPARE(f.ReadString(Latin("Keep"), Latin("EncMode"), QString()), Latin("3"));
    CheckRefused(f, Path());
    QVERIFY(!(QFile::permissions(Path()) & QFile::WriteOwner));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"Ferlo389.ini"});
}

void TestIniFile::readOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps no read-only mark on folders");
#endif
    QVERIFY(WriteBytes(Path(), Original));
    const auto mode = QFile::permissions(dir_->path());
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
    IniFile f(Path());
    CheckRefused(f, Path());
    IniFile fresh(dir_->filePath("new.ini"));
    QVERIFY_THROWS_EXCEPTION(IniWriteError, fresh.WriteBool(Latin("A"), Latin("b"), true));
    QVERIFY(!QFile::exists(dir_->filePath("new.ini")));
    QVERIFY(QFile::setPermissions(dir_->path(), mode));
}

void TestIniFile::readOnlyFileSystem()
{
    // Refused by the system itself, for root too.
    if (!PrivateMounts())
        QSKIP("needs a mount namespace of its own (root with CAP_SYS_ADMIN)");
    const QString dir = dir_->filePath("ro");
    QVERIFY(QDir().mkdir(dir));
    Mount m(dir, "size=1m");
    QVERIFY(m.Mounted());
    const QString path = dir + "/Ferlo389.ini";
    QVERIFY(WriteBytes(path, Original));
    QVERIFY(m.MakeReadOnly());
    IniFile f(path);
    CheckRefused(f, path);
}

void TestIniFile::fullDisk()
{
    if (!PrivateMounts())
        QSKIP("needs a mount namespace of its own (root with CAP_SYS_ADMIN)");
    const QString dir = dir_->filePath("full");
    QVERIFY(QDir().mkdir(dir));
    Mount m(dir, "size=64k");
    QVERIFY(m.Mounted());
    const QString path = dir + "/Ferlo389.ini";
    QVERIFY(WriteBytes(path, Original));
    IniFile f(path);
    QCOMPARE(f.ReadString(Latin("Keep"), Latin("EncMode"), QString()), Latin("3"));

    QFile filler(dir + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    CheckRefused(f, path);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"Ferlo389.ini", "filler"}));

    QVERIFY(QFile::remove(dir + "/filler"));
    f.WriteString(Latin("Keep"), Latin("EncMode"), Latin("4"));
    QCOMPARE(ReadBytes(path), "[Keep]\r\nEncMode=4\r\n");
}

void TestIniFile::unreadableFileIsNotReplaced()
{
    // Something that cannot be read is not taken for an empty file and overwritten.
    QVERIFY(QDir().mkdir(Path()));
    IniFile f(Path());
    QCOMPARE(f.ReadString(Latin("A"), Latin("k"), Latin("d")), Latin("d"));
    QVERIFY_THROWS_EXCEPTION(IniWriteError, f.WriteString(Latin("A"), Latin("k"), Latin("1")));
    QVERIFY(QFileInfo(Path()).isDir());

#ifdef Q_OS_UNIX
    if (::geteuid() != 0) {
        QVERIFY(QDir().rmdir(Path()));
        QVERIFY(WriteBytes(Path(), Original));
        QVERIFY(QFile::setPermissions(Path(), QFile::WriteOwner));
        IniFile g(Path());
        QVERIFY_THROWS_EXCEPTION(IniWriteError, g.WriteString(Latin("A"), Latin("k"), Latin("1")));
        QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ReadBytes(Path()), Original);
    }

    // Beyond 2 GiB a file is no preset file, and too large to take in: it is
    // left alone like an unreadable one (a sparse file costs no disk).
    QVERIFY(QDir().rmdir(Path()) || QFile::remove(Path()));
    QFile huge(Path());
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.write(Original) == Original.size());
    if (huge.resize(qint64(IniDocument::MaxSize) + 1)) {
        huge.close();
        IniFile h(Path());
        QCOMPARE(h.ReadString(Latin("Keep"), Latin("EncMode"), Latin("d")), Latin("d"));
        QVERIFY_THROWS_EXCEPTION(IniWriteError, h.WriteString(Latin("A"), Latin("k"), Latin("1")));
        QCOMPARE(QFileInfo(Path()).size(), qint64(IniDocument::MaxSize) + 1);
    }
#endif
}

// Anything else of that name reads as an unreadable file: defaults, and every
// change refused, the erase too. Checked in a child process, which is killed
// should it block.
void TestIniFile::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << Latin("fifo");
    QTest::newRow("link to /dev/zero") << Latin("zero");
    QTest::newRow("link to /dev/null") << Latin("null");
    QTest::newRow("folder") << Latin("folder");
    QTest::newRow("file without read permission") << Latin("writeonly");
}

void TestIniFile::notARegularFile()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs and devices are Unix files");
#else
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(Path());
    uid_t user = ::geteuid();
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else if (kind == u"zero" || kind == u"null") {
        QVERIFY(QFile::link("/dev/" + kind, Path()));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(Path()));
    } else {
        // Mode 0200 holds no one back who may read anything: then a user of
        // no privileges, who owns the file, does the reading.
        QVERIFY(WriteBytes(Path(), Original));
        if (user == 0 && !HostRoot())
            QSKIP("root of a user namespace reads every file it owns and gives none away");
        if (user == 0) {
            user = 65534;
            QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0777), 0);
            QCOMPARE(::chown(path.constData(), user, user), 0);
        }
        QCOMPARE(::chmod(path.constData(), 0200), 0);
    }
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(2);
        IniFile f(Path());
        int failed = 0;
        failed |= f.ReadString(Latin("Keep"), Latin("EncMode"), Latin("d")) != Latin("d");
        failed |= !f.ReadSections().isEmpty();
        failed |= f.SectionExists(Latin("Keep"));
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0)
                    f.WriteString(Latin("Keep"), Latin("EncMode"), Latin("4"));
                else if (op == 1)
                    f.WriteKeys(Latin("New"), {{Latin("a"), Latin("1")}});
                else
                    f.EraseSection(Latin("Keep"));
                failed |= 4 << op; // not refused
            } catch (const IniWriteError&) {
            }
        }
        ::_exit(failed);
    }
    int status = 0;
    QDeadlineTimer deadline(30000); // a blocked open never ends; a loaded machine may take seconds
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QTest::qSleep(10);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QFAIL("blocked");
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    struct stat st;
    QCOMPARE(::lstat(path.constData(), &st), 0);
    if (kind == u"fifo")
        QVERIFY(S_ISFIFO(st.st_mode));
    else if (kind == u"writeonly") {
        // Readable again, for a test run by the file's owner rather than root.
        QCOMPARE(::chmod(path.constData(), 0600), 0);
        QCOMPARE(ReadBytes(Path()), Original);
    } else if (kind != u"folder")
        QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::System).size(),
             kind == u"folder" ? 0 : 1); // nothing left beside it
#endif
}

// A write by root, or by another user of a shared file, leaves the file its
// owner's, with its group, mode and extended attributes.
void TestIniFile::replacedFileKeepsOwnerAndAttributes()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and modes are Unix ones");
#else
    if (!HostRoot())
        QSKIP("needs root, who can write the file of another user");
    const QByteArray path = QFile::encodeName(Path());
    QVERIFY(WriteBytes(Path(), Original));
    QCOMPARE(::chown(path.constData(), 1234, 4321), 0);
    QCOMPARE(::chmod(path.constData(), 0664), 0);
#ifdef Q_OS_LINUX
    const bool attributes = ::setxattr(path.constData(), "user.ferlo", "kept", 4, 0) == 0;
#endif
    IniFile(Path()).WriteString(Latin("Keep"), Latin("New"), Latin("1"));
    QCOMPARE(ReadBytes(Path()), Original + "New=1\r\n");
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_uid), 1234);
    QCOMPARE(int(st.st_gid), 4321);
    QCOMPARE(int(st.st_mode & 07777), 0664);
#ifdef Q_OS_LINUX
    if (attributes) { // tmpfs before 6.6 keeps no user attributes
        char value[16] = {};
        QCOMPARE(int(::getxattr(path.constData(), "user.ferlo", value, sizeof value)), 4);
        QCOMPARE(QByteArray(value), "kept");
    }
#endif

    // Someone else writing that file, who may but cannot give it back: the
    // mode still lets the owner in.
    QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0777), 0);
    QCOMPARE(::chmod(path.constData(), 0666), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        try {
            IniFile(Path()).WriteString(Latin("Keep"), Latin("Other"), Latin("2"));
        } catch (const IniWriteError&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0666);
    QCOMPARE(ReadBytes(Path()), Original + "New=1\r\nOther=2\r\n");
#endif
}

// Lines that begin with ";" are comments: no key, not even one with "=",
// and they stay as they are.
void TestIniFile::comments()
{
    const QByteArray text = "; Ferlo\r\n[*LastSettings]\r\n;EncMode=1\r\n;x\r\n\r\n"
                            "[Keep]\r\n;EncMode=1\r\nEncMode=3\r\n";
    QVERIFY(WriteBytes(Path(), text));
    IniFile f(Path());
    QVERIFY(!f.SectionExists(Latin("*LastSettings")));
    QVERIFY(f.ReadSection(Latin("*LastSettings")).Keys().isEmpty());
    QCOMPARE(f.ReadString(Latin("*LastSettings"), Latin(";EncMode"), Latin("d")), Latin("d"));
    QCOMPARE(f.ReadSection(Latin("Keep")).Keys(),
             (QList<std::pair<QString, QString>>{{Latin("EncMode"), Latin("3")}}));
    QCOMPARE(f.ReadInteger(Latin("Keep"), Latin("EncMode"), 0), 3);

    f.WriteString(Latin("*LastSettings"), Latin("EncMode"), Latin("2"));
    f.WriteString(Latin("Keep"), Latin("EncMode"), Latin("4"));
    // A key cannot start a comment: its ";" is stored as "?".
    f.WriteString(Latin("Keep"), Latin(";k"), Latin("5"));
    QCOMPARE(ReadBytes(Path()), "; Ferlo\r\n[*LastSettings]\r\n;EncMode=1\r\n;x\r\nEncMode=2\r\n"
                                "\r\n[Keep]\r\n;EncMode=1\r\nEncMode=4\r\n?k=5\r\n");
    QCOMPARE(f.ReadString(Latin("Keep"), Latin(";k"), Latin("d")), Latin("5"));
}

namespace {

const QDateTime LongAgo = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

bool SetModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

QDateTime Modified(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

} // namespace

// A write that would leave the file's bytes as they are is not made: the file
// keeps its bytes and its time stamp. Whether the value is there already goes
// by the profile rules (names without regard to case, the first occurrence,
// the value exactly as the write would put it); where the write would change
// any byte, even only line ends elsewhere, it is made, and gives what the
// model writes.
void TestIniFile::writesThatChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys"); // name, value, name, value, ...
    QTest::addColumn<bool>("written");
    const QByteArray keep = "[Keep]\r\nEncMode=3\r\nQuality=5\r\n";
    const QStringList both{"EncMode", "3", "Quality", "5"};
    const QByteArray utf8 = "\xEF\xBB\xBF";
    QTest::newRow("the same values") << keep << "Keep" << both << false;
    QTest::newRow("names in another case")
        << keep << "KEEP" << QStringList{"encmode", "3"} << false;
    QTest::newRow("no keys, section there") << keep << "Keep" << QStringList{} << false;
    QTest::newRow("first of two keys") << QByteArray("[Keep]\r\nEncMode=3\r\nencmode=4\r\n")
                                       << "Keep" << QStringList{"EncMode", "3"} << false;
    QTest::newRow("second of two keys") << QByteArray("[Keep]\r\nEncMode=3\r\nencmode=4\r\n")
                                        << "Keep" << QStringList{"EncMode", "4"} << true;
    QTest::newRow("first of two sections")
        << QByteArray("[Keep]\r\nEncMode=3\r\n\r\n[keep]\r\nEncMode=4\r\n") << "Keep"
        << QStringList{"EncMode", "3"} << false;
    QTest::newRow("second of two sections")
        << QByteArray("[Keep]\r\nEncMode=3\r\n\r\n[keep]\r\nEncMode=4\r\n") << "Keep"
        << QStringList{"EncMode", "4"} << true;
    QTest::newRow("a changed value") << keep << "Keep" << QStringList{"Quality", "6"} << true;
    QTest::newRow("a value in another case") << QByteArray("[Keep]\r\nLastPreset=rock\r\n")
                                             << "Keep" << QStringList{"LastPreset", "Rock"} << true;
    QTest::newRow("a blank after the value")
        << QByteArray("[Keep]\r\nEncMode=3 \r\n") << "Keep" << QStringList{"EncMode", "3"} << true;
    QTest::newRow("the same number, spelled otherwise")
        << QByteArray("[Keep]\r\nEncMode=03\r\n") << "Keep" << QStringList{"EncMode", "3"} << true;
    QTest::newRow("a new key") << keep << "Keep" << both + QStringList{"New", "1"} << true;
    QTest::newRow("a new section") << keep << "Other" << QStringList{"EncMode", "3"} << true;
    QTest::newRow("LF line ends") << QByteArray("[Keep]\nEncMode=3\n") << "Keep"
                                  << QStringList{"EncMode", "3"} << true;
    QTest::newRow("an LF between the keys")
        << QByteArray("[Keep]\r\nEncMode=3\nQuality=5\r\n") << "Keep" << both << true;
    QTest::newRow("an LF after the keys") << keep + "x=1\n"
                                          << "Keep" << both << true;
    QTest::newRow("LF line ends in another section") << keep + "[Other]\nx=1\n"
                                                     << "Keep" << both << true;
    QTest::newRow("no line end at the end")
        << QByteArray("[Keep]\r\nEncMode=3") << "Keep" << QStringList{"EncMode", "3"} << true;
    QTest::newRow("Windows-1252") << QByteArray("[K\xE4se]\r\nName=K\xE4se\r\n")
                                  << QString::fromUtf8("K\xC3\x84SE")
                                  << QStringList{"name", QString::fromUtf8("K\xC3\xA4se")} << false;
    QTest::newRow("a character the file cannot hold")
        << QByteArray("[Keep]\r\nName=?\r\n") << "Keep"
        << QStringList{"Name", QString::fromUtf8("\xE2\x88\x9E")} << false;
    QTest::newRow("UTF-8") << utf8 + "[Keep]\r\nName=K\xC3\xA4se\r\n"
                           << "Keep" << QStringList{"Name", QString::fromUtf8("K\xC3\xA4se")}
                           << false;
    QTest::newRow("UTF-8, a byte that is not UTF-8")
        << utf8 + "[Keep]\r\nName=K\xE4se\r\n"
        << "Keep" << QStringList{"Name", QString::fromUtf8("K\xEF\xBF\xBDse")} << true;
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0K\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0", 22) << "K"
                            << QStringList{"K", "1"} << false;
}

void TestIniFile::writesThatChangeNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(bool, written);
    IniKeyValues values;
    for (qsizetype i = 0; i + 1 < keys.size(); i += 2)
        values.append({keys[i], keys[i + 1]});
    IniDocument model = IniDocument::Parse(content);
    model.WriteKeys(section, values);
    const QByteArray expected = written ? model.Serialize() : content;
    QVERIFY(!written || expected != content);

    for (int way = 0; way < 3; ++way) {
        QVERIFY(WriteBytes(Path(), content));
        QVERIFY(SetModified(Path(), LongAgo));
        IniFile f(Path());
        QCOMPARE(f.ReadSections().isEmpty(), !content.contains('['));
        // Read as a start reads the presets: each section straight from its lines.
        f.ForEachSection([](const IniSection& section) {
            const IniKeyList list({Latin("EncMode"), Latin("Quality")});
            const int32_t defaults[2] = {-1, -1};
            int32_t values[2];
            section.ReadIntegers(list, defaults, values);
        });
        if (way == 0)
            f.WriteKeys(section, values);
        else if (way == 1)
            f.WriteSections({{section, {}}, {section, values}});
        else if (values.size() == 2)
            f.WriteString(section, values[0].first, values[0].second);
        else
            continue;
        QCOMPARE(ReadBytes(Path()), expected);
        QCOMPARE(Modified(Path()) == LongAgo, !written);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Ferlo389.ini"});
        // Written once, the same write again has nothing left to do.
        QVERIFY(SetModified(Path(), LongAgo));
        f.WriteKeys(section, values);
        QCOMPARE(ReadBytes(Path()), expected);
        QCOMPARE(Modified(Path()), LongAgo);
    }
}

// Nothing to write, by what was read, is no error, even where writing is
// refused; a change still is one.
void TestIniFile::unchangedReadOnlyFile()
{
    QVERIFY(WriteBytes(Path(), Original));
    // Saved a while ago, as a start finds it: the copy read stays the file's.
    QVERIFY(SetModified(Path(), LongAgo));
    QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    IniFile f(Path());
    QCOMPARE(f.ReadString(Latin("Keep"), Latin("EncMode"), QString()), Latin("3"));
    f.WriteKeys(Latin("keep"), {{Latin("ENCMODE"), Latin("3")}});
    f.WriteSections({{Latin("Keep"), {{Latin("EncMode"), Latin("3")}}}});
    QCOMPARE(ReadBytes(Path()), Original);
    CheckRefused(f, Path());
}

int RunIniFileTests(int argc, char** argv)
{
    TestIniFile t;
    return QTest::qExec(&t, argc, argv);
}

namespace {

// Every file read as a large one, in small pieces, while it lives.
struct LeanFiles
{
    LeanFiles() { IniFile::SetLeanSize(0, 16); }
    ~LeanFiles() { IniFile::SetLeanSize(IniFile::DefaultLeanSize); }
};

const QByteArray LeanText = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n[b]\r\nk=dup\r\n[C]\r\nk=3\r\n";

} // namespace

void TestIniFile::largeFileChangedUnderTheLook_data()
{
    QTest::addColumn<QByteArray>("now"); // the file after the look; "-" gone, "/" a folder
    QTest::addColumn<QString>("b");      // what B's key reads then
    QTest::addColumn<QString>("c");
    QTest::addColumn<bool>("writable");
    QTest::newRow("section before it grew")
        << QByteArray("[A]\r\nk=1234567\r\n[B]\r\nk=2\r\n[C]\r\nk=3\r\n") << "2"
        << "3" << true;
    QTest::newRow("its value changed")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\nk=9\r\n[C]\r\nk=3\r\n") << "9"
        << "3" << true;
    QTest::newRow("shortened") << QByteArray("[A]\r\nk=1\r\n[B]\r\n") << "-"
                               << "-" << true;
    QTest::newRow("an earlier duplicate") << QByteArray("[b]\r\nk=first\r\n") + LeanText << "first"
                                          << "3" << true;
    QTest::newRow("gone") << QByteArray("-") << "-"
                          << "-" << true;
    QTest::newRow("a folder now") << QByteArray("/") << "-"
                                  << "-" << false;
}

void TestIniFile::largeFileChangedUnderTheLook()
{
    QFETCH(QByteArray, now);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(bool, writable);
    const LeanFiles lean;
    QVERIFY(WriteBytes(Path(), LeanText));
    IniFile f(Path());
    {
        // Changed after the look, within the same command.
        const IniCommand command(f);
        QCOMPARE(f.ReadString(Latin("A"), Latin("k"), QString()), Latin("1"));
        if (now == "-" || now == "/") {
            QVERIFY(QFile::remove(Path()));
            if (now == "/")
                QVERIFY(QDir().mkdir(Path()));
        } else {
            QVERIFY(WriteBytes(Path(), now));
        }
        QCOMPARE(f.ReadString(Latin("B"), Latin("k"), Latin("-")), b);
        QCOMPARE(f.ReadString(Latin("C"), Latin("k"), Latin("-")), c);
    }
    // The next command sees the same; a write builds on it, or is refused.
    QCOMPARE(f.ReadString(Latin("b"), Latin("k"), Latin("-")), b);
    if (!writable) {
        QVERIFY_THROWS_EXCEPTION(IniWriteError, f.WriteString(Latin("B"), Latin("k"), Latin("5")));
        QVERIFY(QFileInfo(Path()).isDir());
        return;
    }
    f.WriteString(Latin("B"), Latin("j"), Latin("5"));
    // What the same write makes of the file held whole.
    IniFile::SetLeanSize(IniFile::DefaultLeanSize);
    const QString other = dir_->filePath("held.ini");
    if (now != "-")
        QVERIFY(WriteBytes(other, now));
    IniFile(other).WriteString(Latin("B"), Latin("j"), Latin("5"));
    QCOMPARE(ReadBytes(Path()), ReadBytes(other));
    IniFile held(Path());
    QCOMPARE(held.ReadString(Latin("B"), Latin("j"), Latin("-")), Latin("5"));
    QCOMPARE(held.ReadString(Latin("C"), Latin("k"), Latin("-")), c);
}

void TestIniFile::largeFileExitWithoutChange()
{
    // The exit's check needs no second look at the file: the bytes and the
    // time stamp stay; a real change is written as on a file held whole.
    const LeanFiles lean;
    const QByteArray text =
        "[*LastSettings]\r\nEncMode=3\r\n" + LeanText + "[*General]\r\nLastPreset=B\r\n";
    QVERIFY(WriteBytes(Path(), text));
    QVERIFY(SetModified(Path(), LongAgo));
    IniFile f(Path());
    {
        const IniCommand start(f);
        QCOMPARE(f.ReadInteger(Latin("*LastSettings"), Latin("EncMode"), -1), 3);
        QCOMPARE(f.ReadSections().size(), 5);
        QCOMPARE(f.ReadString(Latin("*General"), Latin("LastPreset"), QString()), Latin("B"));
    }
    const IniSectionWrites exit{{Latin("*LastSettings"), {{Latin("EncMode"), Latin("3")}}},
                                {Latin("*General"), {{Latin("LastPreset"), Latin("B")}}}};
    f.WriteSections(exit);
    QCOMPARE(ReadBytes(Path()), text);
    QCOMPARE(Modified(Path()), LongAgo);
    // Also without a look before: the whole file is gone through and left alone.
    IniFile(Path()).WriteSections(exit);
    QCOMPARE(ReadBytes(Path()), text);
    QCOMPARE(Modified(Path()), LongAgo);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ferlo389.ini"});
    f.WriteSections({exit[0], {Latin("*General"), {{Latin("LastPreset"), Latin("C")}}}});
    QCOMPARE(ReadBytes(Path()),
             "[*LastSettings]\r\nEncMode=3\r\n" + LeanText + "[*General]\r\nLastPreset=C\r\n");
}

#include "test_inifile.moc"
