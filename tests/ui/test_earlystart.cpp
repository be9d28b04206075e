// The first run started from main(), before the application object: when it
// may start, and that it is the run the normal start makes.
#include "console/ConsoleWindow.h"
#include "encoder/CommandLine.h"
#include "encoder/EarlyRun.h"
#include "encoder/EncoderProcess.h"
#include "jobs/OutputPath.h"
#include "presets/GeneralOptions.h"
#include "presets/IniFile.h"
#include "presets/PresetSection.h"
#include "tests/support/ModalScript.h"
#include "tests/support/WavFile.h"
#include "tests/ui/WindowTestMain.h"
#include "ui/EarlyStart.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

#include <QApplication>
#include <QMessageBox>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestEarlyStart : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void sameAsTheMainWindow();
    void takenOver_data();
    void takenOver();
    void notTakenOver();
};

namespace {

constexpr quint32 WavFrames = 4410; // a tenth of a second

// Each entry "name" (a WAV), "name:text" (a file with that text) or "name/"
// (a folder with a WAV in it).
void MakeFiles(const QString& dir, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(dir).mkpath(entry));
            QFile f(dir + u'/' + entry + QStringLiteral("in.wav"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(WavBytes(WavFrames));
            continue;
        }
        const qsizetype colon = entry.indexOf(u':');
        QFile f(dir + u'/' + entry.left(colon));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(colon < 0 ? WavBytes(WavFrames) : entry.mid(colon + 1).toUtf8());
    }
}

} // namespace

void TestEarlyStart::decision_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("encoder");
    QTest::addColumn<QString>("refusal");

    const QStringList wav{"a.wav"};
    QTest::newRow("one WAV") << wav << wav << QByteArray() << true << QString();
    QTest::newRow("into an output folder")
        << QStringList{"-o", "out", "a.wav"} << wav << QByteArray() << true << QString();
    QTest::newRow("help") << QStringList{"--help"} << wav << QByteArray() << true
                          << "no run asked for";
    QTest::newRow("wrong option") << QStringList{"--nonsense", "a.wav"} << wav << QByteArray()
                                  << true << "no run asked for";
    QTest::newRow("no file") << QStringList() << wav << QByteArray() << true << "not one file";
    QTest::newRow("two files") << QStringList{"a.wav", "b.wav"} << QStringList{"a.wav", "b.wav"}
                               << QByteArray() << true << "not one file";
    QTest::newRow("an URL") << QStringList{"http://example.org/a.wav"} << wav << QByteArray()
                            << true << "not one file";
    QTest::newRow("no encoder") << wav << wav << QByteArray() << false << "no encoder";
    QTest::newRow("job dialog") << wav << wav << QByteArray("[*General]\r\nAddID3Tags=1\r\n")
                                << true << "job dialog";
    QTest::newRow("missing") << QStringList{"b.wav"} << wav << QByteArray() << true
                             << "a name gives no job";
    QTest::newRow("unknown format") << QStringList{"a.txt"} << QStringList{"a.txt:x"}
                                    << QByteArray() << true << "a name gives no job";
    QTest::newRow("folder") << QStringList{"d"} << QStringList{"d/"} << QByteArray() << true
                            << "a name gives no job";
    QTest::newRow("folder, -r") << QStringList{"-r", "d"} << QStringList{"d/"} << QByteArray()
                                << true << "a folder to read";
    QTest::newRow("folder, from the file")
        << QStringList{"d"} << QStringList{"d/"} << QByteArray("[*General]\r\nIncludeFolders=1\r\n")
        << true << "a folder to read";
    QTest::newRow("decoded") << QStringList{"a.flac"} << QStringList{"a.flac:fLaC"} << QByteArray()
                             << true << "decoded";
    QTest::newRow("output there") << wav << QStringList{"a.wav", "a.mp3:x"} << QByteArray() << true
                                  << "output there";
    QTest::newRow("output there, in the output folder")
        << QStringList{"-o", "out", "a.wav"} << QStringList{"a.wav", "out/"} << QByteArray() << true
        << QString();
    QTest::newRow("no audio") << wav << QStringList{"a.wav:not a wave file at all"} << QByteArray()
                              << true << "refused before its run";
    QTest::newRow("settings out of range")
        << wav << wav << QByteArray("[*LastSettings]\r\nEncMode=9\r\n") << true
        << "settings out of range";
}

void TestEarlyStart::decision()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, ini);
    QFETCH(bool, encoder);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeFiles(dir.path(), files);
    if (!ini.isEmpty()) {
        QFile f(dir.filePath(QStringLiteral("Ferlo389.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    const QByteArray path = qgetenv("PATH");
    if (!encoder)
        qputenv("PATH", dir.path().toLocal8Bit());
    const TEarlyStart e = DecideEarlyStart(ParseProgramArgs(args, dir.path()), dir.path());
    qputenv("PATH", path);
    QCOMPARE(e.Refusal, refusal);
    if (!refusal.isEmpty())
        return;
    const QString in = QDir::toNativeSeparators(dir.filePath(QStringLiteral("a.wav")));
    QCOMPARE(e.Job.InFile, in);
    const bool toFolder = args.contains(QStringLiteral("-o"));
    QCOMPARE(e.Job.OutFile,
             OutputPathOf(in, QString(),
                          toFolder ? QDir::toNativeSeparators(dir.filePath(QStringLiteral("out")))
                                   : QString()));
    QVERIFY(e.Job.DoIt);
    QCOMPARE(e.EncoderPath, ChooseEncoder(dir.path()).Path);
}

// The settings, the job and so the command line are what the main window's
// start makes of the same file: without last settings, and with any that a
// main window saved at its exit. (Those that its interlocks would change
// start early all the same; the batch's run does not take that run over.)
void TestEarlyStart::sameAsTheMainWindow()
{
    const QString dir = QDir::currentPath();
    MakeFiles(dir, {QStringLiteral("Lied.wav")});
    QRandomGenerator random(37);
    const auto pick = [&random](int most) { return uint8_t(random.bounded(most + 1)); };
    const auto filter = [&random] {
        return TFilterValue{random.bounded(2) == 1, uint16_t(random.bounded(30000))};
    };
    for (int round = 0; round < 150; ++round) {
        QFile::remove(dir + QStringLiteral("/Ferlo389.ini"));
        if (round > 0) {
            TEncoderSettings s = DefaultPreset.Settings;
            s.EncMode = pick(4);
            s.Channels = pick(5);
            s.Quality = pick(9);
            s.CBRRate = pick(17);
            s.VBRSettings = {pick(17), pick(17), pick(1) == 1, pick(1) == 1, pick(9)};
            s.SampleRate = pick(9);
            s.FilterSettings = {pick(1) == 1, filter(), filter(), filter(), filter()};
            s.MaskOptions = {pick(1) == 1, pick(1) == 1, pick(1) == 1};
            s.StreamOptions = {pick(1) == 1, pick(1) == 1, pick(1) == 1,
                               pick(1) == 1, pick(1) == 1, pick(1) == 1};
            IniFile file(dir + QStringLiteral("/Ferlo389.ini"));
            file.WriteSections({{LastSettingsSection, PresetSectionKeys(s)}});
            const auto saving = std::make_unique<TMainForm>();
            saving->FormDestroy();
        }
        const TEarlyStart e =
            DecideEarlyStart(ParseProgramArgs({QStringLiteral("Lied.wav")}, dir), dir);
        QCOMPARE(e.Refusal, QString());
        const auto form = std::make_unique<TMainForm>();
        const TEncoderSettings shown = form->ReadSettingsFromControls();
        QCOMPARE(RenderArgumentText(BuildCommandArgs(e.Settings, e.Job)),
                 RenderArgumentText(BuildCommandArgs(shown, e.Job)));
    }
}

namespace {

QStringList PartFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".ferlo-*")}, QDir::Files | QDir::Hidden);
}

// The batch of the command line's file, run as main() runs it: its first run
// started early where that may be, then the main window's start and its
// batch. What the run's console showed; the report at the batch's end.
QStringList RunBatch(const QString& dir, bool early, const QByteArray& iniMeanwhile,
                     QString* earlyOutput, QString* report)
{
    TModalScript boxes({[report](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            *report = box->text();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    }});
    QDir::setCurrent(dir);
    const TProgramArgs args = ParseProgramArgs({QStringLiteral("Lied.wav")}, dir);
    const TEarlyStart e = DecideEarlyStart(args, dir);
    if (early && e.Refusal.isEmpty() && StartEarlyRun(e.Settings, e.Job, e.EncoderPath))
        *earlyOutput = EarlyRunOutput();
    if (!iniMeanwhile.isEmpty()) {
        QFile ini(dir + QStringLiteral("/Ferlo389.ini"));
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(iniMeanwhile);
    }
    SetUpUnits();
    MainForm = new TMainForm;
    MainForm->TakeFiles(args.Files);
    QStringList shown;
    // The window shows once the batch is over.
    if (QTest::qWaitFor([] { return MainForm->isVisible(); }, 120000))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* console = qobject_cast<TConsoleWindow*>(w))
                for (const QString& line : console->Text().Lines())
                    shown << line;
    delete MainForm;
    MainForm = nullptr;
    DoneEncoderCore();
    QDir::setCurrent(QDir::tempPath());
    return shown;
}

} // namespace

void TestEarlyStart::takenOver_data()
{
    QTest::addColumn<QByteArray>("iniMeanwhile");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("fails");
    QTest::newRow("the same run") << QByteArray() << true << false;
    // The file changed between the early start and the main window's.
    QTest::newRow("other settings meanwhile")
        << QByteArray("[*LastSettings]\r\nEncMode=0\r\nCBRRate=14\r\n") << false << false;
    // The source holds less than its header says: the MP3 falls short.
    QTest::newRow("a run that fails") << QByteArray() << true << true;
}

// Started early or not, a command line's file gives the same MP3, and
// nothing else in its folder; the console shows the run that made it.
void TestEarlyStart::takenOver()
{
    QFETCH(QByteArray, iniMeanwhile);
    QFETCH(bool, taken);
    QFETCH(bool, fails);
    QByteArray mp3[2];
    QString report[2];
    for (const bool early : {true, false}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile wav(dir.filePath(QStringLiteral("Lied.wav")));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(WavBytes(44100, fails ? 441000 : 0));
        wav.close();
        QString earlyOutput;
        const QStringList console =
            RunBatch(dir.path(), early, iniMeanwhile, &earlyOutput, &report[early ? 0 : 1]);
        QVERIFY(!EarlyRunKept());
        QVERIFY2(!console.isEmpty(), "no console");
        QFile made(dir.filePath(QStringLiteral("Lied.mp3")));
        QCOMPARE(made.open(QIODevice::ReadOnly), !fails);
        if (!fails)
            mp3[early ? 0 : 1] = made.readAll();
        report[early ? 0 : 1].replace(QDir::toNativeSeparators(dir.path()), QStringLiteral("DIR"));
        QCOMPARE(PartFiles(dir.path()), QStringList());
        // The WAV, the preset file and the MP3, if made.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), fails ? 2 : 3);
        // The encoder names its output: the early run's where it was taken over.
        const QString encoding = console.filter(QStringLiteral("Encoding ")).join(u'\n');
        QVERIFY2(encoding.contains(QStringLiteral("Lied.wav")), qPrintable(encoding));
        if (early) {
            QVERIFY(!earlyOutput.isEmpty());
            QCOMPARE(encoding.contains(QFileInfo(earlyOutput).fileName()), taken);
        }
    }
    QCOMPARE(mp3[0].isEmpty(), fails);
    QVERIFY(mp3[0] == mp3[1]);
    QCOMPARE(report[0].isEmpty(), !fails);
    QCOMPARE(report[0], report[1]);
}

// A run that its batch did not take goes with its output.
void TestEarlyStart::notTakenOver()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeFiles(dir.path(), {QStringLiteral("Lied.wav")});
    const TEarlyStart e =
        DecideEarlyStart(ParseProgramArgs({QStringLiteral("Lied.wav")}, dir.path()), dir.path());
    QCOMPARE(e.Refusal, QString());
    QVERIFY(StartEarlyRun(e.Settings, e.Job, e.EncoderPath));
    QVERIFY(!StartEarlyRun(e.Settings, e.Job, e.EncoderPath)); // one at a time
    DiscardEarlyRun();
    QVERIFY(!EarlyRunKept());
    QCOMPARE(PartFiles(dir.path()), QStringList());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Lied.mp3"))));
}

int main(int argc, char** argv)
{
    return RunWindowTest<TestEarlyStart>(argc, argv);
}

#include "test_earlystart.moc"
