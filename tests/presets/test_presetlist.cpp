// The preset list: loading, the three changes and their write failures, and
// the rules for new names.
#include "CrashModel.h"
#include "TestSupport.h"
#include "presets/IniFile.h"
#include "presets/PresetList.h"
#include "presets/PresetSection.h"
#include "tests/support/DefaultPresetText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QStringList Names()
{
    QStringList n;
    for (const TPreset& p : Presets)
        n << p.Name;
    return n;
}

// Preset sections of the file, in file order.
QStringList FileNames(const IniFile& f)
{
    QStringList n;
    for (const QString& s : f.ReadSections())
        if (!s.startsWith(u'*') && f.SectionExists(s))
            n << s;
    return n;
}

QByteArray Section(const char* name, int encMode)
{
    return QByteArray("[") + name + "]\r\nEncMode=" + QByteArray::number(encMode) + "\r\n";
}

} // namespace

class TestPresetList : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<IniFile> file_;

    QString Path() const { return dir_->filePath(QStringLiteral("Ferlo389.ini")); }
    IniFile& File() { return *file_; }
    void Write(const QByteArray& bytes)
    {
        QVERIFY(WriteBytes(Path(), bytes));
        file_ = std::make_unique<IniFile>(Path());
    }
    void ReadOnly() { QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup)); }
    // Windows refuses to remove a read-only file.
    void Writable() { QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner); }

    // The list and the file hold the same presets in the same order.
    void Agree()
    {
        IniFile fresh(Path());
        QCOMPARE(Names(), FileNames(fresh));
        for (const TPreset& p : Presets)
            QVERIFY2(ReadPresetSection(fresh, p.Name) == p.Settings, qPrintable(p.Name));
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        file_ = std::make_unique<IniFile>(Path());
        InitPresetList();
    }
    void cleanup()
    {
        Writable();
        file_.reset();
        dir_.reset();
    }

    void reservedSectionsAreSkipped()
    {
        // "[]" too: no preset has an empty name.
        Write(Section("A", 1) + Section("*LastSettings", 2) + Section("", 4) + Section("B", 3) +
              "[*General]\r\nLastPreset=B\r\n");
        const QByteArray before = ReadBytes(Path());
        LoadPresets(File());
        QCOMPARE(Names(), QStringList({"A", "B"}));
        QCOMPARE(int(Presets[0].Settings.EncMode), 1);
        QCOMPARE(int(Presets[1].Settings.EncMode), 3);
        QCOMPARE(ReadBytes(Path()), before); // nothing written
    }

    void loadReadsAsLookupsDo_data()
    {
        // The load reads a section straight from its lines while they are the
        // keys in their order; any other shape must read as lookups do.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("after"); // what follows the section
        QTest::addColumn<int>("encMode");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("quality");
        const QByteArray full = QByteArray(DefaultPresetText).mid(23); // without the header
        const QByteArray next = "\r\n[Q]\r\nEncMode=3\r\n";
        const auto with = [&](const char* from, const char* to) {
            return QByteArray(full).replace(from, to);
        };
        QTest::newRow("in order") << full << next << 0 << 3 << 2;
        QTest::newRow("a key twice") << "EncMode=4\r\n" + full << next << 4 << 3 << 2;
        QTest::newRow("a key again at the end") << full + "Channels=1\r\n" << next << 0 << 3 << 2;
        QTest::newRow("out of order")
            << with("EncMode=0\r\nChannels=3", "Channels=1\r\nEncMode=1") << next << 1 << 1 << 2;
        QTest::newRow("other spelling") << with("Channels=3", "CHANNELS=1") << next << 0 << 1 << 2;
        QTest::newRow("comment and odd lines")
            << with("EncMode=0\r\n", "EncMode=0\r\n;Channels=1\r\n[x\r\n \r\n") << next << 0 << 3
            << 2;
        QTest::newRow("another key in its place")
            << with("EncMode=0", "Quality=5") << next << 0 << 3 << 5;
        QTest::newRow("a key missing") << with("Channels=3\r\n", "") << next << 0 << 0 << 2;
        QTest::newRow("number forms") << with("EncMode=0\r\nChannels=3\r\nQuality=2",
                                              "EncMode= 1\r\nChannels=0x2\r\nQuality=4294967297")
                                      << next << 1 << 2 << 2;
        QTest::newRow("empty and long values")
            << with("EncMode=0\r\nChannels=3\r\nQuality=2",
                    "EncMode=\r\nChannels=0000000004\r\nQuality=7 ")
            << next << 0 << 4 << 2;
        QTest::newRow("LF and CR ends")
            << with("\r\n", "\n").replace("FilterSettings.Highpass.Freq=30\n", "F=1\r") << next << 0
            << 3 << 2;
        QTest::newRow("last line without its end")
            << full.chopped(2) << QByteArray() << 0 << 3 << 2;
        QTest::newRow("last line a key") << full + "Quality=9" << QByteArray() << 0 << 3 << 2;
    }
    void loadReadsAsLookupsDo()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, after);
        QFETCH(int, encMode);
        QFETCH(int, channels);
        QFETCH(int, quality);
        for (const QByteArray& mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
            Write(mark + "[P]\r\n" + body + after);
            LoadPresets(File());
            QCOMPARE(Names().value(0), QStringLiteral("P"));
            const TEncoderSettings& got = Presets[0].Settings;
            QCOMPARE(int(got.EncMode), encMode);
            QCOMPARE(int(got.Channels), channels);
            QCOMPARE(int(got.Quality), quality);
            // Looked up key by key, on a file object of its own.
            QVERIFY(got == ReadPresetSection(IniFile(Path()), QStringLiteral("P")));
        }
    }

    void withoutPresetsTheDefaultIsSeeded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("reserved only")
            << Section("*LastSettings", 2) + "\r\n[*General]\r\nAddID3Tags=1\r\n";
        QTest::newRow("a section without keys") << QByteArray("[Empty]\r\n");
    }
    void withoutPresetsTheDefaultIsSeeded()
    {
        QFETCH(QByteArray, content);
        if (!content.isNull())
            Write(content);
        LoadPresets(File());
        if (QByteArray(QTest::currentDataTag()) == "a section without keys") {
            // A header is a section, keys or not: it stays a preset.
            QCOMPARE(Names(), QStringList({"Empty"}));
            return;
        }
        QCOMPARE(Names(), QStringList({DefaultPreset.Name}));
        QVERIFY(Presets[0].Settings == DefaultPreset.Settings);
        const QByteArray bytes = ReadBytes(Path());
        QVERIFY(bytes.startsWith(content));
        QVERIFY(bytes.endsWith(DefaultPresetText)); // at the end, key for key
        Agree();
    }

    void addReplaceDelete()
    {
        LoadPresets(File());
        for (int k = 1; k <= 3; ++k)
            AddPreset(File(), CrashModel::Settings(k), CrashModel::Name(k));
        QCOMPARE(Presets.size(), 4);
        QCOMPARE(Presets.last().Name, CrashModel::Name(3));
        Agree();

        ReplacePreset(File(), CrashModel::Settings(9), 2);
        QCOMPARE(Presets[2].Name, CrashModel::Name(2));
        QVERIFY(Presets[2].Settings == CrashModel::Settings(9));
        Agree();

        DeletePreset(File(), 0); // the first of four: the rest keep their order
        QCOMPARE(Names(),
                 QStringList({CrashModel::Name(1), CrashModel::Name(2), CrashModel::Name(3)}));
        Agree();
        DeletePreset(File(), 2); // the last
        QCOMPARE(Names(), QStringList({CrashModel::Name(1), CrashModel::Name(2)}));
        Agree();
        DeletePreset(File(), 0);
        DeletePreset(File(), 0);
        QVERIFY(Presets.isEmpty());
        Agree();
        AddPreset(File(), CrashModel::Settings(4), QStringLiteral("Neu"));
        QCOMPARE(Names(), QStringList({"Neu"}));
        Agree();

        // The next start brings the default back once the file holds no preset.
        DeletePreset(File(), 0);
        LoadPresets(File());
        QCOMPARE(Names(), QStringList({DefaultPreset.Name}));
    }

    void reservedNameStaysForTheRun()
    {
        LoadPresets(File());
        AddPreset(File(), CrashModel::Settings(1), QStringLiteral("*Stern"));
        QCOMPARE(Names(), QStringList({DefaultPreset.Name, "*Stern"}));
        QVERIFY(File().SectionExists(QStringLiteral("*Stern")));
        LoadPresets(File());
        QCOMPARE(Names(), QStringList({DefaultPreset.Name}));
    }

    void longNames()
    {
        LoadPresets(File());
        const QString exact(PresetNameCapacity, u'x');
        AddPreset(File(), CrashModel::Settings(1), exact);
        QCOMPARE(Presets.last().Name, exact);
        const QString longer = QString(PresetNameCapacity, u'y') + QStringLiteral("zzz");
        AddPreset(File(), CrashModel::Settings(2), longer);
        QCOMPARE(Presets.last().Name, longer.left(PresetNameCapacity));
        QVERIFY(!File().SectionExists(longer)); // list entry and section: one name
        Agree();
        ReplacePreset(File(), CrashModel::Settings(3), 2);
        DeletePreset(File(), 1);
        Agree();
    }

    // A longer section written by hand stays whole: a cut name would miss it.
    void longNameFromTheFile()
    {
        const QByteArray name(200, 'h');
        Write(Section(name.constData(), 4));
        LoadPresets(File());
        QCOMPARE(Names(), QStringList({QString::fromLatin1(name)}));
        ReplacePreset(File(), CrashModel::Settings(5), 0);
        Agree();
        DeletePreset(File(), 0);
        QVERIFY(FileNames(IniFile(Path())).isEmpty());
    }

    void lookups()
    {
        Write(Section("Rock", 1) + Section("Rockabilly", 2) + Section("\xc4ther", 3));
        LoadPresets(File());
        QCOMPARE(FindPreset(QStringLiteral("ROCK")), 0);
        QCOMPARE(FindPreset(QStringLiteral("rockabilly")), 1);
        QCOMPARE(FindPreset(QStringLiteral("äTHER")), 2);
        QCOMPARE(FindPreset(QStringLiteral("Roc")), -1);
        QCOMPARE(FindPreset(QStringLiteral("Rock ")), -1);
        QCOMPARE(FindPresetByPrefix(QStringLiteral("rOcKa")), 1);
        QCOMPARE(FindPresetByPrefix(QStringLiteral("r")), 0);
        QCOMPARE(FindPresetByPrefix(QStringLiteral("ä")), 2);
        QCOMPARE(FindPresetByPrefix(QStringLiteral("Pop")), -1);
    }

    void newNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "Rock 128"
                               << "Rock 128" << false;
        QTest::newRow("umlauts and signs") << "Übel & laut: 50% [neu"
                                           << "Übel & laut: 50% [neu" << false;
        QTest::newRow("blanks at the ends") << "  Pop\t "
                                            << "Pop" << false;
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("blanks only") << "   "
                                     << "" << true;
        QTest::newRow("star") << "*General"
                              << "*General" << true;
        QTest::newRow("star after blanks") << " *x"
                                           << "*x" << true;
        QTest::newRow("bracket") << "a]b"
                                 << "a]b" << true;
        QTest::newRow("line feed") << "a\nb"
                                   << "a\nb" << true;
        QTest::newRow("carriage return") << "a\rb"
                                         << "a\rb" << true;
        QTest::newRow("outside Windows-1252") << "Chor \u0141\u00f3d\u017a"
                                              << "Chor \u0141\u00f3d\u017a" << true;
        QTest::newRow("emoji") << "Party \U0001F389"
                               << "Party \U0001F389" << true;
        QTest::newRow("euro sign is Windows-1252") << "Euro \u20ac"
                                                   << "Euro \u20ac" << false;
        QTest::newRow("200 characters")
            << QString(200, u'n') << QString(PresetNameCapacity, u'n') << false;
        QTest::newRow("cut before a blank")
            << QString(126, u'n') + QStringLiteral(" tail") << QString(126, u'n') << false;
    }
    void newNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        QCOMPARE(PresetNameForStoring(typed), stored);
        QCOMPARE(PresetNameProblem(stored).isEmpty(), !refused);
        if (!refused) {
            // What is allowed is what the file gives back.
            LoadPresets(File());
            AddPreset(File(), CrashModel::Settings(1), stored);
            Agree();
        }
    }

    // A refused write changes neither list nor file.
    void refusedWrites()
    {
        Write(Section("A", 1) + Section("B", 2) + Section("C", 3));
        LoadPresets(File());
        const QList<TPreset> before = Presets;
        const QByteArray bytes = ReadBytes(Path());
        ReadOnly();
        QVERIFY_THROWS_EXCEPTION(IniWriteError,
                                 AddPreset(File(), CrashModel::Settings(1), QStringLiteral("D")));
        QVERIFY_THROWS_EXCEPTION(IniWriteError, ReplacePreset(File(), CrashModel::Settings(4), 1));
        QVERIFY_THROWS_EXCEPTION(IniWriteError, DeletePreset(File(), 0));
        QCOMPARE(Names(), QStringList({"A", "B", "C"}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(Presets[i].Settings == before[i].Settings);
        QCOMPARE(ReadBytes(Path()), bytes);

        // A file that cannot be read any more: the erase is refused as well,
        // rather than reported done with the section still in the file.
        Writable();
        QVERIFY(QFile::remove(Path()));
        QVERIFY(QDir().mkdir(Path()));
        QVERIFY_THROWS_EXCEPTION(IniWriteError, DeletePreset(File(), 0));
        QCOMPARE(Names(), QStringList({"A", "B", "C"}));
        QVERIFY(QDir().rmdir(Path()));

        // No preset at all and a file that cannot take the default: the
        // default is listed all the same, as after a start that wrote it.
        Write(QByteArray("[*General]\r\nLastPreset=A\r\n"));
        ReadOnly();
        QVERIFY_THROWS_EXCEPTION(IniWriteError, LoadPresets(File()));
        QCOMPARE(Names(), QStringList({DefaultPreset.Name}));
        QVERIFY(Presets[0].Settings == DefaultPreset.Settings);
    }

    // Each change is on disk when it returns: a process killed right after it
    // has left the change in the file.
    void changesSurviveAKill()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs fork");
#else
        Write(Section("A", 1) + Section("B", 2) + Section("C", 3));
        const auto inChild = [this](auto change) {
            const pid_t pid = fork();
            if (pid == 0) {
                IniFile f(Path());
                LoadPresets(f);
                change(f);
                ::kill(::getpid(), SIGKILL);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        };
        QVERIFY(inChild([](IniFile& f) { AddPreset(f, CrashModel::Settings(7), "D"); }));
        QVERIFY(inChild([](IniFile& f) { ReplacePreset(f, CrashModel::Settings(8), 1); }));
        QVERIFY(inChild([](IniFile& f) { DeletePreset(f, 0); }));
        IniFile f(Path());
        LoadPresets(f);
        QCOMPARE(Names(), QStringList({"B", "C", "D"}));
        QVERIFY(Presets[0].Settings == CrashModel::Settings(8));
        QVERIFY(Presets[2].Settings == CrashModel::Settings(7));
#endif
    }
};

int RunPresetListTests(int argc, char** argv)
{
    TestPresetList t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_presetlist.moc"
