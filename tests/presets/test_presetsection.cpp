/*
 * Checks how a single preset section is written to and read from an INI file, down to the exact
 * bytes. Tests either write raw text and read it as a record, or write a record and compare the
 * file's text. Reading goes through the IniFile that wrote the section or through a second one on
 * the same path, which shows what reached the disk. ReadingDefaults is the yardstick for missing
 * keys, and init gives each test an empty directory.
 */
#include "CrashModel.h"
#include "TestSupport.h"
#include "presets/PresetSection.h"
#include "tests/support/DefaultPresetText.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// What a section without keys reads as, spelled out field by field.
TEncoderSettings ReadingDefaults()
{
    // These values differ from DefaultPreset.Settings: a missing Channels key reads as 0, for
    // example, while the default preset stores 3. Filling gaps from the default preset would
    // therefore be noticed.
    TEncoderSettings s{};
    s.EncMode = 0;
    s.Channels = 0;
    s.Quality = 2;
    s.CBRRate = 10;
    s.VBRSettings = {3, 17, false, true, 5};
    s.SampleRate = 7;
    // The inner pairs are the on/off state and the frequency, so a filter that is off by default
    // still has a frequency to show.
    s.FilterSettings = {false, {false, 15500}, {false, 2325}, {false, 30}, {false, 5}};
    s.MaskOptions = {false, false, false};
    s.StreamOptions = {true, false, false, true, false, false};
    return s;
}

} // namespace

class TestPresetSection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void exampleText();
    void onlyEncMode();
    void numberTextInKeys_data();
    void numberTextInKeys();
    void lowBitsAndTruth();
    void roundTrip();
    void extraKeysStay();
    void eraseThenRead();
    void filterKeys();
    void refusedWriteKeepsSection();

private:
    QString Path() const { return dir_->filePath("Ferlo389.ini"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPresetSection::init()
{
    // The assignment also destroys the directory of the previous test, so no file is carried over
    // and no cleanup slot is needed.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPresetSection::exampleText()
{
    IniFile f(Path());
    WritePresetSection(f, DefaultPreset.Settings, DefaultPreset.Name);
    QCOMPARE(ReadBytes(Path()), QByteArray(DefaultPresetText));
    QVERIFY(ReadPresetSection(f, DefaultPreset.Name) == DefaultPreset.Settings);
}

void TestPresetSection::onlyEncMode()
{
    QVERIFY(WriteBytes(Path(), "[P]\r\nEncMode=1\r\n"));
    // Only EncMode is in the file, so the expected record is the defaults with that one field
    // changed.
    TEncoderSettings expected = ReadingDefaults();
    expected.EncMode = ModeABR;
    const TEncoderSettings got = ReadPresetSection(IniFile(Path()), "P");
    QVERIFY(got == expected);
    QVERIFY(got != DefaultPreset.Settings);
    QCOMPARE(got.Channels, uint8_t(0));
    QCOMPARE(got.SampleRate, uint8_t(7));
    QCOMPARE(got.FilterSettings.Lowpass.Enabled, false);
}

void TestPresetSection::numberTextInKeys_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("quality");
    // Accepted spellings of 5: the hexadecimal prefixes "0x", "$" and "X", a plus sign, leading
    // zeros and a leading blank.
    for (const char* v : {"0x5", "$5", "+5", "005", " 5", "X5"})
        QTest::newRow(v) << QByteArray(v) << 5;
    // Text that is not a number as a whole gives the default quality, 2. That includes a trailing
    // blank and 2147483648, which is one more than a signed 32-bit integer can hold.
    for (const char* v : {"5a", "-", "+", "$", "", "-0x5", "5 ", "2147483648"})
        QTest::newRow(*v ? v : "empty") << QByteArray(v) << 2;
    // Hexadecimal text may use all 32 bits, unlike the decimal value above. The field keeps the
    // low eight, which gives 255.
    QTest::newRow("$FFFFFFFF") << QByteArray("$FFFFFFFF") << 255;
}

void TestPresetSection::numberTextInKeys()
{
    QFETCH(QByteArray, value);
    QFETCH(int, quality);
    QVERIFY(WriteBytes(Path(), "[P]\r\nQuality=" + value + "\r\n"));
    QCOMPARE(ReadPresetSection(IniFile(Path()), "P").Quality, uint8_t(quality));
}

void TestPresetSection::lowBitsAndTruth()
{
    QVERIFY(WriteBytes(Path(), "[P]\r\n"
                               "EncMode=257\r\n"
                               "CBRRate=-1\r\n"
                               "FilterSettings.Lowpass.Freq=70000\r\n"
                               "FilterSettings.Highpass.Freq=-5\r\n"
                               "FilterSettings.Highpass.Enabled=2\r\n"
                               "VBRSettings.HardLimit=-1\r\n"
                               "StreamOptions.Original=yes\r\n"
                               "StreamOptions.UseBitRes=0\r\n"));
    IniFile f(Path());
    // The section is looked up as "p" although the file says "[P]": section names ignore case.
    const TEncoderSettings s = ReadPresetSection(f, "p");
    QCOMPARE(s.EncMode, uint8_t(1));
    QCOMPARE(s.CBRRate, uint8_t(255));
    // Numbers too large for a field keep their low bits instead of falling back to the default:
    // 70000 - 65536 = 4464, and for the byte above 257 - 256 = 1.
    QCOMPARE(s.FilterSettings.Lowpass.Freq, uint16_t(4464));
    // Negative numbers wrap the same way: 65536 - 5 = 65531.
    QCOMPARE(s.FilterSettings.Highpass.Freq, uint16_t(65531));
    QCOMPARE(s.FilterSettings.Highpass.Enabled, true);
    QCOMPARE(s.VBRSettings.HardLimit, true);
    QCOMPARE(s.StreamOptions.Original, true); // not number text: the default
    QCOMPARE(s.StreamOptions.UseBitRes, false);

    // Written back unsigned, booleans as 1, values in place.
    WritePresetSection(f, s, "P");
    const QByteArray text = ReadBytes(Path());
    // The eight keys already present keep their order and get their new values in place. The
    // missing ones follow after them, starting with Channels.
    QVERIFY(text.startsWith("[P]\r\n"
                            "EncMode=1\r\n"
                            "CBRRate=255\r\n"
                            "FilterSettings.Lowpass.Freq=4464\r\n"
                            "FilterSettings.Highpass.Freq=65531\r\n"
                            "FilterSettings.Highpass.Enabled=1\r\n"
                            "VBRSettings.HardLimit=1\r\n"
                            "StreamOptions.Original=1\r\n"
                            "StreamOptions.UseBitRes=0\r\n"
                            "Channels="));
    // One header line and 28 keys, eight of them rewritten and 20 appended.
    QCOMPARE(text.count("\r\n"), 29);
}

void TestPresetSection::roundTrip()
{
    IniFile f(Path());
    for (int k = 0; k < 60; ++k) {
        const TEncoderSettings s = CrashModel::Settings(k);
        // Seven names for 60 records: the rounds 0 to 6 create the sections, and the later ones
        // overwrite them with other settings.
        const QString name = QStringLiteral("R%1").arg(k % 7); // new and rewritten sections
        WritePresetSection(f, s, name);
        QVERIFY2(ReadPresetSection(f, name) == s, qPrintable(name));
        QVERIFY(ReadPresetSection(IniFile(Path()), name) == s);
    }
    QCOMPARE(f.ReadSections().size(), 7);
    // Each section takes 29 lines, and six blank lines separate the seven sections, 209 in all. A
    // rewrite that duplicated keys or added separators would raise the count.
    QCOMPARE(ReadBytes(Path()).count("\r\n"), 7 * 29 + 6);
}

void TestPresetSection::extraKeysStay()
{
    QVERIFY(WriteBytes(Path(), "[P]\r\n"
                               "Comment=mine\r\n"
                               "quality=9\r\n"
                               "not a key\r\n"
                               "EncMode=4\r\n"
                               "\r\n"
                               "[Q]\r\n"
                               "EncMode=2\r\n"));
    IniFile f(Path());
    WritePresetSection(f, DefaultPreset.Settings, "P");
    const QByteArray text = ReadBytes(Path());
    // The key "quality" is matched regardless of case and keeps its spelling. The unknown key and
    // the line without "=" stay where they were.
    QVERIFY(text.startsWith("[P]\r\nComment=mine\r\nquality=2\r\nnot a key\r\nEncMode=0\r\n"
                            "Channels=3\r\n"));
    // New keys go in before the blank line that ends the section, so the gap before [Q] survives.
    QVERIFY(text.endsWith("StreamOptions.StrictISO=0\r\n\r\n[Q]\r\nEncMode=2\r\n"));
    QCOMPARE(f.ReadString("P", "Comment", QString()), QStringLiteral("mine"));
    QVERIFY(ReadPresetSection(f, "P") == DefaultPreset.Settings);
    QCOMPARE(ReadPresetSection(f, "Q").EncMode, uint8_t(2));
}

void TestPresetSection::eraseThenRead()
{
    IniFile f(Path());
    WritePresetSection(f, DefaultPreset.Settings, "A");
    WritePresetSection(f, CrashModel::Settings(1), "B");
    f.EraseSection("a");
    QVERIFY(!f.SectionExists("A"));
    QVERIFY(ReadPresetSection(f, "A") == ReadingDefaults());
    QVERIFY(ReadPresetSection(f, "B") == CrashModel::Settings(1));
    QCOMPARE(f.ReadSections(), QStringList{"B"});
    // The separator went with the erased section: the file now begins directly with the next
    // header.
    QVERIFY(ReadBytes(Path()).startsWith("[B]\r\nEncMode="));
}

void TestPresetSection::filterKeys()
{
    IniFile f(Path());
    WriteFilterKeys(f, "F", "LowpassWidth", {true, 65535});
    QCOMPARE(ReadBytes(Path()), "[F]\r\nFilterSettings.LowpassWidth.Enabled=1\r\nFilterSettings."
                                "LowpassWidth.Freq=65535\r\n");
    // The fallback 2325 is not used, because the key is present.
    const TFilterValue v = ReadFilterKeys(f, "F", "LowpassWidth", 2325);
    QCOMPARE(v.Enabled, true);
    QCOMPARE(v.Freq, uint16_t(65535));
    // Without keys the filter reads as off, with the frequency passed by the caller.
    const TFilterValue d = ReadFilterKeys(f, "F", "Highpass", 30);
    QCOMPARE(d.Enabled, false);
    QCOMPARE(d.Freq, uint16_t(30));
}

void TestPresetSection::refusedWriteKeepsSection()
{
    // The 28 keys go in one update: a refusal leaves no half-written preset.
    IniFile f(Path());
    WritePresetSection(f, DefaultPreset.Settings, DefaultPreset.Name);
    QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner));
    QVERIFY_THROWS_EXCEPTION(IniWriteError,
                             WritePresetSection(f, CrashModel::Settings(3), DefaultPreset.Name));
    // The first attempt would overwrite an existing section and this one would add a new section;
    // both paths must refuse and leave the file alone.
    QVERIFY_THROWS_EXCEPTION(IniWriteError,
                             WritePresetSection(f, CrashModel::Settings(3), "Another"));
    QCOMPARE(ReadBytes(Path()), QByteArray(DefaultPresetText));
    QVERIFY(ReadPresetSection(f, DefaultPreset.Name) == DefaultPreset.Settings);
    QVERIFY(!f.SectionExists("Another"));
}

int RunPresetSectionTests(int argc, char** argv)
{
    TestPresetSection t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_presetsection.moc"
