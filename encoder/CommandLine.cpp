#include "encoder/CommandLine.h"

namespace {

class ArgsBuilder
{
public:
    void Add(const QString& text) { m_args.push_back({text, false}); }
    void Add(const char* text) { Add(QString::fromLatin1(text)); }
    void AddQuoted(const QString& text) { m_args.push_back({text, true}); }
    TCommandArgs Take() { return std::move(m_args); }

private:
    TCommandArgs m_args;
};

// A level is one digit; a value above 9 (hand-edited file) counts as 9.
QString Digit(uint8_t level)
{
    return QString(QChar(u'0' + (level < 10 ? level : 9)));
}

bool IsVBR(uint8_t mode)
{
    return mode == ModeVBROld || mode == ModeVBRMix || mode == ModeVBRNew;
}

// Quote a text for the Windows C runtime's argument parser: backslashes that
// precede a double quote (or the closing quote) are doubled, and the quote
// itself is written \".
QString QuoteArgument(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    int backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out += QString(backslashes * 2 + 1, u'\\');
            out += u'"';
        } else {
            out += QString(backslashes, u'\\');
            out += c;
        }
        backslashes = 0;
    }
    out += QString(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

constexpr int Id3v1TextLength = 30;
constexpr int Id3v1CommentWithTrack = 28; // ID3v1.1 takes the last two bytes

// A text the ID3v1 tag holds as it is: the encoder stores Latin-1 there (on
// Windows too, its arguments being Unicode); anything else it would spell
// out or replace.
bool Id3v1Holds(const QString& text, int length)
{
    if (text.size() > length)
        return false;
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void AddTagArgs(ArgsBuilder& a, const TJob& job)
{
    const auto text = [&a](const char* option, const QString& value) {
        if (!value.isEmpty()) {
            a.Add(option);
            a.AddQuoted(value);
        }
    };
    const auto pair = [](int number, int count) {
        return count > 0 ? QStringLiteral("%1/%2").arg(number).arg(count) : QString::number(number);
    };
    const bool v2 = TagNeedsId3v2(job);
    if (v2) {
        // Every text whole in the ID3v2 tag; the encoder puts what fits
        // into the ID3v1 tag beside it.
        a.Add("--add-id3v2");
        a.Add("--id3v2-utf16");
    } else {
        a.Add("--id3v1-only");
    }
    text("--tt", job.Title);
    text("--ta", job.Artist);
    text("--tl", job.Album);
    text("--ty", job.Year);
    if (job.Genre < NoGenre) {
        a.Add("--tg");
        a.Add(QString::number(job.Genre));
    } else if (v2) {
        text("--tg", job.GenreName);
    }
    if (job.Track > 0) {
        a.Add("--tn");
        a.Add(v2 ? pair(job.Track, job.TrackCount) : QString::number(job.Track));
    }
    text("--tc", job.Comment);
    if (!v2)
        return;
    // --tv's frame name and '=' lead the argument; the text follows whole.
    const auto frame = [&a](const char* id, const QString& value) {
        if (!value.isEmpty()) {
            a.Add("--tv");
            a.AddQuoted(QLatin1String(id) + u'=' + value);
        }
    };
    if (job.Disc > 0)
        frame("TPOS", pair(job.Disc, job.DiscCount));
    frame("TPE2", job.AlbumArtist);
    frame("TCOM", job.Composer);
    if (!job.CoverFile.isEmpty()) {
        a.Add("--ti");
        a.AddQuoted(job.CoverFile);
    }
}

} // namespace

bool TagNeedsId3v2(const TJob& job)
{
    const int commentLength = job.Track > 0 ? Id3v1CommentWithTrack : Id3v1TextLength;
    return !Id3v1Holds(job.Title, Id3v1TextLength) || !Id3v1Holds(job.Artist, Id3v1TextLength) ||
           !Id3v1Holds(job.Album, Id3v1TextLength) || !Id3v1Holds(job.Year, 4) ||
           !Id3v1Holds(job.Comment, commentLength) ||
           (job.Genre == NoGenre && !job.GenreName.isEmpty()) ||
           (job.Track > 0 && job.TrackCount > 0) || job.Disc > 0 || !job.AlbumArtist.isEmpty() ||
           !job.Composer.isEmpty() || job.HasCover || !job.CoverFile.isEmpty() || job.SourceId3v2;
}

QString FreqToKHz(uint16_t hz)
{
    // QString::number ignores the locale, so the separator is always '.'.
    QString text = QString::number(hz * 0.001, 'g', 15).left(7);
    const int comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    return text;
}

TCommandArgs BuildCommandArgs(const TEncoderSettings& s, const TJob& job)
{
    ArgsBuilder a;
    a.Add("-q");
    a.Add(Digit(s.Quality));

    switch (s.EncMode) {
    case ModeCBR:
        a.Add("-b");
        a.Add(BitrateText(s.CBRRate));
        break;
    case ModeABR:
        a.Add("--abr");
        a.Add(BitrateText(s.CBRRate));
        break;
    case ModeVBROld:
        a.Add("--vbr-old");
        break;
    case ModeVBRMix:
        a.Add("--vbr-mtrh");
        break;
    case ModeVBRNew:
        a.Add("--vbr-new");
        break;
    default:
        break;
    }
    if (IsVBR(s.EncMode)) {
        a.Add("-b");
        a.Add(BitrateText(s.VBRSettings.MinRate));
        a.Add("-B");
        a.Add(BitrateText(s.VBRSettings.MaxRate));
        a.Add("-V");
        a.Add(Digit(s.VBRSettings.Quality));
        if (s.VBRSettings.HardLimit)
            a.Add("-F");
        if (!s.VBRSettings.AddTag)
            a.Add("-t");
    }

    static const char* const channels[] = {nullptr, "-mm", "-ms", "-mj", "-mf", "-ma"};
    if (s.Channels >= 1 && s.Channels <= 5)
        a.Add(channels[s.Channels]);

    static const char* const rates[] = {nullptr, "8",  "11.025", "12",   "16",
                                        "22.05", "24", "32",     "44.1", "48"};
    if (s.SampleRate >= 1 && s.SampleRate <= 9) {
        a.Add("--resample");
        a.Add(rates[s.SampleRate]);
    }

    const TFilterSettings& f = s.FilterSettings;
    if (f.NoFilters)
        a.Add("-k");
    const struct
    {
        const char* option;
        const TFilterValue& value;
    } filters[] = {{"--lowpass", f.Lowpass},
                   {"--lowpass-width", f.LowpassWidth},
                   {"--highpass", f.Highpass},
                   {"--highpass-width", f.HighpassWidth}};
    for (const auto& filter : filters) {
        if (filter.value.Enabled) {
            a.Add(filter.option);
            a.Add(FreqToKHz(filter.value.Freq));
        }
    }

    if (s.MaskOptions.ATHOnly)
        a.Add("--athonly");
    if (s.MaskOptions.NoShortBlocks)
        a.Add("--noshort");
    if (s.MaskOptions.VoiceMode)
        a.Add("--voice");

    const TStreamOptions& st = s.StreamOptions;
    if (!st.Original)
        a.Add("-o");
    if (st.Copyrighted)
        a.Add("-c");
    if (st.AddCRC)
        a.Add("-p");
    if (!st.UseBitRes)
        a.Add("--nores");
    if (st.FreeForm)
        a.Add("--freeformat");
    if (st.StrictISO)
        a.Add("--strictly-enforce-ISO");

    if (job.AddTag)
        AddTagArgs(a, job);

    // No --ogginput: LAME reads Ogg Vorbis through libsndfile unasked (Debian's
    // lame and the LAME.exe built for Windows alike) and refuses the option.
    const char* const formats[] = {nullptr,      "--mp1input", "--mp2input",
                                   "--mp3input", nullptr,      "-r"};
    if (job.Format >= 1 && job.Format <= 5 && formats[job.Format])
        a.Add(formats[job.Format]);

    a.AddQuoted(job.InFile);
    a.AddQuoted(job.OutFile);
    return a.Take();
}

QString RenderArgumentText(const TCommandArgs& args)
{
    QString text;
    for (const TCommandArg& arg : args) {
        text += u' ';
        text += arg.Quoted ? QuoteArgument(arg.Text) : arg.Text;
    }
    return text;
}

QStringList ArgumentList(const TCommandArgs& args)
{
    QStringList list;
    list.reserve(int(args.size()));
    for (const TCommandArg& arg : args)
        list << arg.Text;
    return list;
}

QString BuildCommandLine(const TJob& job)
{
    return RenderArgumentText(BuildCommandArgs(CurrentSettings, job));
}
