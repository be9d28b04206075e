#include "encoder/CommandLine.h"
#include "tests/support/ExampleSettings.h"

#include <QLocale>
#include <QtTest>
#include <clocale>
#include <functional>

// Splits a command line the way the Windows C runtime does, so the argument
// text can be checked against the argv list it must stand for.
static QStringList SplitLikeWindowsRuntime(const QString& line)
{
    QStringList args;
    QString current;
    bool inQuotes = false, haveArg = false;
    for (int i = 0; i < line.size();) {
        const QChar c = line.at(i);
        if (c == u'\\') {
            int n = 0;
            while (i < line.size() && line.at(i) == u'\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line.at(i) == u'"') {
                current += QString(n / 2, u'\\');
                if (n % 2) {
                    current += u'"';
                    ++i;
                }
            } else {
                current += QString(n, u'\\');
            }
            haveArg = true;
            continue;
        }
        if (c == u'"') {
            inQuotes = !inQuotes;
            haveArg = true;
        } else if (c == u' ' && !inQuotes) {
            if (haveArg)
                args << current;
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
        ++i;
    }
    if (haveArg)
        args << current;
    return args;
}

static TJob WaveJob(const QString& in, const QString& out)
{
    TJob job;
    job.InFile = in;
    job.OutFile = out;
    job.Format = FormatWave;
    job.DoIt = true;
    return job;
}

static TJob Example2Job()
{
    TJob job =
        WaveJob(QStringLiteral("C:\\Musik\\Alt.mp3"), QStringLiteral("C:\\Musik\\Alt.recoded.mp3"));
    job.Format = FormatMP3;
    job.AddTag = true;
    job.Title = QStringLiteral("Lied");
    job.Artist = QStringLiteral("Band");
    job.Year = QStringLiteral("2001");
    job.Genre = 17;
    job.Track = 3;
    return job;
}

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void defaultPresetExample();
    void vbrWithTagExample();
    void segments_data();
    void segments();
    void outOfRangeCodes();
    void freqToKHz_data();
    void freqToKHz();
    void tagTextsStayInTheirArguments_data();
    void tagTextsStayInTheirArguments();
    void usesCurrentSettings();
};

void TestCommandLine::defaultPresetExample()
{
    const TJob job =
        WaveJob(QStringLiteral("C:\\Musik\\Lied.wav"), QStringLiteral("C:\\Musik\\Lied.mp3"));
    const TCommandArgs args = BuildCommandArgs(DefaultPreset.Settings, job);
    QCOMPARE(RenderArgumentText(args),
             QStringLiteral(" -q 2 -b 112 -mj --lowpass 15.5 \"C:\\Musik\\Lied.wav\" "
                            "\"C:\\Musik\\Lied.mp3\""));
    QCOMPARE(ArgumentList(args), QStringList({"-q", "2", "-b", "112", "-mj", "--lowpass", "15.5",
                                              "C:\\Musik\\Lied.wav", "C:\\Musik\\Lied.mp3"}));
}

void TestCommandLine::vbrWithTagExample()
{
    const TCommandArgs args = BuildCommandArgs(VbrExampleSettings(), Example2Job());
    QCOMPARE(RenderArgumentText(args),
             QStringLiteral(" -q 2 --vbr-new -b 32 -B 192 -V 4 -F -t --resample 44.1 -p "
                            "--id3v1-only --tt \"Lied\" --ta \"Band\" --ty \"2001\" --tg 17 "
                            "--tn 3 --mp3input \"C:\\Musik\\Alt.mp3\" "
                            "\"C:\\Musik\\Alt.recoded.mp3\""));
    QCOMPARE(ArgumentList(args), QStringList({"-q",
                                              "2",
                                              "--vbr-new",
                                              "-b",
                                              "32",
                                              "-B",
                                              "192",
                                              "-V",
                                              "4",
                                              "-F",
                                              "-t",
                                              "--resample",
                                              "44.1",
                                              "-p",
                                              "--id3v1-only",
                                              "--tt",
                                              "Lied",
                                              "--ta",
                                              "Band",
                                              "--ty",
                                              "2001",
                                              "--tg",
                                              "17",
                                              "--tn",
                                              "3",
                                              "--mp3input",
                                              "C:\\Musik\\Alt.mp3",
                                              "C:\\Musik\\Alt.recoded.mp3"}));
}

using Change = std::function<void(TEncoderSettings&, TJob&)>;
Q_DECLARE_METATYPE(Change)

void TestCommandLine::segments_data()
{
    // Each row changes DefaultPreset's settings and a plain WAVE job, and
    // gives the options expected before the two paths.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("options");

    const auto row = [](const char* name, Change change, const char* options) {
        QTest::newRow(name) << change << QString::fromUtf8(options);
    };
    row(
        "default", [](TEncoderSettings&, TJob&) {}, " -q 2 -b 112 -mj --lowpass 15.5");
    row(
        "quality 0 abr 8",
        [](TEncoderSettings& s, TJob&) {
            s.Quality = 0;
            s.EncMode = ModeABR;
            s.CBRRate = 0;
        },
        " -q 0 --abr 8 -mj --lowpass 15.5");
    row(
        "vbr old, tag on, no limit",
        [](TEncoderSettings& s, TJob&) {
            s.EncMode = ModeVBROld;
            s.CBRRate = 0;
        },
        " -q 2 --vbr-old -b 32 -B 320 -V 7 -mj --lowpass 15.5");
    row(
        "vbr mix, limit, no tag",
        [](TEncoderSettings& s, TJob&) {
            s.EncMode = ModeVBRMix;
            s.VBRSettings = {0, 17, true, false, 9};
        },
        " -q 2 --vbr-mtrh -b 8 -B 320 -V 9 -F -t -mj --lowpass 15.5");
    row(
        "mono", [](TEncoderSettings& s, TJob&) { s.Channels = 1; },
        " -q 2 -b 112 -mm --lowpass 15.5");
    row(
        "stereo", [](TEncoderSettings& s, TJob&) { s.Channels = 2; },
        " -q 2 -b 112 -ms --lowpass 15.5");
    row(
        "forced m/s", [](TEncoderSettings& s, TJob&) { s.Channels = 4; },
        " -q 2 -b 112 -mf --lowpass 15.5");
    row(
        "auto js", [](TEncoderSettings& s, TJob&) { s.Channels = 5; },
        " -q 2 -b 112 -ma --lowpass 15.5");
    row(
        "channels and rate automatic, no filter",
        [](TEncoderSettings& s, TJob&) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
        },
        " -q 2 -b 112");

    static const char* const rates[] = {"8",  "11.025", "12",   "16", "22.05",
                                        "24", "32",     "44.1", "48"};
    for (int code = 1; code <= 9; ++code) {
        const QByteArray name = "sample rate " + QByteArray::number(code);
        const QByteArray options =
            QByteArray(" -q 2 -b 112 --resample ") + rates[code - 1] + " --lowpass 15.5";
        QTest::newRow(name.constData()) << Change([code](TEncoderSettings& s, TJob&) {
            s.Channels = 0;
            s.SampleRate = uint8_t(code);
        }) << QString::fromLatin1(options);
    }

    row(
        "every filter, no filters too",
        [](TEncoderSettings& s, TJob&) {
            s.Channels = 0;
            s.FilterSettings = {true, {true, 16000}, {true, 2325}, {true, 30}, {true, 5}};
        },
        " -q 2 -b 112 -k --lowpass 16 --lowpass-width 2.325 --highpass 0.03"
        " --highpass-width 0.005");
    row(
        "widths alone",
        [](TEncoderSettings& s, TJob&) {
            s.Channels = 0;
            s.FilterSettings = {false, {false, 1}, {true, 0}, {false, 1}, {true, 65535}};
        },
        " -q 2 -b 112 --lowpass-width 0 --highpass-width 65.535");
    row(
        "mask and stream options",
        [](TEncoderSettings& s, TJob&) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
            s.MaskOptions = {true, true, true};
            s.StreamOptions = {false, true, true, false, true, true};
        },
        " -q 2 -b 112 --athonly --noshort --voice -o -c -p --nores --freeformat"
        " --strictly-enforce-ISO");
    row(
        "tag with empty texts",
        [](TEncoderSettings& s, TJob& j) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
            j.AddTag = true;
        },
        " -q 2 -b 112 --id3v1-only --tg 0");
    row(
        "tag with every field",
        [](TEncoderSettings& s, TJob& j) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
            j.AddTag = true;
            j.Title = "T";
            j.Artist = "A";
            j.Album = "L";
            j.Year = "1999";
            j.Genre = 147;
            j.Track = 99;
            j.Comment = "C";
        },
        " -q 2 -b 112 --id3v1-only --tt \"T\" --ta \"A\" --tl \"L\" --ty \"1999\" --tg 147"
        " --tn 99 --tc \"C\"");
    row(
        "tag fields without AddTag",
        [](TEncoderSettings& s, TJob& j) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
            j.Title = "T";
            j.Genre = 3;
            j.Track = 4;
        },
        " -q 2 -b 112");

    // lame reads Ogg Vorbis by itself and refuses --ogginput.
    const char* const formats[] = {" --mp1input", " --mp2input", " --mp3input", "", " -r"};
    for (int format = 1; format <= 5; ++format) {
        const QByteArray name = "format " + QByteArray::number(format);
        QTest::newRow(name.constData()) << Change([format](TEncoderSettings& s, TJob& j) {
            s.Channels = 0;
            s.FilterSettings.Lowpass.Enabled = false;
            j.Format = uint8_t(format);
        }) << QString::fromLatin1(QByteArray(" -q 2 -b 112") + formats[format - 1]);
    }
}

void TestCommandLine::segments()
{
    QFETCH(Change, change);
    QFETCH(QString, options);

    TEncoderSettings settings = DefaultPreset.Settings;
    TJob job = WaveJob(QStringLiteral("/m/in.wav"), QStringLiteral("/m/in.mp3"));
    change(settings, job);
    const TCommandArgs args = BuildCommandArgs(settings, job);
    const QString text = RenderArgumentText(args);
    QCOMPARE(text, options + QStringLiteral(" \"/m/in.wav\" \"/m/in.mp3\""));
    QCOMPARE(ArgumentList(args), SplitLikeWindowsRuntime(text));
}

void TestCommandLine::outOfRangeCodes()
{
    // Hand-edited values never read past the rate table and never give a
    // level that is not one digit.
    TEncoderSettings s = {};
    s.Quality = 15;
    s.CBRRate = 18;
    s.Channels = 9;
    s.SampleRate = 10;
    const TJob job = WaveJob("i", "o");
    QCOMPARE(RenderArgumentText(BuildCommandArgs(s, job)),
             QStringLiteral(" -q 9 -b 320 -o --nores \"i\" \"o\""));

    s = DefaultPreset.Settings;
    s.EncMode = ModeVBRNew;
    s.VBRSettings = {200, 255, false, true, 12};
    QCOMPARE(RenderArgumentText(BuildCommandArgs(s, job)),
             QStringLiteral(" -q 2 --vbr-new -b 320 -B 320 -V 9 -mj --lowpass 15.5 \"i\" \"o\""));

    // A mode outside the table emits neither a mode nor a rate.
    s = DefaultPreset.Settings;
    s.EncMode = 7;
    QCOMPARE(RenderArgumentText(BuildCommandArgs(s, job)),
             QStringLiteral(" -q 2 -mj --lowpass 15.5 \"i\" \"o\""));

    TJob odd = job;
    odd.Format = 6;
    QCOMPARE(ArgumentList(BuildCommandArgs(DefaultPreset.Settings, odd)).mid(7),
             QStringList({"i", "o"}));
    QCOMPARE(BitrateText(0), QStringLiteral("8"));
    QCOMPARE(BitrateText(17), QStringLiteral("320"));
}

void TestCommandLine::freqToKHz_data()
{
    QTest::addColumn<int>("hz");
    QTest::addColumn<QString>("khz");
    QTest::newRow("15500") << 15500 << "15.5";
    QTest::newRow("2325") << 2325 << "2.325";
    QTest::newRow("30") << 30 << "0.03";
    QTest::newRow("5") << 5 << "0.005";
    QTest::newRow("16000") << 16000 << "16";
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("65535") << 65535 << "65.535";
    QTest::newRow("1") << 1 << "0.001";
    QTest::newRow("1001") << 1001 << "1.001";
}

void TestCommandLine::freqToKHz()
{
    QFETCH(int, hz);
    QFETCH(QString, khz);
    // A German user locale writes a decimal comma; the encoder needs a point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString text = FreqToKHz(uint16_t(hz));
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
    QCOMPARE(text, khz);
}

void TestCommandLine::tagTextsStayInTheirArguments_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("quote") << "Say \"Hi\""
                           << "\"Say \\\"Hi\\\"\"";
    QTest::newRow("backslash before quote") << "a\\\"b"
                                            << "\"a\\\\\\\"b\"";
    QTest::newRow("trailing backslash") << "end\\"
                                        << "\"end\\\\\"";
    QTest::newRow("inner backslashes") << "a\\\\b"
                                       << "\"a\\\\b\"";
    QTest::newRow("lone quote") << "\""
                                << "\"\\\"\"";
    QTest::newRow("umlauts") << QString::fromUtf8("Müller – Straße €")
                             << QString::fromUtf8("\"Müller – Straße €\"");
    QTest::newRow("looks like options") << "\" --tc \"x"
                                        << "\"\\\" --tc \\\"x\"";
}

void TestCommandLine::tagTextsStayInTheirArguments()
{
    QFETCH(QString, title);
    QFETCH(QString, quoted);
    TJob job = WaveJob(QStringLiteral("C:\\in dir\\a.wav"), QStringLiteral("C:\\in dir\\a.mp3"));
    job.AddTag = true;
    job.Title = title;
    const TCommandArgs args = BuildCommandArgs(DefaultPreset.Settings, job);
    const QString text = RenderArgumentText(args);
    QVERIFY2(text.contains(" --tt " + quoted + " --tg 0 "), qPrintable(text));
    // argv carries the title unchanged, and the text parses back to argv.
    const QStringList argv = ArgumentList(args);
    QCOMPARE(argv.at(argv.indexOf("--tt") + 1), title);
    QCOMPARE(SplitLikeWindowsRuntime(text), argv);
}

void TestCommandLine::usesCurrentSettings()
{
    const TJob job = WaveJob("i", "o");
    CurrentSettings = DefaultPreset.Settings;
    QCOMPARE(BuildCommandLine(job), QStringLiteral(" -q 2 -b 112 -mj --lowpass 15.5 \"i\" \"o\""));
    CurrentSettings = {};
    QCOMPARE(BuildCommandLine(job), QStringLiteral(" -q 0 -b 8 -o --nores \"i\" \"o\""));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
