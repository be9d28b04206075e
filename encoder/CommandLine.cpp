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

// The ID3v1 tag, as the encoder writes it; the ID3v2 tag is written after
// the run, from everything the source holds.
void AddTagArgs(ArgsBuilder& a, const TJob& job)
{
    const auto text = [&a](const char* option, const QString& value) {
        if (!value.isEmpty()) {
            a.Add(option);
            a.AddQuoted(value);
        }
    };
    a.Add("--id3v1-only");
    text("--tt", job.Title);
    text("--ta", job.Artist);
    text("--tl", job.Album);
    text("--ty", job.Year);
    // A genre outside the list has no ID3v1 number: none is given.
    if (job.Genre < NoGenre) {
        a.Add("--tg");
        a.Add(QString::number(job.Genre));
    }
    if (job.Track > 0) {
        a.Add("--tn");
        a.Add(QString::number(job.Track));
    }
    text("--tc", job.Comment);
}

} // namespace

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
