#include "tags/SourceTags.h"

#include "core/Job.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <vector>

namespace {

// An ID3v2 tag's size is a 28-bit number; the picture must leave room for
// the rest of the tag.
constexpr int LargestPicture = (1 << 28) - (1 << 20);

TagLib::FileName NameOf(const QString& path)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<const wchar_t*>(path.utf16());
#else
    // TagLib keeps only the pointer: the bytes must outlive the file object.
    static thread_local QByteArray name;
    name = QFile::encodeName(path);
    return name.constData();
#endif
}

QString Text(const TagLib::String& s)
{
    return QString::fromStdWString(s.toWString()).trimmed();
}

// Each field from the first tag that has it, in the tags' order of rank.
class TFields
{
public:
    void Add(const TagLib::PropertyMap& map) { m_maps.push_back(map); }
    QString Get(const char* key) const
    {
        for (const TagLib::PropertyMap& map : m_maps) {
            const auto it = map.find(key);
            if (it == map.end() || it->second.isEmpty())
                continue;
            QStringList values;
            for (const TagLib::String& v : it->second)
                if (const QString t = Text(v); !t.isEmpty())
                    values << t;
            if (!values.isEmpty())
                return values.join(QLatin1String(" / "));
        }
        return QString();
    }

    // Every field, each from the first tag that has it, values whole.
    TTagFields All() const
    {
        TTagFields all;
        QStringList seen;
        for (const TagLib::PropertyMap& map : m_maps) {
            for (const auto& [key, values] : map) {
                const QString name = Text(key).toUpper();
                QStringList texts;
                for (const TagLib::String& v : values)
                    if (const QString t = Text(v); !t.isEmpty())
                        texts << t;
                if (name.isEmpty() || texts.isEmpty() || seen.contains(name))
                    continue;
                seen << name;
                all.emplace_back(name, texts);
            }
        }
        return all;
    }

private:
    std::vector<TagLib::PropertyMap> m_maps;
};

// "3/12" gives 3 and 12; a count field of its own wins over the one after '/'.
void NumberPair(const QString& text, const QString& countText, int& number, int& count)
{
    const int slash = text.indexOf(u'/');
    const int n = (slash < 0 ? text : text.left(slash)).trimmed().toInt();
    int c = slash < 0 ? 0 : text.mid(slash + 1).trimmed().toInt();
    if (const int own = countText.trimmed().toInt(); own > 0)
        c = own;
    number = n > 0 ? n : 0;
    count = c > 0 ? c : 0;
}

struct TPicture
{
    bool found = false;
    TagLib::ByteVector data;
    std::vector<TSourcePicture> all;
};

QByteArray Bytes(const TagLib::ByteVector& v)
{
    return QByteArray(v.data(), int(v.size()));
}

template <class List, class Get> TPicture PickPicture(const List& list, Get data)
{
    TPicture pick;
    for (const auto* p : list) {
        if (!pick.found || p->type() == std::remove_pointer_t<decltype(p)>::FrontCover) {
            const bool front = p->type() == std::remove_pointer_t<decltype(p)>::FrontCover;
            pick.found = true;
            pick.data = data(p);
            if (front)
                break;
        }
    }
    return pick;
}

TPicture Id3v2Picture(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    std::vector<const TagLib::ID3v2::AttachedPictureFrame*> frames;
    for (const TagLib::ID3v2::Frame* f : tag->frameList("APIC"))
        if (const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f))
            frames.push_back(apic);
    TPicture pick = PickPicture(
        frames, [](const TagLib::ID3v2::AttachedPictureFrame* p) { return p->picture(); });
    for (const auto* p : frames)
        pick.all.push_back(
            {int(p->type()), Text(p->mimeType()), Text(p->description()), Bytes(p->picture())});
    return pick;
}

TPicture XiphPicture(const TagLib::List<TagLib::FLAC::Picture*>& list)
{
    TPicture pick = PickPicture(list, [](const TagLib::FLAC::Picture* p) { return p->data(); });
    for (const auto* p : list)
        pick.all.push_back(
            {int(p->type()), Text(p->mimeType()), Text(p->description()), Bytes(p->data())});
    return pick;
}

// An APE tag's cover: a binary item, its file name up to a NUL, then the
// picture.
TPicture ApePicture(TagLib::APE::Tag* tag)
{
    if (!tag)
        return {};
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    TPicture pick;
    // Front first: the tag writer keeps this order. The MIME type is told by
    // the bytes when the tag is written.
    for (const auto& [key, type] :
         {std::pair{"COVER ART (FRONT)", 3}, {"COVER ART (BACK)", 4}, {"COVER ART (OTHER)", 0}}) {
        const auto it = items.find(key);
        if (it == items.end() || it->second.type() != TagLib::APE::Item::Binary)
            continue;
        const TagLib::ByteVector data = it->second.binaryData();
        const int nul = data.find('\0');
        if (nul < 0 || uint(nul) + 1 >= data.size())
            continue;
        const TagLib::ByteVector bytes = data.mid(uint(nul) + 1);
        if (!pick.found) {
            pick.found = true;
            pick.data = bytes;
        }
        pick.all.push_back({type, QString(), QString(), Bytes(bytes)});
    }
    return pick;
}

TPicture Mp4Picture(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return {};
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return {};
    // MP4 names no kinds: the first is the front cover, as players take it.
    TPicture pick{true, covers.front().data(), {}};
    for (const TagLib::MP4::CoverArt& c : covers)
        pick.all.push_back({pick.all.empty() ? 3 : 0, QString(), QString(), Bytes(c.data())});
    return pick;
}

TPicture AsfPicture(TagLib::ASF::Tag* tag)
{
    if (!tag || !tag->contains("WM/Picture"))
        return {};
    std::vector<TagLib::ASF::Picture> pictures;
    for (const TagLib::ASF::Attribute& a : tag->attribute("WM/Picture"))
        if (const TagLib::ASF::Picture p = a.toPicture(); p.isValid())
            pictures.push_back(p);
    std::vector<const TagLib::ASF::Picture*> list;
    for (const TagLib::ASF::Picture& p : pictures)
        list.push_back(&p);
    TPicture pick = PickPicture(list, [](const TagLib::ASF::Picture* p) { return p->picture(); });
    for (const auto* p : list)
        pick.all.push_back(
            {int(p->type()), Text(p->mimeType()), Text(p->description()), Bytes(p->picture())});
    return pick;
}

// What TagLib reads but names no property for: Picard's freeform MP4 atoms
// (ReplayGain, the original date) and ASF attributes, under the names the
// other formats give them, so they reach the MP3 too.
TagLib::PropertyMap UnnamedFields(const TagLib::PropertyMap& named, TagLib::MP4::Tag* mp4,
                                  TagLib::ASF::Tag* asf)
{
    static const TagLib::String freeform("----:com.apple.iTunes:");
    static const std::pair<const char*, const char*> wm[] = {
        {"WM/IsCompilation", "COMPILATION"},
        {"WM/ComposerSortOrder", "COMPOSERSORT"},
        {"WM/OriginalReleaseTime", "ORIGINALDATE"},
        {"WM/OriginalReleaseYear", "ORIGINALDATE"}};
    TagLib::PropertyMap map;
    for (const TagLib::String& key : named.unsupportedData()) {
        if (mp4 && key.startsWith(freeform)) {
            map.insert(key.substr(freeform.size()).upper(), mp4->item(key).toStringList());
        } else if (asf && asf->contains(key)) {
            TagLib::String name = key.find("/") < 0 ? key.upper() : TagLib::String();
            for (const auto& [from, to] : wm)
                if (key == from)
                    name = to;
            if (name.isEmpty())
                continue;
            TagLib::StringList values;
            for (const TagLib::ASF::Attribute& a : asf->attribute(key))
                values.append(a.toString());
            map.insert(name, values);
        }
    }
    return map;
}

// The file opened by its own class, which `file` keeps; null when TagLib
// cannot read it.
template <class F> F* Open(std::unique_ptr<TagLib::File>& file, TagLib::FileName name)
{
    auto* f = new F(name, false);
    file.reset(f);
    return f->isValid() ? f : nullptr;
}

} // namespace

bool TSourceTags::Empty() const
{
    return Title.isEmpty() && Artist.isEmpty() && Album.isEmpty() && Year.isEmpty() &&
           Genre.isEmpty() && Comment.isEmpty() && AlbumArtist.isEmpty() && Composer.isEmpty() &&
           Track == 0 && TrackCount == 0 && Disc == 0 && DiscCount == 0 && !HasPicture;
}

bool TagTakesPicture(const QByteArray& p)
{
    return !p.isEmpty() && p.size() <= LargestPicture;
}

TSourceTags ReadSourceTags(const QString& path, uint8_t format, bool withPicture)
{
    TSourceTags tags;
    const TagLib::FileName name = NameOf(path);
    TFields fields;
    TPicture picture;
    std::unique_ptr<TagLib::File> file;

    switch (format) {
    case FormatMP1:
    case FormatMP2:
    case FormatMP3: {
        auto* f = Open<TagLib::MPEG::File>(file, name);
        if (!f)
            return tags;
        if (f->hasID3v2Tag()) {
            tags.Id3v2 = true;
            fields.Add(f->ID3v2Tag()->properties());
            picture = Id3v2Picture(f->ID3v2Tag());
        }
        if (f->hasID3v1Tag())
            fields.Add(f->ID3v1Tag()->properties());
        if (f->hasAPETag())
            fields.Add(f->APETag()->properties());
        break;
    }
    case FormatFLAC: {
        auto* f = Open<TagLib::FLAC::File>(file, name);
        if (!f)
            return tags;
        fields.Add(f->properties());
        picture = XiphPicture(f->pictureList());
        if (!picture.found && f->hasID3v2Tag())
            picture = Id3v2Picture(f->ID3v2Tag());
        break;
    }
    case FormatOgg:
    case FormatOpus: {
        TagLib::Ogg::XiphComment* comment = nullptr;
        if (format == FormatOpus) {
            auto* f = new TagLib::Ogg::Opus::File(name, false);
            file.reset(f);
            comment = f->isValid() ? f->tag() : nullptr;
        } else {
            auto* f = new TagLib::Ogg::Vorbis::File(name, false);
            file.reset(f);
            comment = f->isValid() ? f->tag() : nullptr;
        }
        if (!comment)
            return tags;
        fields.Add(comment->properties());
        picture = XiphPicture(comment->pictureList());
        break;
    }
    case FormatWave: {
        auto* f = Open<TagLib::RIFF::WAV::File>(file, name);
        if (!f)
            return tags;
        if (f->hasID3v2Tag()) {
            fields.Add(f->ID3v2Tag()->properties());
            picture = Id3v2Picture(f->ID3v2Tag());
        }
        if (f->hasInfoTag())
            fields.Add(f->InfoTag()->properties());
        break;
    }
    case FormatAIFF: {
        auto* f = Open<TagLib::RIFF::AIFF::File>(file, name);
        if (!f)
            return tags;
        if (f->hasID3v2Tag()) {
            fields.Add(f->tag()->properties());
            picture = Id3v2Picture(f->tag());
        }
        break;
    }
    case FormatMP4: {
        // By the content: .mov and .mp4 files too, whatever TagLib makes of
        // their names.
        auto* f = new TagLib::MP4::File(name, false);
        file.reset(f);
        if (!f->isValid())
            return tags;
        const TagLib::PropertyMap named = f->properties();
        fields.Add(named);
        fields.Add(UnnamedFields(named, f->tag(), nullptr));
        picture = Mp4Picture(f->tag());
        tags.Compilation =
            f->tag() && f->tag()->contains("cpil") && f->tag()->item("cpil").toBool();
        break;
    }
    case FormatASF: {
        auto* f = Open<TagLib::ASF::File>(file, name);
        if (!f)
            return tags;
        const TagLib::PropertyMap named = f->properties();
        fields.Add(named);
        fields.Add(UnnamedFields(named, nullptr, f->tag()));
        picture = AsfPicture(f->tag());
        break;
    }
    case FormatAPE: {
        auto* f = Open<TagLib::APE::File>(file, name);
        if (!f)
            return tags;
        fields.Add(f->properties());
        picture = ApePicture(f->APETag());
        break;
    }
    case FormatWavPack: {
        auto* f = Open<TagLib::WavPack::File>(file, name);
        if (!f)
            return tags;
        fields.Add(f->properties());
        picture = ApePicture(f->APETag());
        break;
    }
    case FormatMusepack: {
        auto* f = Open<TagLib::MPC::File>(file, name);
        if (!f)
            return tags;
        fields.Add(f->properties());
        picture = ApePicture(f->APETag());
        break;
    }
    case FormatTTA: {
        auto* f = Open<TagLib::TrueAudio::File>(file, name);
        if (!f)
            return tags;
        fields.Add(f->properties());
        picture = Id3v2Picture(f->ID3v2Tag());
        break;
    }
    case FormatRaw:
        return tags; // bare samples
    default: {
        TagLib::FileRef ref(name, false);
        if (ref.isNull())
            return tags;
        fields.Add(ref.file()->properties());
        break;
    }
    }

    tags.Title = fields.Get("TITLE");
    tags.Artist = fields.Get("ARTIST");
    tags.Album = fields.Get("ALBUM");
    tags.Genre = fields.Get("GENRE");
    tags.AlbumArtist = fields.Get("ALBUMARTIST");
    tags.Composer = fields.Get("COMPOSER");
    tags.Comment = fields.Get("COMMENT");
    if (tags.Comment.isEmpty())
        tags.Comment = fields.Get("DESCRIPTION");
    QString date = fields.Get("DATE");
    if (date.isEmpty())
        date = fields.Get("YEAR");
    static const QRegularExpression fourDigits(QStringLiteral("\\d{4}"));
    tags.Year = fourDigits.match(date).captured();
    QString trackCount = fields.Get("TRACKTOTAL");
    if (trackCount.isEmpty())
        trackCount = fields.Get("TOTALTRACKS");
    NumberPair(fields.Get("TRACKNUMBER"), trackCount, tags.Track, tags.TrackCount);
    QString discCount = fields.Get("DISCTOTAL");
    if (discCount.isEmpty())
        discCount = fields.Get("TOTALDISCS");
    NumberPair(fields.Get("DISCNUMBER"), discCount, tags.Disc, tags.DiscCount);

    if (const QString c = fields.Get("COMPILATION"); !c.isEmpty())
        tags.Compilation = c != QLatin1String("0");
    tags.Fields = fields.All();
    tags.HasPicture = picture.found && !picture.data.isEmpty();
    if (tags.HasPicture) {
        // The bytes are kept only when asked for: a run fetches them again.
        const QByteArray bytes =
            QByteArray::fromRawData(picture.data.data(), int(picture.data.size()));
        tags.PictureTaken = TagTakesPicture(bytes);
        if (withPicture)
            tags.Picture = QByteArray(bytes.constData(), bytes.size());
    }
    if (withPicture)
        for (TSourcePicture& p : picture.all)
            if (TagTakesPicture(p.Data))
                tags.Pictures.push_back(std::move(p));
    return tags;
}
