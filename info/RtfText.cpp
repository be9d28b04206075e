#include "info/RtfText.h"

#include "desktop/Fonts.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPen>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLength>

#include <cmath>

namespace {

int TwipsToPixels(int twips)
{
    return int(std::lround(twips / 15.0));
}

// Where Wingdings is missing its smiley comes from any font that has one.
QString WithoutWingdings(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('J'))
            c = QChar(0x263A);
    return text;
}

QTextCharFormat CharFormat(const TRtfDocument& rtf, const TRtfCharFormat& f, bool& wingdings)
{
    QTextCharFormat c;
    const QString family = rtf.FontOf(f).Name;
    wingdings = family.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0 &&
                !QFontDatabase::hasFamily(family);
    if (!family.isEmpty() && !wingdings)
        c.setFontFamilies(QStringList{family});
    c.setFontStyleHint(QFont::SansSerif);
    // Half points to pixels at 96 dpi, rounded as Windows rounds font heights.
    c.setProperty(QTextFormat::FontPixelSize, int(std::lround(f.HalfPoints * 2 / 3.0)));
    c.setFontWeight(f.Bold ? QFont::Bold : QFont::Normal);
    if (f.Bold) // as the window's bold captions
        c.setFont(EvenBold(c.font()), QTextCharFormat::FontPropertiesSpecifiedOnly);
    c.setFontItalic(f.Italic);
    c.setFontUnderline(f.Underline);
    const TRtfColor colour = rtf.ColorOf(f);
    if (!colour.Auto)
        c.setForeground(QColor(colour.Red, colour.Green, colour.Blue));
    // Its letters drawn wider by an outline in their own colour, as the
    // window's captions are overstruck.
    if (const qreal overstrike = BoldOverstrike(c.font()); overstrike > 0) {
        const QColor ink =
            colour.Auto ? QGuiApplication::palette().color(QPalette::Text) : c.foreground().color();
        c.setTextOutline(QPen(ink, overstrike, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    return c;
}

QTextBlockFormat BlockFormat(const TRtfParagraph& p)
{
    QTextBlockFormat b;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                           Qt::AlignJustify};
    b.setAlignment(aligns[p.Align]);
    b.setLeftMargin(TwipsToPixels(p.LeftIndent));
    if (p.BottomBorder) {
        // The line under the paragraph, the width of the page.
        b.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                      QTextLength(QTextLength::PercentageLength, 100));
        b.setBottomMargin(TwipsToPixels(p.BorderSpace + p.BorderWidth));
    }
    return b;
}

} // namespace

void FillTextDocument(QTextDocument& target, const TRtfDocument& rtf)
{
    target.clear();
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    bool first = true;
    bool wingdings = false;
    for (const TRtfParagraph& p : rtf.Paragraphs) {
        const QTextCharFormat end = CharFormat(rtf, p.EndFormat, wingdings);
        if (first)
            cursor.setBlockFormat(BlockFormat(p));
        else
            cursor.insertBlock(BlockFormat(p), end);
        cursor.setBlockCharFormat(end);
        first = false;
        for (const TRtfParagraph::Run& run : p.Runs) {
            const QTextCharFormat format = CharFormat(rtf, run.Format, wingdings);
            cursor.insertText(wingdings ? WithoutWingdings(run.Text) : run.Text, format);
        }
    }
    cursor.endEditBlock();
}
