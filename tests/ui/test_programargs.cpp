// The command line read into names and options, and the lines reported for
// names that give no job.
#include "ui/ProgramArgs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestProgramArgs : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void options_data();
    void options();
    void parallel_data();
    void parallel();
    void folderOptions_data();
    void folderOptions();
    void programFolder();
    void earlyArgs();
    void skipLines();
};

namespace {

#ifdef Q_OS_WIN
// A name without a drive is not absolute there: "/m" lies on the current folder's drive.
const QString Drive = QStringLiteral("C:");
#else
const QString Drive;
#endif
const QString Cwd = Drive + QStringLiteral("/cwd");

// What the parser gives for a path written with "/": the system's own separators.
QStringList Native(const QStringList& paths)
{
    QStringList native;
    for (const QString& path : paths)
        native << (path.startsWith(u'/') ? QDir::toNativeSeparators(Drive + path) : path);
    return native;
}

// A file URL of an absolute path, with the drive where the system needs one.
QString FileUrl(const char* scheme, const char* path)
{
    return QLatin1String(scheme) + (Drive.isEmpty() ? QString() : u'/' + Drive) +
           QLatin1String(path);
}

} // namespace

void TestProgramArgs::files_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    const QString umlaut = QStringLiteral("/m/Lied ä.wav");
    QTest::newRow("relative, in order")
        << QStringList{"b.flac", "Lied ä.wav", "sub/../c.wav", "./d.aiff"}
        << QStringList{"/cwd/b.flac", "/cwd/Lied ä.wav", "/cwd/c.wav", "/cwd/d.aiff"}
        << QStringList{"/cwd/b.flac", "/cwd/Lied ä.wav", "/cwd/c.wav", "/cwd/d.aiff"};
    QTest::newRow("absolute") << QStringList{"/m/a.wav"} << QStringList{"/m/a.wav"}
                              << QStringList{"/m/a.wav"};
    QTest::newRow("file URLs") << QStringList{FileUrl("file://", "/m/Lied%20%C3%A4.wav"),
                                              FileUrl("FILE://", "/m/x.au")}
                               << QStringList{umlaut, "/m/x.au"} << QStringList{umlaut, "/m/x.au"};
    QTest::newRow("other URL kept as a name")
        << QStringList{"a.wav", "https://example.org/b.wav", "c.wav"}
        << QStringList{"/cwd/a.wav", "/cwd/c.wav"}
        << QStringList{"/cwd/a.wav", "https://example.org/b.wav", "/cwd/c.wav"};
    QTest::newRow("colon in a name")
        << QStringList{"Track:1.wav"} << QStringList{"/cwd/Track:1.wav"}
        << QStringList{"/cwd/Track:1.wav"};
    QTest::newRow("after --, dashes are names")
        << QStringList{"--", "--help", "-x.wav"} << QStringList{"/cwd/--help", "/cwd/-x.wav"}
        << QStringList{"/cwd/--help", "/cwd/-x.wav"};
    QTest::newRow("a dash alone is a name")
        << QStringList{"-"} << QStringList{"/cwd/-"} << QStringList{"/cwd/-"};
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
}

void TestProgramArgs::files()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    const TProgramArgs parsed = ParseProgramArgs(args, Cwd);
    QCOMPARE(int(parsed.Action), int(TProgramArgs::Run));
    QCOMPARE(parsed.Files, Native(files));
    QCOMPARE(parsed.Names, Native(names));
}

void TestProgramArgs::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("error");
    QTest::newRow("help") << QStringList{"--help"} << int(TProgramArgs::Help) << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(TProgramArgs::Version) << QString();
    QTest::newRow("unknown long") << QStringList{"a.wav", "--laut"} << int(TProgramArgs::Fail)
                                  << QStringLiteral("ferlo: unbekannte Option „--laut“");
    QTest::newRow("unknown short") << QStringList{"-h"} << int(TProgramArgs::Fail)
                                   << QStringLiteral("ferlo: unbekannte Option „-h“");
    QTest::newRow("help spelt otherwise") << QStringList{"--Help"} << int(TProgramArgs::Fail)
                                          << QStringLiteral("ferlo: unbekannte Option „--Help“");
#ifndef Q_OS_WIN
    QTest::newRow("program folder: Windows only")
        << QStringList{"--program-folder", "a.wav"} << int(TProgramArgs::Fail)
        << QStringLiteral("ferlo: unbekannte Option „--program-folder“");
#endif
}

// Windows: the shell's start names the program's folder; the files stay
// where the start's own folder put them.
void TestProgramArgs::programFolder()
{
    const TProgramArgs plain = ParseProgramArgs({"a.wav"}, Cwd);
    QVERIFY(!plain.InProgramFolder);
#ifdef Q_OS_WIN
    const TProgramArgs parsed =
        ParseProgramArgs({"--program-folder", "a.wav", "/m/b.wav", "--", "--program-folder"}, Cwd);
    QCOMPARE(int(parsed.Action), int(TProgramArgs::Run));
    QVERIFY(parsed.InProgramFolder);
    QCOMPARE(parsed.Files, Native({"/cwd/a.wav", "/m/b.wav", "/cwd/--program-folder"}));
    QVERIFY(HelpText().contains(QLatin1String("--program-folder")));
#else
    QVERIFY(!HelpText().contains(QLatin1String("--program-folder")));
#endif
}

void TestProgramArgs::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, error);
    const TProgramArgs parsed = ParseProgramArgs(args, Cwd);
    QCOMPARE(int(parsed.Action), action);
    QCOMPARE(parsed.Error, error);
    QVERIFY(HelpText().startsWith(UsageLine()));
    QVERIFY(VersionText().startsWith(QLatin1String("Ferlo ")));
}

void TestProgramArgs::parallel_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("runs"); // -1: none given, -2: an error
    QTest::addColumn<QStringList>("files");
    const QString a = Native({"/cwd/a.wav"}).first();
    QTest::newRow("none") << QStringList{"a.wav"} << -1 << QStringList{a};
    QTest::newRow("--parallel 4") << QStringList{"--parallel", "4", "a.wav"} << 4 << QStringList{a};
    QTest::newRow("after the files") << QStringList{"a.wav", "-j", "0"} << 0 << QStringList{a};
    QTest::newRow("--parallel=8") << QStringList{"--parallel=8"} << 8 << QStringList{};
    QTest::newRow("-j2") << QStringList{"-j2", "a.wav"} << 2 << QStringList{a};
    QTest::newRow("the last one holds")
        << QStringList{"-j", "2", "--parallel", "3"} << 3 << QStringList{};
    QTest::newRow("after --, a name")
        << QStringList{"--", "-j", "4"} << -1 << Native({"/cwd/-j", "/cwd/4"});
    QTest::newRow("no number") << QStringList{"--parallel", "a.wav"} << -2 << QStringList{};
    QTest::newRow("missing") << QStringList{"-j"} << -2 << QStringList{};
    QTest::newRow("negative") << QStringList{"--parallel=-1"} << -2 << QStringList{};
    QTest::newRow("plus") << QStringList{"-j", "+2"} << -2 << QStringList{};
}

void TestProgramArgs::parallel()
{
    QFETCH(QStringList, args);
    QFETCH(int, runs);
    QFETCH(QStringList, files);
    const TProgramArgs parsed = ParseProgramArgs(args, Cwd);
    if (runs == -2) {
        QCOMPARE(int(parsed.Action), int(TProgramArgs::Fail));
        QVERIFY2(parsed.Error.contains(QLatin1String("braucht eine Zahl")),
                 qPrintable(parsed.Error));
        return;
    }
    QCOMPARE(int(parsed.Action), int(TProgramArgs::Run));
    QCOMPARE(parsed.ParallelRuns, runs);
    QCOMPARE(parsed.Files, files);
    QVERIFY(HelpText().contains(QLatin1String("--parallel N, -j N")));
    QVERIFY(HelpText().contains(QStringLiteral("„Gleichzeitig codieren“")));
}

// -r/--recursive and -o/--output-dir DIR, for this start.
void TestProgramArgs::folderOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QString>("outputDir"); // "?": not given, "!": an error
    QTest::addColumn<QStringList>("files");
    const QString a = Native({"/cwd/a.wav"}).first();
    const QString out = Native({"/srv/MP3"}).first();
    QTest::newRow("none") << QStringList{"a.wav"} << false << "?" << QStringList{a};
    QTest::newRow("-r") << QStringList{"-r", "a.wav"} << true << "?" << QStringList{a};
    QTest::newRow("--recursive after the files")
        << QStringList{"a.wav", "--recursive"} << true << "?" << QStringList{a};
    QTest::newRow("-o DIR") << QStringList{"-o", "/srv/MP3", "a.wav"} << false << out
                            << QStringList{a};
    QTest::newRow("-oDIR") << QStringList{"-o/srv/MP3"} << false << out << QStringList{};
    QTest::newRow("--output-dir=DIR, relative") << QStringList{"--output-dir=MP3/"} << false
                                                << Native({"/cwd/MP3"}).first() << QStringList{};
    QTest::newRow("--output-dir DIR with -r")
        << QStringList{"-r", "--output-dir", "/srv/MP3", "a.wav"} << true << out << QStringList{a};
    QTest::newRow("empty: beside the source")
        << QStringList{"-o", "", "a.wav"} << false << "" << QStringList{a};
    QTest::newRow("after --, names") << QStringList{"--", "-r", "-o", "x"} << false << "?"
                                     << Native({"/cwd/-r", "/cwd/-o", "/cwd/x"});
    QTest::newRow("-o without a folder")
        << QStringList{"a.wav", "-o"} << false << "!" << QStringList{};
    QTest::newRow("--recursive spelt otherwise")
        << QStringList{"--Recursive"} << false << "!" << QStringList{};
}

void TestProgramArgs::folderOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, recursive);
    QFETCH(QString, outputDir);
    QFETCH(QStringList, files);
    const TProgramArgs parsed = ParseProgramArgs(args, Cwd);
    if (outputDir == QLatin1String("!")) {
        QCOMPARE(int(parsed.Action), int(TProgramArgs::Fail));
        QVERIFY(!parsed.Error.isEmpty());
        return;
    }
    QCOMPARE(int(parsed.Action), int(TProgramArgs::Run));
    QCOMPARE(parsed.Recursive, recursive);
    QCOMPARE(parsed.OutputDirGiven, outputDir != QLatin1String("?"));
    QCOMPARE(parsed.OutputDir, parsed.OutputDirGiven ? outputDir : QString());
    QCOMPARE(parsed.Files, files);
    for (const char* text :
         {"-r, --recursive", "-o ORDNER, --output-dir ORDNER",
          "„Ordner mit Unterordnern aufnehmen“", "„Ausgabeordner …“", " (2).mp3"})
        QVERIFY2(HelpText().contains(QString::fromUtf8(text)), text);
}

void TestProgramArgs::earlyArgs()
{
    // Read before Qt has taken its own options: they are no error, and
    // their values no file names.
    const auto early = [](std::initializer_list<const char*> args) {
        std::vector<const char*> argv{"ferlo"};
        argv.insert(argv.end(), args);
        return EarlyProgramArgs(int(argv.size()), argv.data());
    };
    QCOMPARE(int(early({}).Action), int(TProgramArgs::Run));
    QCOMPARE(int(early({"a.wav", "--help"}).Action), int(TProgramArgs::Help));
    QCOMPARE(int(early({"-platform", "offscreen", "--version"}).Action),
             int(TProgramArgs::Version));
    QCOMPARE(int(early({"--", "--help"}).Action), int(TProgramArgs::Run));
    const TProgramArgs wrong = early({"--style", "Fusion", "-reverse", "a.wav", "--laut"});
    QCOMPARE(int(wrong.Action), int(TProgramArgs::Fail));
    QCOMPARE(wrong.Error, QStringLiteral("ferlo: unbekannte Option „--laut“"));
    QCOMPARE(int(early({"a.wav", "-style"}).Action),
             int(TProgramArgs::Fail)); // Qt's only with a value
    QCOMPARE(
        WithoutQtOptions(
            5, std::vector<const char*>{"ferlo", "-platform", "xcb", "--reverse", "a.wav"}.data()),
        QStringList{"a.wav"});
}

void TestProgramArgs::skipLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir d(dir.path());
    for (const char* name : {"a.wav", "Notiz.txt", "b.FLAC"}) {
        QFile f(d.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(d.mkdir(QStringLiteral("Ordner.wav")));
    const auto NativeIn = [](const QDir& in, const char* name) {
        return QDir::toNativeSeparators(in.filePath(QLatin1String(name)));
    };
    const TProgramArgs parsed = ParseProgramArgs(
        {"a.wav", "fehlt.wav", "https://example.org/x.wav", "Ordner.wav", "Notiz.txt", "b.FLAC"},
        dir.path());
    QCOMPARE(SkipLines(parsed),
             (QStringList{"ferlo: " + NativeIn(d, "fehlt.wav") + ": Datei nicht gefunden",
                          QStringLiteral("ferlo: https://example.org/x.wav: keine lokale Datei"),
                          "ferlo: " + NativeIn(d, "Ordner.wav") + ": ist ein Ordner",
                          "ferlo: " + NativeIn(d, "Notiz.txt") + ": kein bekanntes Format"}));
    // With folders taken in, the folder is no skip: its files are jobs.
    QCOMPARE(SkipLines(parsed, true).size(), 3);
    QVERIFY(!SkipLines(parsed, true).join(u'|').contains(QLatin1String("ist ein Ordner")));
}

QTEST_GUILESS_MAIN(TestProgramArgs)
#include "test_programargs.moc"
