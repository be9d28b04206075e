/*
 * Turns RTF bytes into a TRtfDocument in one forward pass. Read() sends braces to a stack of group
 * states, backslashes to ControlWord() and other bytes to Byte(); State.Dest then decides whether
 * a character becomes text, part of a font or style name, a colour separator or nothing. Text
 * gathers as runs in Current until EndParagraph() joins it with the paragraph properties in State
 * and appends it to Doc. Malformed input is skipped or clamped, not reported, so the caller gets
 * whatever could be read.
 */
#include "info/RtfReader.h"

#include "presets/Windows1252.h"

#include <QByteArray>
#include <QChar>

#include <vector>

namespace {

// Where the characters of the current group go. It is part of the group state, so a closing brace
// brings back the outer destination.
enum class Destination
{
    Text,
    FontTable,
    ColorTable,
    StyleSheet,
    Skip
};

// What a group passes on to its inner groups and gets back at its end.
struct TGroupState
{
    Destination Dest = Destination::Text;
    TRtfCharFormat Char;
    TRtfParagraph Para; // paragraph properties only, no runs
    int UnicodeSkip = 1;
    bool BorderBottom = false; // \brdrb selected the side the border words describe
};

// Control word parameters saturate instead of overflowing.
constexpr int ParamLimit = 1000000000;
// Limits the memory taken by input made of opening braces.
constexpr size_t MaxDepth = 1000;

// For one reading of one input, since position and result are members. In is only a view, so the
// bytes must outlive the parser.
class TRtfParser
{
public:
    explicit TRtfParser(QByteArrayView rtf) : In(rtf)
    {
        // Decodes all 256 byte values once, so that Ansi.at(b) is a plain lookup. This relies on
        // the decoder giving one character per byte.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        Ansi = DecodeWindows1252(all);
    }

    TRtfDocument Read()
    {
        Stack.reserve(16);
        while (Pos < In.size() && !Done) {
            const char c = In[Pos++];
            switch (c) {
            case '{':
                // Beyond any sensible depth groups are only counted: their
                // formatting then lasts until the deepest kept group ends.
                if (Stack.size() < MaxDepth)
                    Stack.push_back(State);
                else
                    ++Uncounted;
                Skip = 0;
                break;
            case '}':
                EndGroup();
                break;
            case '\\':
                ControlWord();
                break;
            // Raw line breaks only wrap the RTF source. They are not text and do not count as
            // skipped fallback characters.
            case '\r':
            case '\n':
                break;
            default:
                Byte(uchar(c));
            }
        }
        EndParagraph(false);
        return Doc;
    }

private:
    QByteArrayView In;
    qsizetype Pos = 0;
    bool Done = false;
    QString Ansi;
    TRtfDocument Doc;
    TGroupState State;
    std::vector<TGroupState> Stack;
    qsizetype Uncounted = 0; // groups opened beyond MaxDepth
    TRtfParagraph Current;   // the runs of the paragraph being read
    int Skip = 0;            // characters still to skip after \u
    int TableEntry = 0;      // font or style number being defined
    QString TableName;
    TRtfColor Color;
    // Tells an entry without components, which means the automatic colour, from an explicit black.
    bool ColorSeen = false;

    void EndGroup()
    {
        // Before the state is restored, because EndTableEntry() needs the inner destination to
        // know which table the name belongs to.
        if (State.Dest == Destination::FontTable || State.Dest == Destination::StyleSheet)
            EndTableEntry();
        Skip = 0;
        // Uncounted groups are the innermost, so they close first. After 1002 opening braces 1000
        // states are stacked; two closings lower the count and the third restores a state.
        if (Uncounted > 0) {
            --Uncounted;
            return;
        }
        if (Stack.empty()) {
            Done = true; // a close without an open: the document is over
            return;
        }
        State = Stack.back();
        Stack.pop_back();
        // The outermost group has ended: so has the document.
        Done = Stack.empty();
    }

    void EndTableEntry()
    {
        // An empty name stores nothing. In {\f0 Arial;} the semicolon files the name, and the
        // closing brace arriving here again must not overwrite it.
        const QString name = TableName.trimmed();
        TableName.clear();
        if (State.Dest == Destination::FontTable) {
            if (!name.isEmpty())
                Doc.Fonts[TableEntry].Name = name;
        } else {
            // Negative numbers mark character and section styles, whose names are not kept.
            if (!name.isEmpty() && TableEntry >= 0)
                Doc.Styles[TableEntry] = name;
            TableEntry = 0; // the next entry without \s is style 0
        }
    }

    int Parameter(bool& has)
    {
        bool negative = false;
        // A minus belongs to the parameter only when a digit follows; otherwise it stays in the
        // input as text.
        if (Pos < In.size() && In[Pos] == '-' && Pos + 1 < In.size() && IsDigit(In[Pos + 1])) {
            negative = true;
            ++Pos;
        }
        // Lets callers tell a bare \b from \b0, as both return 0.
        has = Pos < In.size() && IsDigit(In[Pos]);
        int value = 0;
        while (Pos < In.size() && IsDigit(In[Pos])) {
            const int digit = In[Pos++] - '0';
            // Tests before multiplying, so the int cannot overflow. With value 100000000 and digit
            // 5 the bound is 99999999, so the result stays at ParamLimit; further digits are still
            // consumed.
            value = value > (ParamLimit - digit) / 10 ? ParamLimit : value * 10 + digit;
        }
        return negative ? -value : value;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    void ControlWord()
    {
        // A backslash as the very last byte stands for nothing.
        if (Pos >= In.size())
            return;
        const char first = In[Pos];
        if (!IsLetter(first)) {
            ++Pos;
            ControlSymbol(first);
            return;
        }
        const qsizetype start = Pos;
        while (Pos < In.size() && IsLetter(In[Pos]))
            ++Pos;
        const QByteArrayView word = In.sliced(start, Pos - start);
        bool has = false;
        const int param = Parameter(has);
        // One space ends the word and belongs to it; a second one is text.
        if (Pos < In.size() && In[Pos] == ' ')
            ++Pos;
        Word(word, has, param);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\':
        // Escaped characters take the same way as plain bytes, so they count as fallback
        // characters and follow the current destination.
        case '{':
        case '}':
            Byte(uchar(c));
            break;
        case '\'': {
            // Two hex digits; a cut or malformed escape stands for nothing.
            const int hi = Pos < In.size() ? HexValue(In[Pos]) : -1;
            const int lo = hi >= 0 && Pos + 1 < In.size() ? HexValue(In[Pos + 1]) : -1;
            // Only valid digits are consumed. In \'4g the 4 goes with the escape, and the g is
            // then read as ordinary input.
            if (hi >= 0)
                ++Pos;
            if (lo >= 0) {
                ++Pos;
                // \'e4 gives 14 * 16 + 4 = 228, which is ä in Windows-1252.
                Byte(uchar(hi * 16 + lo));
            } else if (Skip > 0) {
                // A broken escape still counts as one fallback character.
                --Skip;
            }
            break;
        }
        case '~':
            Character(QChar(0x00A0));
            break;
        case '_':
            Character(QChar(0x2011));
            break;
        case '*':
            // An optional destination: none of ours, so the group is skipped.
            State.Dest = Destination::Skip;
            break;
        case '\r':
        case '\n':
            // A backslash directly before a line break means the same as \par.
            Word("par", false, 0);
            break;
        default: // \- (optional hyphen), \: and the rest
            break;
        }
    }

    void Word(QByteArrayView w, bool has, int param)
    {
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !has || param != 0;
        // Stands before the test for skipped groups, since a skipped picture may hold binary data
        // with braces in it. A length beyond the input moves Pos just to its end, and a negative
        // one counts as zero.
        if (w == "bin") {
            // Binary data: never read as RTF, wherever it stands.
            Pos += qMin(qsizetype(qMax(param, 0)), In.size() - Pos);
            return;
        }
        if (State.Dest == Destination::Skip)
            return;
        // Destinations
        if (w == "fonttbl") {
            State.Dest = Destination::FontTable;
            TableEntry = 0;
        } else if (w == "colortbl") {
            State.Dest = Destination::ColorTable;
            Color = TRtfColor();
            ColorSeen = false;
        } else if (w == "stylesheet") {
            State.Dest = Destination::StyleSheet;
            TableEntry = 0;
        } else if (w == "info" || w == "pict" || w == "object" || w == "header" || w == "footer" ||
                   w == "headerl" || w == "headerr" || w == "headerf" || w == "footerl" ||
                   w == "footerr" || w == "footerf" || w == "footnote" || w == "fldinst" ||
                   w == "xe" || w == "tc") {
            // Drops the content up to the end of the group. With \fldinst skipped, a field shows
            // its result text without the instruction behind it.
            State.Dest = Destination::Skip;
        } else if (State.Dest == Destination::ColorTable) {
            ColorWord(w, param);
        } else if (State.Dest == Destination::FontTable && w == "f") {
            // Files a name that had no closing semicolon under the old number before TableEntry
            // changes.
            EndTableEntry();
            TableEntry = param;
            // The subscript alone creates the entry, so the font is known even if no name follows.
            Doc.Fonts[param];
        } else if (State.Dest == Destination::FontTable && w == "fcharset") {
            Doc.Fonts[TableEntry].Charset = param;
        } else if (State.Dest == Destination::StyleSheet && (w == "s" || w == "cs" || w == "ds")) {
            EndTableEntry();
            // \s3 gives 3, but \cs10 gives -11. The separate negative range keeps a character
            // style from overwriting the paragraph style of the same number.
            TableEntry = w == "s" ? param : -1 - qMax(param, 0);
        } else if (w == "deff") {
            Doc.DefaultFont = param;
            // Text before the first \f or \plain uses the default font too.
            State.Char.Font = param;
        } else if (w == "uc") {
            State.UnicodeSkip = qBound(0, param, 16);
        } else if (w == "u" && has) {
            Unicode(param);
            Skip = State.UnicodeSkip;
            return; // the skip starts after this word
        } else if (State.Dest != Destination::Text) {
            // Formatting inside the tables belongs to the entries: not used.
        } else if (!FormatWord(w, has, param, on)) {
            TextWord(w);
        }
        if (Skip > 0)
            --Skip;
    }

    void ColorWord(QByteArrayView w, int param)
    {
        const int v = qBound(0, param, 255);
        if (w == "red")
            Color.Red = v;
        else if (w == "green")
            Color.Green = v;
        else if (w == "blue")
            Color.Blue = v;
        else
            return;
        // A single component is enough to make the entry explicit. Other words return above and
        // leave it automatic.
        Color.Auto = false;
        ColorSeen = true;
    }

    // Returns false for words that are not formatting, so that Word() can try them as characters.
    // Apart from \par, the words change only State and so lose their effect when the group ends.
    bool FormatWord(QByteArrayView w, bool has, int param, bool on)
    {
        TRtfCharFormat& c = State.Char;
        TRtfParagraph& p = State.Para;
        if (w == "plain") {
            c = TRtfCharFormat();
            c.Font = Doc.DefaultFont;
        } else if (w == "b") {
            c.Bold = on;
        } else if (w == "i") {
            c.Italic = on;
        } else if (w == "ul") {
            c.Underline = on;
        } else if (w == "ulnone") {
            c.Underline = false;
        } else if (w == "fs") {
            // The size counts half points: \fs19 is 9.5 points. A missing, zero or negative size
            // falls back to 24, that is 12 points.
            c.HalfPoints = has && param > 0 ? qMin(param, 3276) : 24;
        } else if (w == "f") {
            c.Font = param;
        } else if (w == "cf") {
            c.Color = qMax(param, 0);
        } else if (w == "pard") {
            p = TRtfParagraph();
            State.BorderBottom = false;
        } else if (w == "ql") {
            p.Align = TRtfParagraph::Left;
        } else if (w == "qc") {
            p.Align = TRtfParagraph::Center;
        } else if (w == "qr") {
            p.Align = TRtfParagraph::Right;
        } else if (w == "qj") {
            p.Align = TRtfParagraph::Justify;
        } else if (w == "li") {
            p.LeftIndent = qBound(-31680, param, 31680);
        } else if (w == "s") {
            p.Style = param;
        } else if (w == "brdrb") {
            State.BorderBottom = true;
            p.BottomBorder = true;
        } else if (w == "brdrt" || w == "brdrl" || w == "brdrr" || w == "box") {
            // Deselects the bottom side, so the words that follow do not alter it:
            // \brdrb\brdrw15\brdrt\brdrw30 leaves the bottom border at 15.
            State.BorderBottom = false;
        } else if (w == "brdrw") {
            if (State.BorderBottom)
                p.BorderWidth = qBound(0, param, 255);
        } else if (w == "brsp") {
            if (State.BorderBottom)
                p.BorderSpace = qBound(0, param, 31680);
        } else if (w == "brdrnone") {
            if (State.BorderBottom)
                p.BottomBorder = false;
        } else if (w == "par") {
            // The paragraph properties stay in State, so the next paragraph inherits them until
            // \pard.
            EndParagraph(true);
        } else {
            return false;
        }
        return true;
    }

    // Words not in the table are ignored, so unknown control words leave no trace in the text.
    // \line becomes a line separator within the paragraph.
    void TextWord(QByteArrayView w)
    {
        static const struct
        {
            const char* Word;
            char16_t Char;
        } words[] = {{"tab", u'\t'},        {"line", 0x2028},      {"emdash", 0x2014},
                     {"endash", 0x2013},    {"lquote", 0x2018},    {"rquote", 0x2019},
                     {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}};
        for (const auto& t : words)
            if (w == t.Word) {
                Character(QChar(t.Char));
                return;
            }
    }

    void Unicode(int n)
    {
        // For example, -10179 becomes 55357, or 0xD83D, the first half of a surrogate pair.
        if (n < 0)
            n += 65536; // written as a signed 16-bit number
        if (n < 0 || n > 0xFFFF)
            return;
        Character(QChar(char16_t(n)));
    }

    void Byte(uchar b)
    {
        // Checked before the destination, so a fallback character is dropped in font and style
        // names as well.
        if (Skip > 0) {
            --Skip;
            return;
        }
        switch (State.Dest) {
        case Destination::Text:
            if (b == '\t' || b >= 0x20) {
                // Charset 2 marks a symbol font, whose byte values number its own glyphs, so they
                // are not decoded. value() gives a default for an unknown font without adding it.
                const bool symbol = Doc.Fonts.value(State.Char.Font).Charset == 2;
                Character(symbol ? QChar(b) : Ansi.at(b));
            }
            break;
        case Destination::FontTable:
        case Destination::StyleSheet:
            if (b == ';')
                EndTableEntry();
            else if (b >= 0x20)
                TableName += Ansi.at(b);
            break;
        case Destination::ColorTable:
            if (b == ';') {
                // Entries without components are appended too, because \cf refers to colours by
                // position: in \colortbl;\red255; the automatic colour is 0 and red is 1.
                Doc.Colors.append(ColorSeen ? Color : TRtfColor());
                Color = TRtfColor();
                ColorSeen = false;
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void Character(QChar ch)
    {
        if (State.Dest != Destination::Text)
            return;
        // A lone half of a surrogate pair would make the text invalid.
        QList<TRtfParagraph::Run>& runs = Current.Runs;
        if (ch.isLowSurrogate() && !runs.isEmpty() && !runs.back().Text.isEmpty() &&
            runs.back().Text.back().isHighSurrogate() && runs.back().Format == State.Char) {
            runs.back().Text += ch;
            return;
        }
        // Whatever comes now, a waiting first half can no longer be completed. A second half that
        // gets this far has no partner and is replaced as well.
        DropLoneHighSurrogate();
        if (ch.isLowSurrogate())
            ch = QChar(QChar::ReplacementCharacter);
        // Characters in the same format share a run; a change of format starts a new one.
        if (runs.isEmpty() || !(runs.back().Format == State.Char))
            runs.append({State.Char, QString()});
        runs.back().Text += ch;
    }

    void DropLoneHighSurrogate()
    {
        QList<TRtfParagraph::Run>& runs = Current.Runs;
        if (!runs.isEmpty() && !runs.back().Text.isEmpty() &&
            runs.back().Text.back().isHighSurrogate())
            runs.back().Text.back() = QChar(QChar::ReplacementCharacter);
    }

    // With mark set, as for \par, an empty paragraph is kept as a blank line. At the end of the
    // input only remaining text makes a paragraph.
    void EndParagraph(bool mark)
    {
        DropLoneHighSurrogate();
        // Text after the last \par still shows, as its own paragraph.
        if (!mark && Current.Runs.isEmpty())
            return;
        TRtfParagraph p = State.Para;
        p.Runs = std::move(Current.Runs);
        // The format in force at the paragraph's end, so that a paragraph without runs has one
        // too.
        p.EndFormat = State.Char;
        Doc.Paragraphs.append(std::move(p));
        // The runs were moved out, which leaves them unspecified, so the next paragraph starts
        // from a fresh object.
        Current = TRtfParagraph();
    }
};

} // namespace

TRtfDocument ReadRtf(QByteArrayView rtf)
{
    // A new parser for every call, so no state carries over from one document to the next.
    return TRtfParser(rtf).Read();
}
