// The RTF reader, on the help text and on odd or broken input, and the help
// text as the view shows it.
#include "info/HelpText.h"
#include "info/RtfReader.h"
#include "info/RtfText.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

TRtfDocument Help()
{
    return ReadRtf(QByteArrayView(HelpText, qstrlen(HelpText)));
}

QString Text(const TRtfParagraph& p)
{
    QString s;
    for (const TRtfParagraph::Run& r : p.Runs)
        s += r.Text;
    return s;
}

// Paragraphs separated by '|'.
QString Text(const TRtfDocument& d)
{
    QStringList list;
    for (const TRtfParagraph& p : d.Paragraphs)
        list << Text(p);
    return list.join(QLatin1Char('|'));
}

QList<const TRtfParagraph*> WithStyle(const TRtfDocument& d, const QString& name)
{
    const int style = d.Styles.key(name, -1);
    QList<const TRtfParagraph*> list;
    for (const TRtfParagraph& p : d.Paragraphs)
        if (p.Style == style)
            list << &p;
    return list;
}

const QStringList Headings = {QStringLiteral("Allgemeine Bedienung"), QStringLiteral("Bugs"),
                              QStringLiteral("Versionsgeschichte"), QStringLiteral("Disclaimer")};

} // namespace

class TestRtf : public QObject
{
    Q_OBJECT
private slots:
    void helpDocument();
    void helpInTheView();
    void text_data();
    void text();
    void formats();
    void malformed_data();
    void malformed();
};

void TestRtf::helpDocument()
{
    const TRtfDocument d = Help();
    QCOMPARE(d.FontOf({}).Name, QStringLiteral("Tahoma"));
    QCOMPARE(d.Fonts.value(1).Name, QStringLiteral("Verdana"));
    QCOMPARE(d.Fonts.value(2).Name, QStringLiteral("Wingdings"));
    QCOMPARE(d.Fonts.value(2).Charset, 2);
    QCOMPARE(d.Colors.size(), 17); // the default entry and the 16 Windows colours
    QVERIFY(d.Colors[0].Auto);

    const auto headings = WithStyle(d, QStringLiteral("Ü1"));
    QStringList texts;
    for (const TRtfParagraph* p : headings) {
        texts << Text(*p);
        QVERIFY(p->BottomBorder);
        QCOMPARE(p->BorderWidth, 15);
        QCOMPARE(p->BorderSpace, 20);
        for (const TRtfParagraph::Run& r : p->Runs) {
            QCOMPARE(d.FontOf(r.Format).Name, QStringLiteral("Verdana"));
            QCOMPARE(r.Format.HalfPoints, 28);
            QVERIFY(r.Format.Bold && r.Format.Italic);
            const TRtfColor navy = d.ColorOf(r.Format);
            QVERIFY(!navy.Auto && navy.Red == 0 && navy.Green == 0 && navy.Blue == 128);
        }
    }
    QCOMPARE(texts, Headings);

    QStringList versions;
    for (const TRtfParagraph* p : WithStyle(d, QStringLiteral("HistVer"))) {
        versions << Text(*p);
        QVERIFY(p->Runs.front().Format.Bold);
    }
    QCOMPARE(versions, QStringList({"Version 1.0.0.x", "Version 1.1.0.x", "Version 1.2.0.x",
                                    "Version 2.3.89.1 (Ferlo/389)"}));
    const auto history = WithStyle(d, QStringLiteral("HistText"));
    QCOMPARE(history.size(), 4);
    for (const TRtfParagraph* p : history)
        QCOMPARE(p->LeftIndent, 284);
    // The last entry ends with the smiley: Wingdings 74 at 10 pt.
    const TRtfParagraph::Run& smiley = history.back()->Runs.back();
    QCOMPARE(smiley.Text, QStringLiteral("J"));
    QCOMPARE(d.FontOf(smiley.Format).Name, QStringLiteral("Wingdings"));
    QCOMPARE(smiley.Format.HalfPoints, 20);

    // Body text: justified Tahoma 10 pt; bold only the three words.
    QStringList bold;
    for (const TRtfParagraph& p : d.Paragraphs) {
        if (p.Style != 0 || p.Runs.isEmpty())
            continue;
        QCOMPARE(p.Align, TRtfParagraph::Justify);
        for (const TRtfParagraph::Run& r : p.Runs) {
            QCOMPARE(d.FontOf(r.Format).Name, QStringLiteral("Tahoma"));
            QCOMPARE(r.Format.HalfPoints, 20);
            if (r.Format.Bold)
                bold << r.Text;
        }
    }
    QCOMPARE(bold, QStringList({"Sie", "mich", "extrem"}));

    const QString all = Text(d);
    QVERIFY(all.contains(QStringLiteral("»Automatisch«")));
    QVERIFY(all.contains(QStringLiteral("64 kbps bei 44 kHz")));
    // How the keys reach the context menu's entries from an edit.
    QVERIFY(all.contains(QStringLiteral("Umschalt+F10, dann der unterstrichene Buchstabe")));
    for (const char* address : {"@", "http", "www.", ".org", ".de"})
        QVERIFY2(!all.contains(QLatin1String(address)), address);
}

void TestRtf::helpInTheView()
{
    QTextDocument doc;
    FillTextDocument(doc, Help());
    QStringList headings;
    bool smiley = false;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextCharFormat f = b.begin().fragment().charFormat();
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            headings << b.text();
            QCOMPARE(f.fontFamilies().toStringList(), QStringList{"Verdana"});
            QCOMPARE(f.foreground().color(), QColor(0, 0, 128));
            QCOMPARE(f.fontWeight(), int(QFont::Bold));
            QVERIFY(f.fontItalic());
            QCOMPARE(f.intProperty(QTextFormat::FontPixelSize), 19);
        }
        if (b.text().startsWith(QLatin1String("LAME 3.89"))) {
            QCOMPARE(b.blockFormat().leftMargin(), 19.0);
            const QChar last = b.text().back();
            if (QFontDatabase::hasFamily(QStringLiteral("Wingdings")))
                QCOMPARE(last, QLatin1Char('J'));
            else
                QCOMPARE(last, QChar(0x263A));
            smiley = true;
        }
        if (b.text().startsWith(QLatin1String("Dieses Programm"))) {
            QCOMPARE(b.blockFormat().alignment(), Qt::AlignJustify);
            QStringList bold;
            for (auto i = b.begin(); !i.atEnd(); ++i) {
                const QTextCharFormat c = i.fragment().charFormat();
                QCOMPARE(c.intProperty(QTextFormat::FontPixelSize), 13);
                if (c.fontWeight() == QFont::Bold)
                    bold << i.fragment().text();
            }
            QCOMPARE(bold, QStringList({"Sie", "mich", "extrem"}));
        }
    }
    QCOMPARE(headings, Headings);
    QVERIFY(smiley);
}

void TestRtf::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text"); // paragraphs separated by '|'

    QTest::newRow("Windows-1252 escapes")
        << QByteArray(R"({\rtf1 a\'e4\'80\'9fb})") << QStringLiteral("aä€Ÿb");
    QTest::newRow("symbol font bytes")
        << QByteArray(R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}}\f1\'80J})")
        << QStringLiteral("\u0080J");
    QTest::newRow("\\u skips one") << QByteArray(R"({\rtf1 \u8364?x})") << QStringLiteral("€x");
    QTest::newRow("\\uc2") << QByteArray(R"({\rtf1 {\uc2\u8364\'80yz}z})") << QStringLiteral("€zz");
    QTest::newRow("\\uc0") << QByteArray(R"({\rtf1 \uc0\u252 x})") << QStringLiteral("üx");
    QTest::newRow("negative \\u") << QByteArray(R"({\rtf1 \u-4064?})") << QStringLiteral("\uF020");
    QTest::newRow("surrogate pair")
        << QByteArray(R"({\rtf1 \u-10179?\u-8704?})") << QStringLiteral("\U0001F600");
    QTest::newRow("lone surrogates")
        << QByteArray(R"({\rtf1 \u55357?x\u56832?})") << QStringLiteral("\uFFFDx\uFFFD");
    QTest::newRow("escaped symbols")
        << QByteArray(R"({\rtf1 \\\{\}\~\-\_})") << QStringLiteral("\\{}\u00A0\u2011");
    QTest::newRow("text words") << QByteArray(R"({\rtf1 a\tab b\line c\emdash\lquote\rdblquote})")
                                << QStringLiteral("a\tb\u2028c\u2014\u2018\u201D");
    QTest::newRow("unknown words")
        << QByteArray(R"({\rtf1 \foo12 a\bar-3 b\zz})") << QStringLiteral("ab");
    QTest::newRow("skipped destinations")
        << QByteArray(R"({\rtf1{\*\generator Riched20;}{\info{\title T}}x{\*\bkmkstart y}z})")
        << QStringLiteral("xz");
    QTest::newRow("tables are no text")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 A;}}{\colortbl;\red1;}{\stylesheet{\s1 H;}}text})")
        << QStringLiteral("text");
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 a\\par b\\par\\par c\\\r\nd}")
                                << QStringLiteral("a|b||c|d");
    QTest::newRow("line ends are no text")
        << QByteArray("{\\rtf1 a\r\nb\nc\rd}") << QStringLiteral("abcd");
    QTest::newRow("binary data") << QByteArray(R"({\rtf1 a\bin3 {\}x})") << QStringLiteral("ax");
    QTest::newRow("after the end") << QByteArray(R"({\rtf1 a}b{c})") << QStringLiteral("a");
}

void TestRtf::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(Text(ReadRtf(rtf)), text);
}

void TestRtf::formats()
{
    const TRtfDocument d = ReadRtf(QByteArrayView(
        R"({\rtf1\deff1{\fonttbl{\f0 Zero;}{\f1 One;}{\f2 Two;}}{\colortbl;\red255\green0\blue0;}
{\stylesheet{\s0 Normal;}{\s7\qc Seven;}{Unnumbered;}}
\b a\b0 b\i c\plain d{\ul\f2\cf1\fs30 e}f\fs18 g\fs0 k\par
\pard\s7\qc\li200\brdrb\brdrs\brdrw15\brsp20\brdrt\brdrw30 h\par
\pard i\par})"));
    QCOMPARE(d.Styles.value(0), QStringLiteral("Unnumbered")); // the later entry wins
    QCOMPARE(d.Styles.value(7), QStringLiteral("Seven"));
    QCOMPARE(d.Paragraphs.size(), 3);
    const auto& runs = d.Paragraphs[0].Runs;
    QCOMPARE(runs.size(), 8);
    QStringList texts;
    for (const auto& r : runs)
        texts << r.Text;
    QCOMPARE(texts, QStringList({"a", "b", "c", "d", "e", "f", "g", "k"}));
    QVERIFY(runs[0].Format.Bold && !runs[1].Format.Bold);
    QVERIFY(runs[2].Format.Italic && !runs[3].Format.Italic);
    QCOMPARE(runs[3].Format.Font, 1); // \plain returns to the default font
    QVERIFY(runs[4].Format.Underline);
    QCOMPARE(d.FontOf(runs[4].Format).Name, QStringLiteral("Two"));
    QCOMPARE(d.ColorOf(runs[4].Format).Red, 255);
    QCOMPARE(runs[4].Format.HalfPoints, 30);
    QCOMPARE(runs[5].Format, runs[3].Format); // the group's end restores
    QCOMPARE(runs[6].Format.HalfPoints, 18);
    QCOMPARE(runs[7].Format.HalfPoints, 24); // \fs0 is the default size

    const TRtfParagraph& h = d.Paragraphs[1];
    QCOMPARE(h.Style, 7);
    QCOMPARE(h.Align, TRtfParagraph::Center);
    QCOMPARE(h.LeftIndent, 200);
    QVERIFY(h.BottomBorder);
    QCOMPARE(h.BorderWidth, 15); // \brdrw30 belongs to the top border
    QCOMPARE(h.BorderSpace, 20);
    const TRtfParagraph& i = d.Paragraphs[2];
    QCOMPARE(i.Align, TRtfParagraph::Left);
    QVERIFY(!i.BottomBorder && i.LeftIndent == 0 && i.Style == 0);
}

void TestRtf::malformed_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    QTest::newRow("unclosed groups") << QByteArray(R"({\rtf1 {\b abc)") << QStringLiteral("abc");
    QTest::newRow("closed too often") << QByteArray(R"(}}}abc)") << QString();
    QTest::newRow("no group at all") << QByteArray("plain text") << QStringLiteral("plain text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("lone backslash") << QByteArray("{a\\") << QStringLiteral("a");
    QTest::newRow("cut escape") << QByteArray("{a\\'") << QStringLiteral("a");
    QTest::newRow("cut escape, one digit") << QByteArray("{a\\'4") << QStringLiteral("a");
    QTest::newRow("bad hex digit") << QByteArray("{a\\'4gb}") << QStringLiteral("agb");
    QTest::newRow("\\u without number") << QByteArray("{a\\u b\\u-c}") << QStringLiteral("ab-c");
    QTest::newRow("\\u out of range") << QByteArray("{a\\u99999999 xb}") << QStringLiteral("ab");
    QTest::newRow("huge \\uc") << QByteArray("{\\uc999999999\\u65 0123456789abcdefXY}")
                               << QStringLiteral("AXY");
    QTest::newRow("huge \\bin") << QByteArray("{a\\bin99999999999 bc}") << QStringLiteral("a");
    QTest::newRow("huge numbers")
        << QByteArray("{\\fs99999999999999999999\\li-99999999999\\f-2147483649\\cf77777777 x}")
        << QStringLiteral("x");
    QTest::newRow("control bytes") << QByteArray("{a\0\x01\x1f b}", 8) << QStringLiteral("a b");
    QTest::newRow("cut font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Taho") << QString();
    QTest::newRow("cut colour table") << QByteArray("{\\rtf1{\\colortbl;\\red300") << QString();
    QTest::newRow("word of 2000 letters")
        << QByteArray("{a\\" + QByteArray(2000, 'x') + "99 b}") << QStringLiteral("ab");
    QTest::newRow("100000 nested groups")
        << QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "y" << QStringLiteral("x");
    QTest::newRow("groups beyond the kept depth still balance")
        << QByteArray(5000, '{') + "{\\b x}y" + QByteArray(5000, '}') + "z" << QStringLiteral("xy");
}

void TestRtf::malformed()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QElapsedTimer t;
    t.start();
    const TRtfDocument d = ReadRtf(rtf);
    QCOMPARE(Text(d), text);
    for (const TRtfParagraph& p : d.Paragraphs)
        for (const TRtfParagraph::Run& r : p.Runs) {
            QVERIFY(r.Format.HalfPoints > 0 && r.Format.HalfPoints <= 3276);
            QVERIFY(r.Format.Color >= 0);
        }
    QTextDocument doc; // and the view takes whatever was read
    FillTextDocument(doc, d);
}

int RunRtfTests(int argc, char** argv)
{
    TestRtf t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_rtf.moc"
