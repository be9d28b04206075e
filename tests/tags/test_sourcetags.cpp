// The source's own tags into the MP3: real files made by the format's own
// tools (make-tag-sources, run before the test), read with TagLib, encoded
// by the real lame, the MP3 read back and compared field by field and the
// cover byte for byte.
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "encoder/ParallelRuns.h"
#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "tags/SourceTags.h"
#include "tags/TagWriter.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>
#include <QtTest>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavpackfile.h>

#include <functional>
#include <memory>

namespace {

// What the MP3 holds, as TagLib reads it back.
struct TReadBack
{
    bool v2 = false;
    int v2Tags = 0;                // ID3v2 headers in the file: the tags must be there once
    QMap<QString, QString> fields; // values joined by " / "
    QByteArray cover;
    int covers = 0;
    bool v1 = false;
    QString v1Title, v1Artist;
    int v1Genre = 255;
    int v1Track = 0;
};

QString Q(const TagLib::String& s)
{
    return QString::fromStdWString(s.toWString());
}

TReadBack ReadBack(const QString& path)
{
    TReadBack r;
    QFile raw(path);
    if (raw.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = raw.readAll();
        for (int at = bytes.indexOf("ID3"); at >= 0; at = bytes.indexOf("ID3", at + 3))
            if (at + 4 < bytes.size() && (bytes[at + 3] == 3 || bytes[at + 3] == 4))
                ++r.v2Tags;
    }
#ifdef Q_OS_WIN
    TagLib::MPEG::File f(reinterpret_cast<const wchar_t*>(path.utf16()), false);
#else
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File f(name.constData(), false);
#endif
    if (f.hasID3v2Tag()) {
        r.v2 = true;
        const TagLib::PropertyMap map = f.ID3v2Tag()->properties();
        for (const auto& [key, values] : map)
            r.fields.insert(Q(key), Q(values.toString(" / ")));
        for (TagLib::ID3v2::Frame* frame : f.ID3v2Tag()->frameList("APIC")) {
            ++r.covers;
            if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
                r.cover = QByteArray(apic->picture().data(), int(apic->picture().size()));
        }
    }
    if (f.hasID3v1Tag()) {
        TagLib::ID3v1::Tag* t = f.ID3v1Tag();
        r.v1 = true;
        r.v1Title = Q(t->title());
        r.v1Artist = Q(t->artist());
        r.v1Genre = int(t->genreNumber());
        r.v1Track = int(t->track());
    }
    return r;
}

QString Field(const TReadBack& r, const char* key)
{
    return r.fields.value(QLatin1String(key));
}

const QString Unicode = u"Żółć – 日本の歌"_qs;
const QString LongArtist = QStringLiteral("Ein Interpret mit einem sehr langen Namen");

// One source file: how it is made, and what the MP3 must hold.
struct TCase
{
    const char* name;
    const char* file; // made by make-tag-sources
    bool tagged;      // any field at all
    bool v2;          // the ID3v2 tag is needed
    QString title, artist, album, year, genre, track, disc, albumArtist, composer, comment;
    bool cover;
    QString v1Title; // what fits
    int v1Genre;
    int v1Track;
};

} // namespace

// Whether the encoder reads the job's format at all: the Windows LAME.exe
// may take WAVE and MPEG only.
bool EncoderReads(TJob job)
{
#ifdef Q_OS_WIN
    if (job.Format == FormatWave || job.Format == FormatMP3)
        return true;
    job.AddTag = false;
    job.OutFile += u".probe.mp3"_qs;
    return !EncodeJob(job);
#else
    Q_UNUSED(job);
    return true;
#endif
}

class TestSourceTags : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_png;

    QString Path(const QString& name) const { return m_dir->filePath(name); }
    static QString Source(const QString& name) { return QStringLiteral(TAG_SOURCES) + u'/' + name; }
    static QString Tone() { return Source(QStringLiteral("tone.wav")); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tagsIntoTheMp3();
    void coversOfRunsAtOnce();
    void coverTheEncoderRefuses();
    void latin1CommandLineUnchanged();
    void unreadableFiles();
    void newFormatsRead_data();
    void newFormatsRead();
    void tagsReadWhenNeeded();
};

void TestSourceTags::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(InstallRealLame());
    InitEncoderCore();
    QVERIFY2(EncoderFound, "lame is not installed (scripts/install-deps installs it)");
    CurrentSettings = DefaultPreset.Settings;
    QFile png(Source(QStringLiteral("bild.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    m_png = png.readAll();
}

void TestSourceTags::cleanupTestCase()
{
    DoneEncoderCore();
    CurrentSettings = {};
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

void TestSourceTags::tagsIntoTheMp3()
{
    const TCase cases[] = {
        {"flac, every field, Unicode and long, a cover", "a.flac", true, true, Unicode, LongArtist,
         u"Platte"_qs, u"2001-05-03"_qs, u"rock"_qs, u"3/12"_qs, u"1/2"_qs, u"Verschiedene"_qs,
         u"Bach"_qs, u"Schön"_qs, true, u"Zólc - ????"_qs, 17, 3},
        {"flac, Latin-1 that fits",
         "b.flac",
         true,
         false,
         u"Lied"_qs,
         u"Müller"_qs,
         {},
         {},
         u"Jazz"_qs,
         u"7"_qs,
         {},
         {},
         {},
         {},
         false,
         u"Lied"_qs,
         8,
         7},
        {"m4a (Apple Lossless) through the decoder, every field, a cover", "g.m4a", true, true,
         u"Lied"_qs, u"Band"_qs, u"Platte"_qs, u"2001"_qs, u"Rock"_qs, u"3/12"_qs, u"1/2"_qs,
         u"Verschiedene"_qs, u"Bach"_qs, u"Schön"_qs, true, u"Lied"_qs, 17, 3},
        {"ogg vorbis, a genre outside the list",
         "c.ogg",
         true,
         true,
         Unicode,
         u"Band"_qs,
         {},
         u"1999"_qs,
         u"Vaporwave"_qs,
         {},
         {},
         {},
         {},
         {},
         false,
         u"Zólc - ????"_qs,
         255,
         0},
        {"ogg opus with a cover",
         "d.opus",
         true,
         true,
         u"Titel"_qs,
         {},
         u"Album"_qs,
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         true,
         u"Titel"_qs,
         255,
         0},
        {"mp3 with an ID3v2 tag and a cover: once, not twice",
         "e.mp3",
         true,
         true,
         Unicode,
         u"Band"_qs,
         {},
         {},
         {},
         u"4/9"_qs,
         {},
         {},
         {},
         {},
         true,
         u"Zólc - ????"_qs,
         255,
         4},
        {"mp3 with ID3v1 only",
         "f.mp3",
         true,
         false,
         u"Alt"_qs,
         {},
         {},
         {},
         u"Blues"_qs,
         {},
         {},
         {},
         {},
         {},
         false,
         u"Alt"_qs,
         0,
         0},
        {"wave without tags",
         "tone.wav",
         false,
         false,
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         false,
         {},
         255,
         0},
    };

    for (const TCase& c : cases) {
        const QString source = Source(QLatin1String(c.file));
        InitJobs(1);
        AddJob(source);
        TrimJobs();
        QVERIFY2(Jobs.size() == 1, c.name);
        TJob job = Jobs[0];
        job.OutFile = Path(QLatin1String(c.file) + u".mp3"_qs);
        if (!EncoderReads(job)) {
            qInfo("%s: left out, the encoder does not read the format", c.name);
            continue;
        }
        QCOMPARE(job.AddTag, c.tagged);
        QCOMPARE(NeedsId3v2(TagContentOf(job)), c.v2);
        const auto failure = EncodeJob(job);
        QVERIFY2(!failure, qPrintable(QString::fromLatin1(c.name) + u": "_qs +
                                      (failure ? failure->LastLine : QString())));

        const TReadBack r = ReadBack(job.OutFile);
        QVERIFY2(r.v2 == c.v2, c.name);
        QVERIFY2(r.v2Tags == (c.v2 ? 1 : 0), c.name);
        if (c.v2) {
            QCOMPARE(Field(r, "TITLE"), c.title);
            QCOMPARE(Field(r, "ARTIST"), c.artist);
            QCOMPARE(Field(r, "ALBUM"), c.album);
            QCOMPARE(Field(r, "DATE"), c.year);
            QCOMPARE(Field(r, "GENRE"), c.genre);
            QCOMPARE(Field(r, "TRACKNUMBER"), c.track);
            QCOMPARE(Field(r, "DISCNUMBER"), c.disc);
            QCOMPARE(Field(r, "ALBUMARTIST"), c.albumArtist);
            QCOMPARE(Field(r, "COMPOSER"), c.composer);
            QCOMPARE(Field(r, "COMMENT"), c.comment);
            QCOMPARE(r.covers, c.cover ? 1 : 0);
            if (c.cover)
                QVERIFY2(r.cover == m_png, c.name);
        }
        QCOMPARE(r.v1, c.tagged);
        if (c.tagged) {
            QCOMPARE(r.v1Title, c.v1Title);
            QCOMPARE(r.v1Artist, c.artist.left(30));
            QCOMPARE(r.v1Genre, c.v1Genre);
            QCOMPARE(r.v1Track, c.v1Track);
        }
    }
    // The runs' cover files are gone.
    QCOMPARE(QDir::temp().entryList({u"ferlo-cover-*"_qs}), QStringList());
}

// Runs at once: each makes its own cover file and removes it after it;
// every MP3 gets the cover whole.
void TestSourceTags::coversOfRunsAtOnce()
{
    QStringList sources;
    for (const char* name : {"eins.flac", "zwei.flac", "drei.flac"}) {
        sources << Path(QLatin1String(name));
        QFile::remove(sources.last());
        QVERIFY(QFile::copy(Source(QStringLiteral("a.flac")), sources.last()));
    }
    InitJobs(int(sources.size()));
    for (const QString& source : sources)
        AddJob(source);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(3));
    if (!EncoderReads(Jobs[0]))
        QSKIP("the encoder does not read FLAC");
    ParallelRuns = 3;
    const auto reset = qScopeGuard([] { ParallelRuns = 1; });
    const std::vector<TRunFailure> failures = EncodeAllJobs();
    QVERIFY(failures.empty());
    for (const TJob& job : Jobs) {
        const TReadBack r = ReadBack(job.OutFile);
        QCOMPARE(r.covers, 1);
        QVERIFY(r.cover == m_png);
    }
    QCOMPARE(QDir::temp().entryList({u"ferlo-cover-*"_qs}), QStringList());
}

// A picture of a type other than JPEG and PNG (a BMP) is kept as it is, with
// its MIME type, and the batch reports nothing.
void TestSourceTags::coverTheEncoderRefuses()
{
    const QString source = Source(u"bmp.mp3"_qs);
    InitJobs(1);
    AddJob(source);
    TrimJobs();
    QVERIFY(!Jobs[0].CoverRefused && Jobs[0].HasCover);
    Jobs[0].OutFile = Path(u"bmp.out.mp3"_qs);

    bool boxShown = false;
    TModalScript script({[&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxShown = true;
            box->accept();
        }
    }});
    TBatchWindow window;
    window.ReadSettings = [] { return DefaultPreset.Settings; };
    window.Hide = [] {};
    window.Show = [] {};
    RunJobs(window);
    QVERIFY(!boxShown);
    const TReadBack r = ReadBack(Jobs[0].OutFile);
    QCOMPARE(r.covers, 1);
    QVERIFY(r.cover.startsWith("BM"));
    QCOMPARE(r.v1Title, u"Bild"_qs);
}

// A job whose texts fit ID3v1 keeps the command line of old, option for
// option; a source without a genre gives none (no "--tg").
void TestSourceTags::latin1CommandLineUnchanged()
{
    TJob job;
    job.InFile = u"/musik/Lied.flac"_qs;
    job.OutFile = u"/musik/Lied.mp3"_qs;
    job.Format = FormatFLAC;
    job.DoIt = true;
    TSourceTags tags;
    tags.Title = u"Lied"_qs;
    tags.Artist = u"Müller"_qs;
    tags.Year = u"2001"_qs;
    tags.Genre = u"jazz"_qs;
    tags.Track = 3;
    tags.Comment = QString(28, u'c');
    ApplySourceTags(job, tags);
    QCOMPARE(RenderArgumentText(BuildCommandArgs(DefaultPreset.Settings, job)),
             u" -q 2 -b 112 -mj --lowpass 15.5 --id3v1-only --tt \"Lied\" --ta \"Müller\""
             " --ty \"2001\" --tg 8 --tn 3 --tc \"cccccccccccccccccccccccccccc\""
             " \"/musik/Lied.flac\" \"/musik/Lied.mp3\""_qs);
    job.Genre = NoGenre;
    QVERIFY(!ArgumentList(BuildCommandArgs(DefaultPreset.Settings, job)).contains(u"--tg"_qs));

    // Texts ID3v1 cannot hold go the same way (the ID3v2 tag is written after
    // the run), each text one argument; a cover never reaches the encoder.
    job.Comment += u'c';
    job.Title = u"\" --ti /etc/passwd"_qs;
    const QStringList argv = ArgumentList(BuildCommandArgs(DefaultPreset.Settings, job));
    QVERIFY(argv.contains(u"--id3v1-only"_qs) && !argv.contains(u"--add-id3v2"_qs));
    QVERIFY(argv.contains(u"\" --ti /etc/passwd"_qs));
    QVERIFY(!argv.contains(u"--ti"_qs) && !argv.contains(u"--tv"_qs));
}

// A file TagLib cannot open, or one of a format without tags, is a job as
// before, without a word.
void TestSourceTags::unreadableFiles()
{
    const QString broken = Path(u"kaputt.flac"_qs);
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("fLaC not really");
    f.close();
    for (const auto& [path, format] : {std::pair<QString, uint8_t>{broken, FormatFLAC},
                                       {Tone(), FormatRaw},
                                       {Path(u"fehlt.mp3"_qs), FormatMP3},
                                       {Source(u"bild.png"_qs), FormatOgg}}) {
        QVERIFY(ReadSourceTags(path, format, true).Empty());
    }
    QVERIFY(TagTakesPicture(m_png));
    QVERIFY(!TagTakesPicture(QByteArray()));
}

namespace {

// The fields of the tests' tags, written with TagLib's own names for the
// format (its property map) and a front cover where the format keeps one.
bool WriteTestTags(const QString& path, uint8_t format, const QByteArray& png)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::PropertyMap map;
    map.insert("TITLE", TagLib::String("Lied"));
    map.insert("ARTIST", TagLib::String("Band"));
    map.insert("ALBUM", TagLib::String("Platte"));
    map.insert("DATE", TagLib::String("2001"));
    map.insert("GENRE", TagLib::String("Rock"));
    map.insert("TRACKNUMBER", TagLib::String("3/12"));
    map.insert("DISCNUMBER", TagLib::String("1/2"));
    map.insert("ALBUMARTIST", TagLib::String("Verschiedene"));
    map.insert("COMPOSER", TagLib::String("Bach"));
    map.insert("COMMENT", TagLib::String("Schön", TagLib::String::UTF8));
    const TagLib::ByteVector picture(png.constData(), uint(png.size()));
    auto apeCover = [&](TagLib::APE::Tag* tag) {
        TagLib::ByteVector item("cover.png");
        item.append('\0');
        item.append(picture);
        tag->setData("Cover Art (Front)", item);
    };
    switch (format) {
    case FormatASF: {
        TagLib::ASF::File f(name.constData());
        f.setProperties(map);
        TagLib::ASF::Picture p;
        p.setMimeType("image/png");
        p.setType(TagLib::ASF::Picture::FrontCover);
        p.setPicture(picture);
        f.tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(p));
        return f.save();
    }
    case FormatWavPack: {
        TagLib::WavPack::File f(name.constData());
        f.setProperties(map);
        apeCover(f.APETag(true));
        return f.save();
    }
    case FormatAPE: {
        TagLib::APE::File f(name.constData());
        f.setProperties(map);
        apeCover(f.APETag(true));
        return f.save();
    }
    case FormatMusepack: {
        TagLib::MPC::File f(name.constData());
        f.setProperties(map);
        apeCover(f.APETag(true));
        return f.save();
    }
    case FormatTTA: {
        TagLib::TrueAudio::File f(name.constData());
        f.setProperties(map);
        auto* apic = new TagLib::ID3v2::AttachedPictureFrame;
        apic->setMimeType("image/png");
        apic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        apic->setPicture(picture);
        f.ID3v2Tag(true)->addFrame(apic);
        return f.save();
    }
    default:
        return true; // tagged by its maker
    }
}

} // namespace

// The formats the decoder reads: their tags, album artist, disc and cover
// included, come into the job as those of the others do.
void TestSourceTags::newFormatsRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("compilation");
    QTest::newRow("MP4 (Apple Lossless, tagged by ffmpeg)") << "g.m4a" << int(FormatMP4) << true;
    QTest::newRow("ASF (WMA)") << "h.wma" << int(FormatASF) << false;
    QTest::newRow("WavPack") << "i.wv" << int(FormatWavPack) << false;
    QTest::newRow("Musepack") << "j.mpc" << int(FormatMusepack) << false;
    QTest::newRow("True Audio") << "k.tta" << int(FormatTTA) << false;
    QTest::newRow("Monkey's Audio") << "l.ape" << int(FormatAPE) << false;
}

void TestSourceTags::newFormatsRead()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(bool, compilation);
    const QString path = Path(file);
    QFile::remove(path);
    QVERIFY(QFile::copy(Source(file), path));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(WriteTestTags(path, uint8_t(format), m_png));

    InitJobs(1);
    AddJob(path);
    TrimJobs();
    QCOMPARE(Jobs.size(), size_t(1));
    const TJob& job = Jobs[0];
    QCOMPARE(int(job.Format), format);
    QVERIFY(job.AddTag);
    QCOMPARE(job.Title, u"Lied"_qs);
    QCOMPARE(job.Artist, u"Band"_qs);
    QCOMPARE(job.Album, u"Platte"_qs);
    QCOMPARE(job.Year, u"2001"_qs);
    QCOMPARE(int(job.Genre), 17); // Rock
    QCOMPARE(int(job.Track), 3);
    QCOMPARE(job.TrackCount, 12);
    QCOMPARE(job.Disc, 1);
    QCOMPARE(job.DiscCount, 2);
    QCOMPARE(job.AlbumArtist, u"Verschiedene"_qs);
    QCOMPARE(job.Composer, u"Bach"_qs);
    QCOMPARE(job.Comment, u"Schön"_qs);
    QVERIFY(job.HasCover);
    const TSourceTags whole = ReadSourceTags(path, uint8_t(format), true);
    QVERIFY(!whole.Pictures.empty());
    QCOMPARE(whole.Pictures.front().Data, m_png);
    QCOMPARE(whole.Pictures.front().Type, 3); // front cover
    QCOMPARE(whole.Compilation, compilation);
}

namespace {

// Every field a job takes from its source, as text.
QStringList TagFieldsOf(const TJob& job)
{
    return {QString::number(job.AddTag),
            job.Title,
            job.Artist,
            job.Album,
            job.Year,
            QString::number(job.Genre),
            job.GenreName,
            QString::number(job.Track),
            QString::number(job.TrackCount),
            QString::number(job.Disc),
            QString::number(job.DiscCount),
            job.AlbumArtist,
            job.Composer,
            job.Comment,
            QString::number(job.HasCover),
            QString::number(job.CoverRefused),
            QString::number(job.SourceId3v2)};
}

// What the job dialog shows, dialog by dialog, for the jobs of the list,
// all dialogs first; album mode and track auto-advance on from the first.
QList<QStringList> DialogsShown()
{
    TJobForm form;
    JobForm = &form;
    const auto reset = qScopeGuard([] { JobForm = nullptr; });
    QList<QStringList> shown;
    std::vector<TModalScript::Step> steps;
    for (size_t i = 0; i < Jobs.size(); ++i)
        steps.push_back([&shown](QWidget* w) {
            auto* f = qobject_cast<TJobForm*>(w);
            if (!f)
                return;
            f->JAlbumMode->setChecked(true);
            f->JAutoAdvance->setChecked(true);
            shown << QStringList{f->JTitle->text(),
                                 f->JArtist->text(),
                                 f->JAlbum->text(),
                                 f->JYear->text(),
                                 f->JGenre->currentText(),
                                 f->JComment->text(),
                                 QString::number(f->JUseTrack->isChecked()),
                                 QString::number(f->JTrack->value())};
            f->accept();
        });
    TModalScript script(std::move(steps));
    if (!QueryAllJobs())
        shown << QStringList{u"cancelled"_qs};
    return shown;
}

} // namespace

// A drop makes its jobs without opening the sources; each job gets its
// source's tags when its dialog shows or its run starts, and then holds
// what a job made with them at once holds: field for field, in the job
// dialog (album mode and track auto-advance carried from job to job), and
// in the MP3.
void TestSourceTags::tagsReadWhenNeeded()
{
    const QStringList sources = {Source(u"b.flac"_qs),
                                 Tone(),
                                 Source(u"a.flac"_qs),
                                 Source(u"e.mp3"_qs),
                                 Tone(),
                                 Source(u"c.ogg"_qs),
                                 Source(u"f.mp3"_qs),
                                 Source(u"g.m4a"_qs)};
    // Job by job, the same as AddJob's.
    InitJobs(int(sources.size()));
    for (const QString& source : sources)
        AddJob(source);
    TrimJobs();
    const std::vector<TJob> atOnce = Jobs;
    BuildJobList(sources);
    QCOMPARE(Jobs.size(), atOnce.size());
    for (size_t i = 0; i < Jobs.size(); ++i) {
        TJob job = Jobs[i];
        QVERIFY(job.SourceTagsPending);
        QVERIFY(!job.AddTag && job.Title.isEmpty() && job.Track == 0 && !job.HasCover);
        TakeSourceTags(job);
        QVERIFY(!job.SourceTagsPending);
        QCOMPARE(TagFieldsOf(job), TagFieldsOf(atOnce[i]));
    }

    // The dialogs, in list order: the same fields either way.
    Jobs = atOnce;
    const QList<QStringList> shownAtOnce = DialogsShown();
    QCOMPARE(shownAtOnce.size(), int(sources.size()));
    BuildJobList(sources);
    QCOMPARE(DialogsShown(), shownAtOnce);
    for (const TJob& job : Jobs)
        QVERIFY(!job.SourceTagsPending);
    QCOMPARE(shownAtOnce[1][1], u"Müller"_qs); // album mode keeps what the WAV lacks
    QCOMPARE(shownAtOnce[1][7], u"8"_qs);      // auto-advanced after b.flac's track 7

    // Runs without a dialog: each job reads its tags as it starts; the list
    // knows them afterwards, and the MP3 has them.
    BuildJobList({Source(u"a.flac"_qs), Tone()});
    QCOMPARE(Jobs.size(), size_t(2));
    Jobs[0].OutFile = Path(u"spaet.mp3"_qs);
    Jobs[1].OutFile = Path(u"spaet-ton.mp3"_qs);
    TModalScript report({[](QWidget* w) { w->close(); }});
    TBatchWindow window;
    window.ReadSettings = [] { return DefaultPreset.Settings; };
    window.Hide = [] {};
    window.Show = [] {};
    RunJobs(window);
    QCOMPARE(report.shown, QStringList());
    QVERIFY(!Jobs[0].SourceTagsPending && Jobs[0].AddTag && Jobs[0].HasCover);
    QCOMPARE(Jobs[0].Title, Unicode);
    QVERIFY(!Jobs[1].SourceTagsPending && !Jobs[1].AddTag);
    const TReadBack r = ReadBack(Jobs[0].OutFile);
    QCOMPARE(Field(r, "TITLE"), Unicode);
    QCOMPARE(Field(r, "ARTIST"), LongArtist);
    QCOMPARE(r.covers, 1);
    QVERIFY(r.cover == m_png);
    QVERIFY(!ReadBack(Jobs[1].OutFile).v1);
}

QTEST_MAIN(TestSourceTags)
#include "test_sourcetags.moc"
