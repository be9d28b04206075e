#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

// What the help text needs of RTF, read into plain records: fonts, colours,
// style names, and paragraphs of runs of equally formatted text. Control
// words it does not know are skipped; so are the groups of destinations it
// does not know. Any byte sequence reads to some document.

struct TRtfFont
{
    QString Name;
    int Charset = 0; // 2: a symbol font, its bytes are not Windows-1252
};

struct TRtfColor
{
    bool Auto = true; // the entry without a value: the default text colour
    int Red = 0, Green = 0, Blue = 0;
};

struct TRtfCharFormat
{
    int Font = 0;
    int HalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false;
    int Color = 0; // index into the colour table
    bool operator==(const TRtfCharFormat& o) const
    {
        return Font == o.Font && HalfPoints == o.HalfPoints && Bold == o.Bold &&
               Italic == o.Italic && Underline == o.Underline && Color == o.Color;
    }
};

struct TRtfParagraph
{
    enum Alignment
    {
        Left,
        Center,
        Right,
        Justify
    };
    Alignment Align = Left;
    int LeftIndent = 0; // twips
    int Style = 0;
    bool BottomBorder = false;
    int BorderWidth = 0; // twips
    int BorderSpace = 0; // twips
    struct Run
    {
        TRtfCharFormat Format;
        QString Text;
    };
    QList<Run> Runs;
    TRtfCharFormat EndFormat; // the format of the paragraph mark
};

struct TRtfDocument
{
    int DefaultFont = 0;
    QMap<int, TRtfFont> Fonts;
    QList<TRtfColor> Colors;
    QMap<int, QString> Styles;
    QList<TRtfParagraph> Paragraphs;

    TRtfFont FontOf(const TRtfCharFormat& f) const { return Fonts.value(f.Font); }
    TRtfColor ColorOf(const TRtfCharFormat& f) const { return Colors.value(f.Color); }
};

TRtfDocument ReadRtf(QByteArrayView rtf);
