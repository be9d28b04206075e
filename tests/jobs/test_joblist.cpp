#include "core/ShortString.h"
#include "jobs/JobList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestJobList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void acceptsKnownExtensions_data();
    void acceptsKnownExtensions();
    void skipsWhatDoesNotQualify_data();
    void skipsWhatDoesNotQualify();
    void dropKeepsOrderAndSkipsFolders();
    void sameOutputNameTwice();
    void nothingQualifies();
    void longPathKeptWhole();
    void moreNamesThanAnnounced();
    void textsCutAtCapacity();

private:
    QString touch(const QString& relative);
    QTemporaryDir m_dir;
};

QString TestJobList::touch(const QString& relative)
{
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    return path;
}

void TestJobList::init()
{
    QVERIFY(m_dir.isValid());
    InitJobs(0);
    TrimJobs();
}

void TestJobList::acceptsKnownExtensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("outName");
    QTest::newRow("upper WAV") << "Lied.WAV" << int(FormatWave) << "Lied.mp3";
    QTest::newRow("mixed Mp3") << "Lied.Mp3" << int(FormatMP3) << "Lied.recoded.mp3";
    QTest::newRow("mp1") << "x.mp1" << int(FormatMP1) << "x.mp3";
    QTest::newRow("mp2") << "x.MP2" << int(FormatMP2) << "x.mp3";
    QTest::newRow("ogg") << "Song.ogg" << int(FormatOgg) << "Song.mp3";
    QTest::newRow("raw") << "Lied.raw" << int(FormatRaw) << "Lied.mp3";
    QTest::newRow("pcm") << "Lied.pcm" << int(FormatRaw) << "Lied.mp3";
    QTest::newRow("FLAC, four letters") << "Lied.FLAC" << int(FormatFLAC) << "Lied.mp3";
    QTest::newRow("aif") << "Lied.aif" << int(FormatAIFF) << "Lied.mp3";
    QTest::newRow("aiff") << "Lied.Aiff" << int(FormatAIFF) << "Lied.mp3";
    QTest::newRow("aifc") << "Lied.aifc" << int(FormatAIFF) << "Lied.mp3";
    QTest::newRow("opus") << "Lied.opus" << int(FormatOpus) << "Lied.mp3";
    QTest::newRow("au, two letters") << "Lied.au" << int(FormatAU) << "Lied.mp3";
    QTest::newRow("snd") << "Lied.snd" << int(FormatAU) << "Lied.mp3";
    QTest::newRow("w64") << "Lied.w64" << int(FormatW64) << "Lied.mp3";
    QTest::newRow("caf") << "Lied.CAF" << int(FormatCAF) << "Lied.mp3";
    // Decoded by ferlo-decode.
    const struct
    {
        const char* ext;
        uint8_t format;
    } decoded[] = {{"oga", FormatOgg},      {"m4a", FormatMP4},      {"M4B", FormatMP4},
                   {"mp4", FormatMP4},      {"mov", FormatMP4},      {"aac", FormatAAC},
                   {"WMA", FormatASF},      {"asf", FormatASF},      {"ape", FormatAPE},
                   {"wv", FormatWavPack},   {"mpc", FormatMusepack}, {"tta", FormatTTA},
                   {"mka", FormatMatroska}, {"mkv", FormatMatroska}, {"WebM", FormatMatroska},
                   {"ac3", FormatAC3},      {"eac3", FormatAC3},     {"dsf", FormatDSD},
                   {"dff", FormatDSD},      {"dts", FormatDTS}};
    for (const auto& d : decoded)
        QTest::newRow(d.ext) << QStringLiteral("Lied.%1").arg(QLatin1String(d.ext)) << int(d.format)
                             << "Lied.mp3";
    QTest::newRow("dotted folder")
        << "Musik.alt/Lied.wav" << int(FormatWave) << "Musik.alt/Lied.mp3";
    QTest::newRow("several dots") << "a.b.wav" << int(FormatWave) << "a.b.mp3";
    QTest::newRow("name keeps case") << QString::fromUtf8("Straße ÄÖ.WaV") << int(FormatWave)
                                     << QString::fromUtf8("Straße ÄÖ.mp3");
#ifdef Q_OS_WIN
    // Windows allows no double quote in a file name.
    QTest::newRow("leading dash, apostrophes") << "-x 'a'.wav" << int(FormatWave) << "-x 'a'.mp3";
#else
    QTest::newRow("leading dash, quote")
        << "-x \"q\" 'a'.wav" << int(FormatWave) << "-x \"q\" 'a'.mp3";
#endif
}

void TestJobList::acceptsKnownExtensions()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QString, outName);
    const QString path = touch(name);
    InitJobs(1);
    AddJob(path);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    const TJob& job = Jobs[0];
    QCOMPARE(job.InFile, path);
    QCOMPARE(job.OutFile, m_dir.filePath(outName));
    QCOMPARE(int(job.Format), format);
    QVERIFY(job.DoIt);
    QVERIFY(!job.AddTag);
    QVERIFY(job.Title.isEmpty() && job.Artist.isEmpty() && job.Album.isEmpty() &&
            job.Year.isEmpty() && job.Comment.isEmpty());
    QCOMPARE(int(job.Genre), 0);
    QCOMPARE(int(job.Track), 0);
}

void TestJobList::skipsWhatDoesNotQualify_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::newRow("dot only in folder") << "Musik.alt/Lied" << true;
    QTest::newRow("trailing dot") << "Lied." << true;
    QTest::newRow("wave") << "Lied.wave" << true;
    QTest::newRow("mpeg") << "Lied.mpeg" << true;
    QTest::newRow("two letters") << "Lied.mp" << true;
    QTest::newRow("wav plus digit") << "Lied.wav1" << true;
    QTest::newRow("unknown") << "Lied.mid" << true;
    QTest::newRow("webm plus letter") << "Lied.webmx" << true;
    QTest::newRow("flac plus letter") << "Lied.flacc" << true;
    QTest::newRow("one letter") << "Lied.a" << true;
    QTest::newRow("missing file") << "gone.wav" << false;
}

void TestJobList::skipsWhatDoesNotQualify()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    const QString path = create ? touch(name) : m_dir.filePath(name);
    InitJobs(1);
    AddJob(path);
    TrimJobs();
    QCOMPARE(JobCount, 0);
    QVERIFY(Jobs.empty());
}

void TestJobList::dropKeepsOrderAndSkipsFolders()
{
    const QString first = touch("1.wav");
    QVERIFY(QDir(m_dir.path()).mkdir("folder.wav"));
    const QString third = touch("3.ogg");
    InitJobs(3);
    AddJob(first);
    AddJob(m_dir.filePath("folder.wav"));
    AddJob(third);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(2));
    QCOMPARE(Jobs[0].InFile, first);
    QCOMPARE(Jobs[1].InFile, third);
}

void TestJobList::sameOutputNameTwice()
{
    const QString wav = touch("a.wav");
    const QString ogg = touch("a.ogg");
    InitJobs(2);
    AddJob(wav);
    AddJob(ogg);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(2));
    QCOMPARE(Jobs[0].OutFile, m_dir.filePath("a.mp3"));
    QCOMPARE(Jobs[1].OutFile, Jobs[0].OutFile);
}

void TestJobList::nothingQualifies()
{
    // A new drop replaces the jobs of the one before.
    InitJobs(1);
    AddJob(touch("keep.wav"));
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));

    InitJobs(2);
    AddJob(m_dir.path());
    AddJob(touch("notes.txt"));
    TrimJobs();
    QVERIFY(Jobs.empty());
}

void TestJobList::longPathKeptWhole()
{
    // A path cut at 255 characters would name another file.
    QString relative;
    while (relative.size() < 300)
        relative += QString(60, u'd') + u'/';
    const QString path = touch(relative + QString(80, u'n') + ".mp3");
    QVERIFY(path.size() > 400);
    InitJobs(1);
    AddJob(path);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    QCOMPARE(Jobs[0].InFile, path);
    QCOMPARE(Jobs[0].OutFile, path.left(path.size() - 3) + "recoded.mp3");
}

void TestJobList::moreNamesThanAnnounced()
{
    // The list grows rather than being written past its end.
    InitJobs(1);
    AddJob(touch("x.wav"));
    AddJob(touch("y.wav"));
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(2));
    QCOMPARE(Jobs[1].InFile, m_dir.filePath("y.wav"));
}

void TestJobList::textsCutAtCapacity()
{
    const QString title = QString::fromUtf8("Ä") + QString(40, u'x');
    QCOMPARE(CutText(title, ID3TextCapacity), title.left(31));
    QCOMPARE(CutText(QStringLiteral("2001"), ID3YearCapacity), QStringLiteral("2001"));
    QCOMPARE(CutText(QStringLiteral("123456"), ID3YearCapacity), QStringLiteral("12345"));
    // A character outside the basic plane is never split in half.
    const QString clef = QString::fromUtf8("abcd\xF0\x9D\x84\x9E");
    QCOMPARE(CutText(clef, 5), QStringLiteral("abcd"));
    QCOMPARE(CutText(clef, 6), clef);
}

QTEST_GUILESS_MAIN(TestJobList)
#include "test_joblist.moc"
