// The tag written after each run: a batch of 30-s tracks (FLACs with a full
// field set, a front cover of 500 KiB and a back cover) with real lame, each
// MP3 getting its ID3v2 tag and its final name, against the same runs of
// lame alone (the ID3v1 command line, straight to the final names) and
// against the batch without tags. Rounds alternate their order.
#include "bench/support/BareLoop.h"
#include "encoder/CommandLine.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"
#include "jobs/JobList.h"
#include "tests/support/WavFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int Tracks = 8;
constexpr int Rounds = 7;
constexpr int Seconds = 30;

TagLib::ByteVector Noise(const char* magic, int size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    b.replace(0, int(qstrlen(magic)), magic);
    return TagLib::ByteVector(b.constData(), unsigned(b.size()));
}

bool MakeSource(const QString& wav, const QString& flac, int n)
{
    if (QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                           QStringLiteral("16"), wav, QStringLiteral("synth"),
                           QString::number(Seconds), QStringLiteral("pinknoise"),
                           QStringLiteral("vol"), QStringLiteral("0.3")}) != 0)
        return false;
    if (QProcess::execute(QStringLiteral("flac"), {QStringLiteral("-s"), QStringLiteral("-f"),
                                                   QStringLiteral("-o"), flac, wav}) != 0)
        return false;
    const QByteArray name = QFile::encodeName(flac);
    TagLib::FLAC::File f(name.constData(), false);
    TagLib::PropertyMap m;
    const auto put = [&m](const char* k, const TagLib::String& v) {
        m.insert(k, TagLib::StringList(v));
    };
    put("TITLE", TagLib::String("Stück " + std::to_string(n), TagLib::String::UTF8));
    m.insert("ARTIST", TagLib::StringList(TagLib::String("Anna Aal")).append("Bernd Bär"));
    put("ALBUM", "Platte");
    put("DATE", "2019-05-01");
    put("ORIGINALDATE", "1987-03-02");
    put("TRACKNUMBER", std::to_string(n).c_str());
    put("TRACKTOTAL", std::to_string(Tracks).c_str());
    put("ARTISTSORT", "Aal, Anna");
    put("MUSICBRAINZ_ALBUMID", "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e02");
    put("REPLAYGAIN_TRACK_GAIN", "-6.50 dB");
    put("LYRICS", "Erste Zeile\nZweite Zeile");
    put("COMPILATION", "1");
    put("BPM", "120");
    put("LABEL", "Etikett");
    put("ISRC", "DEA123456789");
    f.setProperties(m);
    for (const auto& [type, size, magic] :
         {std::tuple{3, 500 * 1024, "\x89PNG"}, std::tuple{4, 200 * 1024, "\xFF\xD8\xFF"}}) {
        auto* p = new TagLib::FLAC::Picture;
        p->setType(TagLib::FLAC::Picture::Type(type));
        p->setMimeType(type == 3 ? "image/png" : "image/jpeg");
        p->setData(Noise(magic, size));
        f.addPicture(p);
    }
    return f.save();
}

void Print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%s: min %.4f, median %.4f, max %.4f\n", what, v.front(), Median(v), v.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    InitEncoderCore();
    if (!EncoderFound || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
        std::fprintf(stderr, "bench_tags: lame and sox are needed\n");
        return 1;
    }
    CurrentSettings = DefaultPreset.Settings;
    std::vector<QString> sources;
    for (int i = 1; i <= Tracks; ++i) {
        sources.push_back(dir.filePath(QStringLiteral("track%1.flac").arg(i)));
        if (!MakeSource(dir.filePath(QStringLiteral("t.wav")), sources.back(), i))
            return 1;
    }
    const auto jobs = [&](bool tags) {
        InitJobs(int(sources.size()));
        for (const QString& s : sources)
            AddJob(s);
        TrimJobs();
        for (TJob& j : Jobs)
            j.AddTag = j.AddTag && tags;
    };
    jobs(true);
    std::vector<QStringList> argvs;
    for (const TJob& j : Jobs)
        argvs.push_back(ArgumentList(BuildCommandArgs(CurrentSettings, j)));

    const auto batch = [&](bool tags) {
        jobs(tags);
        QElapsedTimer t;
        t.start();
        if (!EncodeAllJobs().empty())
            std::fprintf(stderr, "bench_tags: a run failed\n");
        return double(t.nsecsElapsed()) / 1e6;
    };
    std::printf("%d tracks of %d s, FLAC with a full field set and covers of 500 and 200 KiB\n",
                Tracks, Seconds);
    batch(true); // warm
    std::vector<double> vsLame, vsUntagged, tagged, bare, untagged;
    for (int r = 0; r < Rounds; ++r) {
        double b, t, u;
        if (r % 2 == 0) {
            b = TimeBareLoop(EncoderPath, argvs);
            t = batch(true);
            u = batch(false);
        } else {
            u = batch(false);
            t = batch(true);
            b = TimeBareLoop(EncoderPath, argvs);
        }
        bare.push_back(b);
        tagged.push_back(t);
        untagged.push_back(u);
        vsLame.push_back(t / b);
        vsUntagged.push_back(t / u);
    }
    Print("lame alone, ms per batch", bare);
    Print("batch with the tag written, ms", tagged);
    Print("batch without tags, ms", untagged);
    Print("batch with tags / lame alone", vsLame);
    Print("batch with tags / batch without tags", vsUntagged);
    DoneEncoderCore();
    return 0;
}
