#include "tags/TagWriter.h"

#include "core/Job.h"
#include "tags/GenreNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <memory>

namespace {

// A file name for TagLib, kept as long as the object: TagLib holds only the
// pointer.
class TFileName
{
public:
    explicit TFileName(const QString& path)
#ifdef Q_OS_WIN
        : m_path(path)
#else
        : m_name(QFile::encodeName(path))
#endif
    {
    }
    operator TagLib::FileName() const
    {
#ifdef Q_OS_WIN
        return reinterpret_cast<const wchar_t*>(m_path.utf16());
#else
        return m_name.constData();
#endif
    }

private:
#ifdef Q_OS_WIN
    QString m_path;
#else
    QByteArray m_name;
#endif
};

// TagLib's own tables of property names and frames, which it keeps to its
// frame classes.
struct TFrameKeys : TagLib::ID3v2::Frame
{
    using Frame::frameIDToKey;
    using Frame::keyToFrameID;
    using Frame::keyToTXXX;
};

// A copy of the tag's frames to change the tag over.
std::vector<TagLib::ID3v2::Frame*> Frames(const TagLib::ID3v2::Tag* tag, const char* id = nullptr)
{
    const TagLib::ID3v2::FrameList& list = id ? tag->frameList(id) : tag->frameList();
    return std::vector<TagLib::ID3v2::Frame*>(list.begin(), list.end());
}

// Through UTF-8: TagLib keeps UTF-16 in its wide strings, which are UTF-32
// on Linux.
TagLib::String TL(const QString& s)
{
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

QString Q(const TagLib::String& s)
{
    return QString::fromStdString(s.to8Bit(true));
}

TagLib::StringList TLList(const QStringList& list)
{
    TagLib::StringList out;
    for (const QString& s : list)
        out.append(TL(s));
    return out;
}

const QStringList* Find(const TTagFields& fields, const QString& key)
{
    for (const auto& [k, v] : fields)
        if (k == key)
            return &v;
    return nullptr;
}

QString First(const TTagFields& fields, const char* key)
{
    const QStringList* v = Find(fields, QLatin1String(key));
    return v && !v->isEmpty() ? v->first() : QString();
}

void Set(TTagFields& fields, const QString& key, const QStringList& values)
{
    auto it =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
    if (values.isEmpty()) {
        if (it != fields.end())
            fields.erase(it);
    } else if (it != fields.end()) {
        it->second = values;
    } else {
        fields.emplace_back(key, values);
    }
}

QString Pair(int number, int count)
{
    if (number <= 0)
        return QString();
    return count > 0 ? QStringLiteral("%1/%2").arg(number).arg(count) : QString::number(number);
}

QString MimeOf(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    return QString();
}

bool IsLatin1(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Frames of ID3v2.4 that an ID3v2.3 tag has no place for (TagLib leaves them
// out when it writes one): their text goes to TXXX under the field's name,
// as taggers write them into ID3v2.3.
const struct
{
    const char* id;
    const char* name;
} NotInV23[] = {{"TSOA", "ALBUMSORT"},    {"TSOP", "ARTISTSORT"}, {"TSOT", "TITLESORT"},
                {"TSST", "DISCSUBTITLE"}, {"TMOO", "MOOD"},       {"TPRO", "PRODUCEDNOTICE"},
                {"TDRL", "RELEASEDATE"},  {"TDTG", "TAGGINGDATE"}};

// The TXXX names MusicBrainz Picard gives these fields, which players and
// taggers look for (TagLib writes them in capitals).
const char* const TxxxNames[] = {"MusicBrainz Album Id",
                                 "MusicBrainz Artist Id",
                                 "MusicBrainz Album Artist Id",
                                 "MusicBrainz Release Group Id",
                                 "MusicBrainz Release Track Id",
                                 "MusicBrainz Work Id",
                                 "MusicBrainz Disc Id",
                                 "MusicBrainz Album Status",
                                 "MusicBrainz Album Type",
                                 "MusicBrainz Album Release Country",
                                 "MusicBrainz TRM Id",
                                 "MusicIP PUID",
                                 "Acoustid Id",
                                 "Acoustid Fingerprint"};

void MoveToTxxx(TagLib::ID3v2::Tag* tag)
{
    for (const auto& [id, name] : NotInV23) {
        for (TagLib::ID3v2::Frame* f : Frames(tag, id)) {
            if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(f)) {
                auto* txxx = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF16);
                txxx->setDescription(name);
                txxx->setText(text->fieldList());
                tag->addFrame(txxx);
            }
            tag->removeFrame(f);
        }
    }
    for (TagLib::ID3v2::Frame* f : Frames(tag, "TXXX"))
        if (auto* txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f))
            for (const char* name : TxxxNames)
                if (Q(txxx->description()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    txxx->setDescription(name);
}

// ID3v2.3 holds one text per frame: several values go as one, with '/'
// between them, as ID3v2.3 has it for several artists and composers.
void JoinValues(TagLib::ID3v2::Tag* tag)
{
    for (TagLib::ID3v2::Frame* f : Frames(tag)) {
        const TagLib::ByteVector id = f->frameID();
        if (id == "TIPL" || id == "TMCL" || id == "IPLS")
            continue; // pairs of role and name
        if (auto* txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f)) {
            const TagLib::StringList values = txxx->fieldList();
            if (values.size() > 2) {
                TagLib::StringList rest;
                for (auto it = std::next(values.begin()); it != values.end(); ++it)
                    rest.append(*it);
                txxx->setText(rest.toString("/"));
            }
        } else if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(f)) {
            if (text->fieldList().size() > 1)
                text->setText(text->fieldList().toString("/"));
        }
    }
}

// One COMM per description and language: the first stays.
void OneCommentEach(TagLib::ID3v2::Tag* tag)
{
    QStringList seen;
    const std::vector<TagLib::ID3v2::Frame*> frames = Frames(tag, "COMM");
    for (TagLib::ID3v2::Frame* f : frames) {
        auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f);
        if (!c)
            continue;
        const QString key = Q(c->description()) + u'\0' +
                            QString::fromLatin1(c->language().data(), int(c->language().size()));
        if (seen.contains(key))
            tag->removeFrame(f);
        else
            seen << key;
    }
}

// The front cover first; each picture with a description of its own, as a
// tag may hold only one picture per description.
void OrderPictures(TagLib::ID3v2::Tag* tag)
{
    using TagLib::ID3v2::AttachedPictureFrame;
    std::vector<AttachedPictureFrame*> pictures;
    const std::vector<TagLib::ID3v2::Frame*> frames = Frames(tag, "APIC");
    for (TagLib::ID3v2::Frame* f : frames)
        if (auto* p = dynamic_cast<AttachedPictureFrame*>(f)) {
            tag->removeFrame(f, false);
            pictures.push_back(p);
        }
    std::stable_sort(pictures.begin(), pictures.end(), [](const auto* a, const auto* b) {
        return a->type() == AttachedPictureFrame::FrontCover &&
               b->type() != AttachedPictureFrame::FrontCover;
    });
    QStringList descriptions;
    for (AttachedPictureFrame* p : pictures) {
        QString d = Q(p->description());
        for (int n = 2; descriptions.contains(d); ++n)
            d = (Q(p->description()) + QStringLiteral(" (%1)").arg(n)).trimmed();
        if (d != Q(p->description()))
            p->setDescription(TL(d));
        descriptions << d;
        tag->addFrame(p);
    }
}

void AddPictures(TagLib::ID3v2::Tag* tag, const std::vector<TSourcePicture>& pictures)
{
    using TagLib::ID3v2::AttachedPictureFrame;
    for (const TSourcePicture& p : pictures) {
        auto* f = new AttachedPictureFrame;
        f->setTextEncoding(IsLatin1(p.Description) ? TagLib::String::Latin1
                                                   : TagLib::String::UTF16);
        f->setType(AttachedPictureFrame::Type(std::clamp(p.Type, 0, 20)));
        const QString mime = p.Mime.isEmpty() ? MimeOf(p.Data) : p.Mime;
        f->setMimeType(TL(mime));
        f->setDescription(TL(p.Description));
        f->setPicture(TagLib::ByteVector(p.Data.constData(), unsigned(p.Data.size())));
        tag->addFrame(f);
    }
}

// One field set over what the frames say; no values removes it.
void SetField(TagLib::ID3v2::Tag* tag, const QString& key, const QStringList& values)
{
    using namespace TagLib::ID3v2;
    if (key == u"COMMENT") {
        const std::vector<Frame*> frames = Frames(tag, "COMM");
        for (Frame* f : frames)
            if (auto* c = dynamic_cast<CommentsFrame*>(f); c && c->description().isEmpty())
                tag->removeFrame(f);
    } else if (const TagLib::ByteVector id = TFrameKeys::keyToFrameID(TL(key)); !id.isEmpty()) {
        tag->removeFrames(id);
        if (id == "TDRC")
            for (const char* old : {"TYER", "TDAT", "TIME", "TRDA"})
                tag->removeFrames(old);
    } else {
        const TagLib::String description = TFrameKeys::keyToTXXX(TL(key));
        const std::vector<Frame*> frames = Frames(tag, "TXXX");
        for (Frame* f : frames)
            if (auto* u = dynamic_cast<UserTextIdentificationFrame*>(f);
                u && Q(u->description()).compare(Q(description), Qt::CaseInsensitive) == 0)
                tag->removeFrame(f);
    }
    if (!values.isEmpty())
        if (Frame* f = Frame::createTextualFrame(TL(key), TLList(values)))
            tag->addFrame(f);
}

const QStringList Id3v1Keys = {u"TITLE"_qs, u"ARTIST"_qs,      u"ALBUM"_qs,  u"DATE"_qs,
                               u"GENRE"_qs, u"TRACKNUMBER"_qs, u"COMMENT"_qs};

} // namespace

TTagFields Mp3Fields(const TTagFields& source)
{
    static const QStringList left = {u"LENGTH"_qs,     u"ENCODING"_qs,    u"ENCODER"_qs,
                                     u"TRACKTOTAL"_qs, u"TOTALTRACKS"_qs, u"DISCTOTAL"_qs,
                                     u"TOTALDISCS"_qs};
    TTagFields fields;
    for (const auto& [key, values] : source)
        if (!left.contains(key))
            fields.emplace_back(key, values);
    const auto withCount = [&](const char* key, const char* total, const char* total2) {
        const QString number = First(fields, key);
        QString count = First(source, total);
        if (count.isEmpty())
            count = First(source, total2);
        if (!number.isEmpty() && !number.contains(u'/') && count.toInt() > 0)
            Set(fields, QLatin1String(key), {number + u'/' + count.trimmed()});
    };
    withCount("TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS");
    withCount("DISCNUMBER", "DISCTOTAL", "TOTALDISCS");
    if (!Find(fields, u"COMMENT"_qs))
        if (const QStringList* d = Find(fields, u"DESCRIPTION"_qs)) {
            const QStringList text = *d;
            Set(fields, u"DESCRIPTION"_qs, {});
            Set(fields, u"COMMENT"_qs, text);
        }
    if (Find(fields, u"DATE"_qs))
        Set(fields, u"YEAR"_qs, {});
    return fields;
}

TTagFields JobOwnFields(const TJob& job, const TSourceTags& source)
{
    TTagFields own;
    const auto text = [&](const char* key, const QString& mine, const QString& theirs) {
        if (mine != theirs)
            own.emplace_back(QLatin1String(key),
                             mine.isEmpty() ? QStringList() : QStringList{mine});
    };
    text("TITLE", job.Title, source.Title);
    text("ARTIST", job.Artist, source.Artist);
    text("ALBUM", job.Album, source.Album);
    text("DATE", job.Year, source.Year);
    text("COMMENT", job.Comment, source.Comment);
    text("ALBUMARTIST", job.AlbumArtist, source.AlbumArtist);
    text("COMPOSER", job.Composer, source.Composer);

    const QString genre =
        job.Genre < GenreCount ? QString::fromLatin1(GenreNames[job.Genre]) : job.GenreName;
    if (genre.compare(source.Genre, Qt::CaseInsensitive) != 0)
        own.emplace_back(u"GENRE"_qs, genre.isEmpty() ? QStringList() : QStringList{genre});

    // As the job list takes them from the source: a track number is one byte.
    const int track = source.Track <= 255 ? source.Track : 0;
    const int trackCount = track > 0 ? source.TrackCount : 0;
    if (job.Track != track || (job.Track > 0 && job.TrackCount != trackCount)) {
        const QString pair = Pair(job.Track, job.TrackCount);
        own.emplace_back(u"TRACKNUMBER"_qs, pair.isEmpty() ? QStringList() : QStringList{pair});
    }
    const int discCount = source.Disc > 0 ? source.DiscCount : 0;
    if (job.Disc != source.Disc || (job.Disc > 0 && job.DiscCount != discCount)) {
        const QString pair = Pair(job.Disc, job.DiscCount);
        own.emplace_back(u"DISCNUMBER"_qs, pair.isEmpty() ? QStringList() : QStringList{pair});
    }
    return own;
}

TTagContent TagContentOf(const TJob& job)
{
    if (!job.AddTag)
        return {};
    return TagContentOf(job, ReadSourceTags(job.InFile, job.Format, true));
}

TTagContent TagContentOf(const TJob& job, const TSourceTags& source)
{
    TTagContent c;
    if (!job.AddTag)
        return c;
    c.Fields = Mp3Fields(source.Fields);
    c.JobFields = JobOwnFields(job, source);
    for (const auto& [key, values] : c.JobFields)
        Set(c.Fields, key, values);
    c.Pictures = source.Pictures;
    std::stable_sort(c.Pictures.begin(), c.Pictures.end(),
                     [](const auto& a, const auto& b) { return a.Type == 3 && b.Type != 3; });
    if (c.Pictures.empty())
        if (std::optional<TSourcePicture> cover = FolderCover(job.InFile))
            c.Pictures.push_back(std::move(*cover));
    const bool mpeg = job.Format == FormatMP1 || job.Format == FormatMP2 || job.Format == FormatMP3;
    if (mpeg && source.Id3v2)
        c.Mp3Source = job.InFile;
    return c;
}

std::optional<TSourcePicture> FolderCover(const QString& sourcePath)
{
    const QFileInfo source(sourcePath);
    const QStringList files = QDir(source.absolutePath()).entryList(QDir::Files, QDir::Name);
    static const QRegularExpression albumArt(QStringLiteral("^albumart.*large$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto rank = [](const QString& name) {
        const QString base = QFileInfo(name).completeBaseName().toLower();
        if (!name.contains(u'.'))
            return -1;
        if (base == u"cover")
            return 0;
        if (base == u"folder")
            return 1;
        if (base == u"front")
            return 2;
        if (albumArt.match(base).hasMatch())
            return 3;
        return -1;
    };
    for (int wanted = 0; wanted <= 3; ++wanted)
        for (const QString& name : files) {
            if (rank(name) != wanted)
                continue;
            QFile f(source.absoluteDir().filePath(name));
            if (f.size() <= 0 || !f.open(QIODevice::ReadOnly))
                continue;
            QByteArray data = f.read(8);
            if (MimeOf(data).isEmpty())
                continue;
            data += f.readAll();
            if (!TagTakesPicture(data))
                continue;
            return TSourcePicture{3, MimeOf(data), QString(), data};
        }
    return std::nullopt;
}

bool NeedsId3v2(const TTagContent& c)
{
    if (!c.Pictures.empty() || !c.Mp3Source.isEmpty())
        return true;
    const bool track = Find(c.Fields, u"TRACKNUMBER"_qs) != nullptr;
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    static const QRegularExpression number(QStringLiteral("^\\d{1,3}$"));
    for (const auto& [key, values] : c.Fields) {
        if (!Id3v1Keys.contains(key) || values.size() != 1)
            return true;
        const QString& v = values.first();
        if (!IsLatin1(v))
            return true;
        if (key == u"DATE" && !year.match(v).hasMatch())
            return true;
        if (key == u"GENRE" && GenreOfName(v) < 0)
            return true;
        if (key == u"TRACKNUMBER" && (!number.match(v).hasMatch() || v.toInt() > 255))
            return true;
        if (key == u"COMMENT" && v.size() > (track ? 28 : 30))
            return true;
        if (v.size() > 30)
            return true;
    }
    return false;
}

bool StaleSourceFrame(const QByteArray& id, const QString& description)
{
    static const QList<QByteArray> stale = {"TLEN", "TSSE", "TENC", "MLLT", "SYTC", "SEEK", "ASPI"};
    if (stale.contains(id))
        return true;
    // iTunes' gapless and loudness notes on the old stream.
    return (id == "COMM" || id == "TXXX") &&
           (description == u"iTunSMPB" || description == u"iTunNORM");
}

QString WriteId3v2Tag(const QString& mp3Path, const TTagContent& c)
{
    const TFileName outName(mp3Path);
    TagLib::MPEG::File out(outName, false);
    if (!out.isValid())
        return QStringLiteral("Die MP3-Datei ließ sich für das ID3-Tag nicht öffnen.");
    TagLib::ID3v2::Tag* tag = out.ID3v2Tag(true);
    // What the encoder copied from an MPEG source goes: the tag is made anew.
    const std::vector<TagLib::ID3v2::Frame*> old = Frames(tag);
    for (TagLib::ID3v2::Frame* f : old)
        tag->removeFrame(f);

    std::unique_ptr<TFileName> sourceName;
    std::unique_ptr<TagLib::MPEG::File> source;
    if (!c.Mp3Source.isEmpty()) {
        sourceName = std::make_unique<TFileName>(c.Mp3Source);
        source = std::make_unique<TagLib::MPEG::File>(*sourceName, false);
    }
    if (source && source->isValid() && source->hasID3v2Tag()) {
        TagLib::ID3v2::Tag* from = source->ID3v2Tag();
        const std::vector<TagLib::ID3v2::Frame*> frames = Frames(from);
        for (TagLib::ID3v2::Frame* f : frames) {
            from->removeFrame(f, false);
            QString description;
            if (auto* comm = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f))
                description = Q(comm->description());
            else if (auto* txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f))
                description = Q(txxx->description());
            const TagLib::ByteVector id = f->frameID();
            // A POPM whose e-mail has no end is read as an empty e-mail
            // with the address's first byte for its rating: a rating the
            // source never gave, so it goes (an empty e-mail, its end, a
            // rating and a counter of 4 bytes are 6 bytes at most).
            auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(f);
            if (StaleSourceFrame(QByteArray(id.data(), int(id.size())), description) ||
                (popm && popm->email().isEmpty() && popm->size() > 6))
                delete f;
            else
                tag->addFrame(f);
        }
        for (const auto& [key, values] : c.JobFields)
            SetField(tag, key, values);
        if (tag->frameList("APIC").isEmpty())
            AddPictures(tag, c.Pictures);
    } else {
        TagLib::PropertyMap map;
        for (const auto& [key, values] : c.Fields)
            map.insert(TL(key), TLList(values));
        tag->setProperties(map);
        AddPictures(tag, c.Pictures);
    }
    OrderPictures(tag);
    OneCommentEach(tag);
    MoveToTxxx(tag);
    JoinValues(tag);
    if (!out.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                  TagLib::File::DoNotDuplicate))
        return QStringLiteral("Das ID3-Tag ließ sich nicht in die MP3-Datei schreiben.");
    return QString();
}
