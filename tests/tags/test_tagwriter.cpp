// The MP3's ID3v2 tag as Ferlo writes it after the run, and the run's file
// that has its final name only once it is whole. The MP3s made from the
// full field sets (make-tag-sources) are read back by check-mp3-tags with
// mutagen, a reader other than TagLib; here: the plain functions, and the
// runs stopped at random moments.
#include "console/ConsoleWindow.h"
#include "encoder/AudioLength.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "encoder/RunOutput.h"
#include "jobs/JobList.h"
#include "jobs/OverwriteQuestion.h"
#include "tags/GenreNames.h"
#include "tags/SourceTags.h"
#include "tags/TagWriter.h"
#include "tests/support/FakeLame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_WIN
#include "console/ConsoleHost.h"
#include "desktop/WindowsApi.h"

#include <tlhelp32.h>
#endif

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

namespace {

QString Source(const QString& name)
{
    return QStringLiteral(TAG_SOURCES) + u'/' + name;
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TJob JobFor(const QString& source, const QString& out)
{
    InitJobs(1);
    AddJob(source);
    TrimJobs();
    TJob job = Jobs.empty() ? TJob() : Jobs[0];
    job.OutFile = out;
    return job;
}

QStringList Leftovers(const QString& folder)
{
    return QDir(folder).entryList({u".ferlo-*"_qs}, QDir::Files | QDir::Hidden | QDir::System);
}

// The console of the run going on is closed, as its user would close it.
bool CloseConsole()
{
#ifdef Q_OS_WIN
    // The window of the console that hosts this process's encoder.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    DWORD encoder = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !encoder;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
            _wcsicmp(entry.szExeFile, L"LAME.exe") == 0)
            encoder = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    HANDLE program =
        encoder ? ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, encoder) : nullptr;
    if (!program)
        return false;
    HANDLE host = OpenConsoleHostOf(program);
    ::CloseHandle(program);
    HWND w = host ? ConsoleWindowOfHost(host) : nullptr;
    if (host)
        ::CloseHandle(host);
    if (!w)
        return false;
    ::PostMessageW(w, WM_CLOSE, 0, 0);
    return true;
#else
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TConsoleWindow*>(w); c && c->isVisible()) {
            c->close();
            return true;
        }
    return false;
#endif
}

} // namespace

class TestTagWriter : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fullFieldSets();
    void jobFieldsWin();
    void staleFramesOfAnMp3();
    void oddFramesOfAnMp3_data();
    void oddFramesOfAnMp3();
    void folderCover();
    void whenTheTagNeedsId3v2();
    void leftoversOfAnEndedFerlo();
    void closedConsoleAtRandomMoments();
};

void TestTagWriter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    CurrentSettings = DefaultPreset.Settings;
    QDir(QStringLiteral(TAG_OUT)).removeRecursively();
    QVERIFY(QDir().mkpath(QStringLiteral(TAG_OUT)));
}

void TestTagWriter::cleanupTestCase()
{
    DoneEncoderCore();
    CurrentSettings = {};
    QDir::setCurrent(QDir::tempPath());
}

// Each format's full field set into an MP3 for check-mp3-tags; here only
// that each run made its file under its final name and left nothing else.
void TestTagWriter::fullFieldSets()
{
    for (const char* ext : {"flac", "ogg", "opus", "mp3", "m4a", "wma", "wv", "ape"}) {
        const QString out = QStringLiteral(TAG_OUT "/full-%1.mp3").arg(QLatin1String(ext));
        const TJob job = JobFor(Source(u"full/full."_qs + QLatin1String(ext)), out);
        QVERIFY2(job.AddTag, ext);
        const TTagContent tag = TagContentOf(job);
        QVERIFY(NeedsId3v2(tag));
        QCOMPARE(tag.Pictures.size(), size_t(2));
        QCOMPARE(tag.Pictures[0].Type, 3); // the front cover first
        QVERIFY2(tag.JobFields.empty(), ext);
        const auto failure = EncodeJob(job);
        QVERIFY2(!failure, qPrintable(failure ? failure->LastLine : QString()));
        QVERIFY(QFileInfo(out).size() > 0);
    }
    QCOMPARE(Leftovers(QStringLiteral(TAG_OUT)), QStringList());
}

// What the job dialog changed wins; the rest of the source stays whole.
void TestTagWriter::jobFieldsWin()
{
    TJob job = JobFor(Source(u"full/full.flac"_qs), QStringLiteral(TAG_OUT "/job-wins.mp3"));
    QCOMPARE(job.Year, u"2019"_qs);
    job.Title = u"Neuer Titel"_qs;
    job.Year = u"2020"_qs;
    const TTagFields own = JobOwnFields(job, ReadSourceTags(job.InFile, job.Format));
    QCOMPARE(own.size(), size_t(2));
    QVERIFY(!EncodeJob(job));

    // A source's track number beyond a byte, and a genre by another case,
    // are the source's, not the job's.
    TSourceTags source;
    source.Track = 300;
    source.Genre = u"rock"_qs;
    TJob same;
    same.Genre = 17;
    QVERIFY(JobOwnFields(same, source).empty());
    same.Genre = NoGenre;
    QCOMPARE(JobOwnFields(same, source).size(), size_t(1)); // the genre removed
}

void TestTagWriter::staleFramesOfAnMp3()
{
    const TJob job = JobFor(Source(u"stale/stale.mp3"_qs), QStringLiteral(TAG_OUT "/stale.mp3"));
    QVERIFY(job.SourceId3v2);
    QVERIFY(!EncodeJob(job));
    for (const char* id : {"TLEN", "TSSE", "TENC", "MLLT", "SEEK", "ASPI", "SYTC"})
        QVERIFY2(StaleSourceFrame(id), id);
    for (const char* id : {"TIT2", "CHAP", "CTOC", "COMM", "APIC", "TXXX"})
        QVERIFY2(!StaleSourceFrame(id), id);
    QVERIFY(StaleSourceFrame("COMM", u"iTunSMPB"_qs));
}

// MP3 sources whose ID3v2.3 tags hold frames readers stumble on
// (make-tag-sources): each run keeps the stream's length to the sample and
// leaves one ID3v2 tag, whatever the encoder copied of the source's. The
// encoder refuses a tag that runs past the file's end; the decoder's try
// then finds no stream either, and the run is reported, in German.
void TestTagWriter::oddFramesOfAnMp3_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault");
    QTest::newRow("a zlib-compressed frame") << "komprimiert"
                                             << "";
    QTest::newRow("a frame of 2 GB by its size") << "riesig"
                                                 << "";
    QTest::newRow("a POPM cut short") << "popm"
                                      << "";
    QTest::newRow("a tag past the file's end")
        << "ueber-das-ende"
        << "Die Quelldatei ist beschädigt oder unvollständig";
}

void TestTagWriter::oddFramesOfAnMp3()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    const QString out = QStringLiteral(TAG_OUT "/odd-%1.mp3").arg(name);
    const TJob job = JobFor(Source(u"odd/"_qs + name + u".mp3"_qs), out);
    QCOMPARE(job.InFile, Source(u"odd/"_qs + name + u".mp3"_qs));
    const std::optional<TRunFailure> failure = EncodeJob(job);
    if (!fault.isEmpty()) {
        QVERIFY2(failure, "a source of no readable stream reported as encoded");
        QCOMPARE(failure->LastLine, fault);
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(Leftovers(QStringLiteral(TAG_OUT)), QStringList());
        return;
    }
    QVERIFY2(!failure, qPrintable(failure ? failure->LastLine : QString()));
    const QByteArray plain = Bytes(Source(u"odd/plain.mp3"_qs));
    const QByteArray mp3 = Bytes(out);
    const auto length = [](const QByteArray& b) {
        return Mp3Length(reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()),
                         true);
    };
    QVERIFY(length(plain) && length(mp3));
    QCOMPARE(length(mp3)->Samples, length(plain)->Samples);
    // One ID3v2 tag, at the start, with the source's title.
    QVERIFY(mp3.startsWith("ID3"));
    const int end = 10 + ((mp3[6] & 0x7f) << 21 | (mp3[7] & 0x7f) << 14 | (mp3[8] & 0x7f) << 7 |
                          (mp3[9] & 0x7f));
    for (const char version : {'\x02', '\x03', '\x04'})
        QVERIFY2(mp3.indexOf(QByteArray("ID3") + version + '\0', end) < 0, "a second ID3v2 tag");
    const TSourceTags made = ReadSourceTags(out, job.Format);
    QCOMPARE(made.Title, u"Seltsam"_qs);
    // What the frames held, where it could be read: the packed comment, no
    // rating made up of the cut POPM's address.
    if (name == u"komprimiert") {
#ifdef Q_OS_WIN
        // TagLib for Windows is built without zlib: the packed frame is
        // left out, not carried over unreadable.
        QVERIFY2(made.Comment.isEmpty(), qPrintable(made.Comment));
#else
        QVERIFY2(made.Comment.startsWith(u"Gepackt, Gepackt"), qPrintable(made.Comment));
#endif
    }
    QVERIFY(!mp3.left(end).contains("POPM"));
}

void TestTagWriter::folderCover()
{
    const QString source = Source(u"folder/plain.flac"_qs);
    const TJob job = JobFor(source, QStringLiteral(TAG_OUT "/folder.mp3"));
    QVERIFY(!EncodeJob(job));
    const std::optional<TSourcePicture> cover = FolderCover(source);
    QVERIFY(cover);
    QCOMPARE(cover->Mime, u"image/jpeg"_qs);
    QCOMPARE(cover->Data, Bytes(Source(u"folder/Cover.JPG"_qs)));

    // Which name wins, and what is no cover: a text named cover.jpg, a
    // picture of another name.
    const QString dir = Path(u"cover"_qs);
    QVERIFY(QDir().mkpath(dir));
    const QByteArray png = Bytes(Source(u"bild.png"_qs));
    const QString wav = dir + u"/a.wav"_qs;
    Write(wav, "RIFF");
    Write(dir + u"/bild.png"_qs, png);
    Write(dir + u"/COVER.jpg"_qs, "kein Bild");
    QVERIFY(!FolderCover(wav));
    Write(dir + u"/AlbumArt_{1}_Large.PNG"_qs, png);
    QCOMPARE(FolderCover(wav)->Mime, u"image/png"_qs);
    Write(dir + u"/Front.png"_qs, png + "f");
    QCOMPARE(FolderCover(wav)->Data, png + "f");
    Write(dir + u"/folder.jpeg"_qs, "\xFF\xD8"
                                    "folder");
    QCOMPARE(FolderCover(wav)->Data, QByteArray("\xFF\xD8"
                                                "folder"));
}

// A tag of what ID3v1 holds whole stays the encoder's ID3v1 tag alone.
void TestTagWriter::whenTheTagNeedsId3v2()
{
    const struct
    {
        const char* name;
        TTagFields fields;
        bool v2;
    } cases[] = {
        {"ID3v1 fields that fit",
         {{u"TITLE"_qs, {u"Lied"_qs}},
          {u"DATE"_qs, {u"2001"_qs}},
          {u"GENRE"_qs, {u"jazz"_qs}},
          {u"TRACKNUMBER"_qs, {u"7"_qs}},
          {u"COMMENT"_qs, {QString(28, u'c')}}},
         false},
        {"a full date", {{u"DATE"_qs, {u"2019-05-01"_qs}}}, true},
        {"two artists", {{u"ARTIST"_qs, {u"A"_qs, u"B"_qs}}}, true},
        {"a track count", {{u"TRACKNUMBER"_qs, {u"3/12"_qs}}}, true},
        {"29 comment characters with a track",
         {{u"TRACKNUMBER"_qs, {u"3"_qs}}, {u"COMMENT"_qs, {QString(29, u'c')}}},
         true},
        {"31 title characters", {{u"TITLE"_qs, {QString(31, u't')}}}, true},
        {"beyond Latin-1", {{u"TITLE"_qs, {u"Żółć"_qs}}}, true},
        {"a genre outside the list", {{u"GENRE"_qs, {u"Vaporwave"_qs}}}, true},
        {"a field beyond ID3v1", {{u"BPM"_qs, {u"120"_qs}}}, true},
    };
    for (const auto& c : cases) {
        TTagContent content;
        content.Fields = c.fields;
        QVERIFY2(NeedsId3v2(content) == c.v2, c.name);
    }
    TTagContent picture;
    picture.Pictures.push_back({3, u"image/png"_qs, {}, "\x89PNG"});
    QVERIFY(NeedsId3v2(picture));
}

// A Ferlo killed mid-run leaves its temporary file; the next run in that
// folder removes it, and nothing else: not the files of a Ferlo still
// running, nor files of other names.
void TestTagWriter::leftoversOfAnEndedFerlo()
{
    const QString dir = Path(u"leftovers"_qs);
    QVERIFY(QDir().mkpath(dir));
    QProcess gone;
    gone.start(QStringLiteral(FAKE_LAME_PATH), {});
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QVERIFY(ProcessGone(deadPid));
    const QString temporary = TemporaryOutputFor(dir + u"/Lied.mp3"_qs);
    QVERIFY(QFileInfo(temporary).fileName().startsWith(u".ferlo-"_qs));
    qint64 pid = 0;
    QVERIFY(IsTemporaryOutputName(QFileInfo(temporary).fileName(), &pid));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    const QStringList kept = {QFileInfo(temporary).fileName(), u".ferlo-1x-2.part"_qs,
                              u"ferlo-5-1.part"_qs, u"Lied.mp3"_qs};
    for (const QString& name : kept)
        Write(dir + u'/' + name, "x");
    Write(dir + QStringLiteral("/.ferlo-%1-0.part").arg(deadPid), "half");
    QCOMPARE(RemoveLeftoverOutputs(dir), 1);
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QStringList want = kept;
    left.sort();
    want.sort();
    QCOMPARE(left, want);

    // The overwrite question knows final names only.
    std::vector<TJob> asked = {JobFor(Source(u"tone.wav"_qs), dir + u"/neu.mp3"_qs)};
    Write(dir + QStringLiteral("/.ferlo-%1-9.part").arg(deadPid), "half");
    QVERIFY(ExistingOutputs(asked, 0, 1).empty());
    asked[0].OutFile = dir + u"/Lied.mp3"_qs;
    QCOMPARE(ExistingOutputs(asked, 0, 1).size(), size_t(1));

    // A run in that folder does the same, on its own.
    Write(dir + QStringLiteral("/.ferlo-%1-7.part").arg(deadPid), "half");
    TJob job = JobFor(Source(u"tone.wav"_qs), dir + u"/ton.mp3"_qs);
    QVERIFY(!EncodeJob(job));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/.ferlo-%1-7.part").arg(deadPid)));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/.ferlo-%1-9.part").arg(deadPid)));
    QVERIFY(QFile::exists(temporary)); // this process's own: it runs
    QFile::remove(temporary);

    // The encoder's MP3 whose info frame was never written is cut off; a
    // file that is no MP3 of the encoder's is not judged.
    const QByteArray placeholder = QByteArray("\xFF\xFB\x90\x44", 4) + QByteArray(413, '\0');
    Write(dir + u"/cut.mp3"_qs, QByteArray("ID3\x03\0\0\0\0\0\0", 10) + placeholder +
                                    QByteArray("\xFF\xFB\x90\x64\x01", 5));
    QVERIFY(OutputCutOff(dir + u"/cut.mp3"_qs));
    QVERIFY(!OutputCutOff(Source(u"e.mp3"_qs)));
    Write(dir + u"/fake.mp3"_qs, "ID3 and a few frames");
    QVERIFY(!OutputCutOff(dir + u"/fake.mp3"_qs));
    Write(dir + u"/fake.mp3"_qs, QByteArray());
    QVERIFY(OutputCutOff(dir + u"/fake.mp3"_qs)); // made, and nothing written yet
    Write(dir + u"/fake.mp3"_qs, placeholder.left(100));
    QVERIFY(OutputCutOff(dir + u"/fake.mp3"_qs));
    QFile::remove(dir + u"/cut.mp3"_qs);
    QFile::remove(dir + u"/fake.mp3"_qs);

    // The file under the final name is replaced in one step.
    const QString second = TemporaryOutputFor(dir + u"/Lied.mp3"_qs);
    Write(second, "neu");
    QCOMPARE(CommitOutput(second, dir + u"/Lied.mp3"_qs), QString());
    QCOMPARE(Bytes(dir + u"/Lied.mp3"_qs), QByteArray("neu"));
    QVERIFY(!QFile::exists(second));
}

// Closed at random moments, 50 rounds: the final name holds a finished MP3
// or nothing, and the run's temporary file is gone either way.
void TestTagWriter::closedConsoleAtRandomMoments()
{
    const QString dir = Path(u"closed"_qs);
    QVERIFY(QDir().mkpath(dir));
    const QString wav = dir + u"/lang.wav"_qs;
    QVERIFY(QFile::copy(Source(u"long.wav"_qs), wav));
    const QString out = dir + u"/lang.mp3"_qs;
    TJob job = JobFor(wav, out);
    job.AddTag = true;
    job.Title = u"Lang"_qs;
    job.Comment = QString(40, u'k'); // the ID3v2 tag too
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!EncodeJob(job));
    // The moments are drawn over a whole run's time and a little more.
    const int runMs = int(clock.elapsed());
    const qint64 whole = QFileInfo(out).size();
    QVERIFY(whole > 0);

    int cut = 0;
    for (int round = 0; round < 50; ++round) {
        QFile::remove(out);
        const int at = int(QRandomGenerator::global()->bounded(runMs * 6 / 5 + 1));
        QTimer closer;
        closer.setSingleShot(true);
        bool closed = false;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            closed = CloseConsole();
            if (!closed)
                closer.start(5); // not up yet, or already gone
        });
        closer.start(at);
        const auto failure = EncodeJob(job);
        closer.stop();
        if (failure)
            ++cut;
        QVERIFY2(!QFile::exists(out) || QFileInfo(out).size() == whole,
                 qPrintable(QStringLiteral("round %1: %2 bytes under the final name")
                                .arg(round)
                                .arg(QFileInfo(out).size())));
        QVERIFY2(QFile::exists(out) == !failure, qPrintable(QString::number(round)));
        QCOMPARE(Leftovers(dir), QStringList());
    }
    qInfo("%d of 50 runs cut off", cut);
    QVERIFY(cut > 0);
}

QTEST_MAIN(TestTagWriter)
#include "test_tagwriter.moc"
