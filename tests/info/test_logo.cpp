// The logo's pixels: plasma, blur and where the text lands.
#include "desktop/Fonts.h"
#include "info/Logo.h"
#include "tests/support/PlasmaReference.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

TPlasmaFactors RandomFactors(quint32 seed)
{
    QRandomGenerator g(seed);
    TPlasmaFactors f;
    RandomizePlasma(f, [&g] { return g.generateDouble(); });
    return f;
}

QImage Bitmap(int w, int h)
{
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(Qt::white);
    return image;
}

QImage Plasma(const TPlasmaFactors& f, int w, int h)
{
    QImage image = Bitmap(w, h);
    DrawPlasma(f, image);
    return image;
}

// One channel of a grey image from rows of values.
QImage Grey(const QList<QList<int>>& rows)
{
    QImage image = Bitmap(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                image.scanLine(y)[3 * x + c] = uchar(rows[y][x]);
    return image;
}

int At(const QImage& image, int x, int y, int channel)
{
    return image.constScanLine(y)[3 * x + channel];
}

} // namespace

class TestLogo : public QObject
{
    Q_OBJECT
private slots:
    void factorsInRangeAndOrder();
    void tabledEqualsFormula();
    void originAndDiagonal();
    void blurRounding();
    void blurInPlaceOrder();
    void blurKeepsBordersAndSmallImages();
    void stampLiesUnderCrispText();
};

void TestLogo::factorsInRangeAndOrder()
{
    // Wave innermost, then term, then channel.
    int n = 0;
    TPlasmaFactors f;
    RandomizePlasma(f, [&n] { return (n++) / 30.0; });
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < 5; ++t)
            for (int w = 0; w < 2; ++w)
                QCOMPARE(f.F[c][t][w], float((c * 10 + t * 2 + w) / 30.0 * 10 + 1.5));

    // The ends of [0, 1): 1.5 itself, and just below 11.5 even where
    // single precision would round up to it.
    for (const double r : {0.0, std::nextafter(1.0, 0.0), 0.99999999}) {
        RandomizePlasma(f, [r] { return r; });
        for (const auto& channel : f.F)
            for (const auto& term : channel)
                for (const float factor : term) {
                    QVERIFY(factor >= 1.5f);
                    QVERIFY(factor < 11.5f);
                }
    }
    RandomizePlasma(f, [] { return 0.0; });
    QCOMPARE(f.F[2][4][1], 1.5f);
}

void TestLogo::tabledEqualsFormula()
{
    const QSize sizes[] = {{477, 125}, {23, 61}, {1, 1}, {5, 1}, {1, 4}};
    for (quint32 seed = 1; seed <= 4; ++seed) {
        const TPlasmaFactors f = RandomFactors(seed);
        for (const QSize s : sizes) {
            QImage direct = Bitmap(s.width(), s.height());
            DrawPlasmaDirect(f, direct);
            QVERIFY2(
                SamePixels(Plasma(f, s.width(), s.height()), direct),
                qPrintable(
                    QStringLiteral("seed %1, %2 x %3").arg(seed).arg(s.width()).arg(s.height())));
        }
    }
    // Extreme divisors clamp at both ends.
    TPlasmaFactors f;
    RandomizePlasma(f, [] { return 0.0; });
    QImage direct = Bitmap(64, 64);
    DrawPlasmaDirect(f, direct);
    QVERIFY(SamePixels(Plasma(f, 64, 64), direct));
    QImage empty;
    DrawPlasma(f, empty); // nothing to draw, nothing breaks
}

void TestLogo::originAndDiagonal()
{
    for (quint32 seed = 10; seed < 20; ++seed) {
        TPlasmaFactors f = RandomFactors(seed);
        const QImage image = Plasma(f, 40, 40);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(At(image, 0, 0, c), 228);
        // On x = y the x - y and y - x waves add exactly 2 whatever their
        // divisors.
        for (int c = 0; c < 3; ++c)
            for (int t = 3; t < 5; ++t)
                for (float& factor : f.F[c][t])
                    factor = 13.0f - factor;
        const QImage other = Plasma(f, 40, 40);
        for (int d = 0; d < 40; ++d)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(At(other, d, d, c), At(image, d, d, c));
        QVERIFY(!SamePixels(image, other));
    }
}

void TestLogo::blurRounding()
{
    // One case per channel: blue 1020 -> 128 (127.5 goes up), green
    // 1019 -> 127, red all 255; and all 0 around a bright centre.
    QImage image = Bitmap(3, 3);
    const int blue[3][3] = {{128, 127, 128}, {127, 9, 127}, {128, 127, 128}};
    const int green[3][3] = {{128, 127, 128}, {127, 200, 127}, {127, 127, 128}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            uchar* p = image.scanLine(y) + 3 * x;
            p[0] = uchar(blue[y][x]);
            p[1] = uchar(green[y][x]);
            p[2] = 255;
        }
    image.scanLine(1)[5] = 0; // red centre: its own value takes no part
    BlurPixels(image);
    QCOMPARE(At(image, 1, 1, 0), 128);
    QCOMPARE(At(image, 1, 1, 1), 127);
    QCOMPARE(At(image, 1, 1, 2), 255);

    QImage dark = Grey({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}});
    BlurPixels(dark);
    QCOMPARE(At(dark, 1, 1, 0), 0);
}

void TestLogo::blurInPlaceOrder()
{
    // Worked by hand: each pixel sees the new values above and to its left.
    QImage image = Grey({{8, 16, 24, 32}, {40, 0, 0, 48}, {56, 0, 0, 64}, {72, 80, 88, 96}});
    BlurPixels(image);
    const QImage want =
        Grey({{8, 16, 24, 32}, {40, 18, 25, 48}, {56, 47, 58, 64}, {72, 80, 88, 96}});
    QVERIFY(SamePixels(image, want));
}

void TestLogo::blurKeepsBordersAndSmallImages()
{
    const QImage before = Plasma(RandomFactors(7), 477, 125);
    QImage after = before;
    for (int i = 0; i < 5; ++i)
        BlurPixels(after);
    QVERIFY(!SamePixels(before, after));
    for (int x = 0; x < 477; ++x)
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(At(after, x, 0, c), At(before, x, 0, c));
            QCOMPARE(At(after, x, 124, c), At(before, x, 124, c));
        }
    for (int y = 0; y < 125; ++y)
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(At(after, 0, y, c), At(before, 0, y, c));
            QCOMPARE(At(after, 476, y, c), At(before, 476, y, c));
        }
    QCOMPARE(At(after, 0, 0, 0), 228);

    for (const QSize s : {QSize(2, 9), QSize(9, 2), QSize(1, 1), QSize(2, 2)}) {
        const QImage small = Plasma(RandomFactors(8), s.width(), s.height());
        QImage blurred = small;
        BlurPixels(blurred);
        QVERIFY(SamePixels(small, blurred));
    }
}

void TestLogo::stampLiesUnderCrispText()
{
    const QFont font = PixelFont("Verdana", 64, true, true); // the logo panel's
    const TLogoText text = MeasureLogoText(font, 477, 125);
    const QFontMetrics fm(font);
    QCOMPARE(text.TextTop, (125 - fm.height()) / 2);
    QCOMPARE(text.TextLeft, (477 - fm.horizontalAdvance(QStringLiteral("Ferlo/389"))) / 2);
    QCOMPARE(text.SuffixLeft, text.TextLeft + fm.horizontalAdvance(QStringLiteral("Ferlo")));

    QImage crisp = Bitmap(477, 125);
    {
        QPainter p(&crisp);
        PaintLogo(p, nullptr, text);
    }
    QImage stamped = Bitmap(477, 125);
    BlurLogo(stamped, text, Qt::black);

    // The pixels in a crisp colour are dark in the stamped bitmap (but for
    // thin strokes that the blur lightens); "Ferlo" left of the suffix,
    // "/389" from it on.
    const QColor ferlo(0, 128, 255), suffix(232, 112, 0);
    int counts[2] = {};
    int dark = 0;
    for (int y = 0; y < 125; ++y)
        for (int x = 0; x < 477; ++x) {
            const QColor c = crisp.pixelColor(x, y);
            const int which = c == ferlo ? 0 : c == suffix ? 1 : -1;
            if (which < 0)
                continue;
            ++counts[which];
            dark += stamped.pixelColor(x, y).lightness() < 128;
            QVERIFY(y >= text.TextTop && y < text.TextTop + fm.height());
            if (which == 0)
                QVERIFY(x >= text.TextLeft && x < text.SuffixLeft + 8);
            else
                QVERIFY(x >= text.SuffixLeft - 8);
        }
    QVERIFY(counts[0] > 500);
    QVERIFY(counts[1] > 500);
    QVERIFY2(dark >= (counts[0] + counts[1]) * 95 / 100,
             qPrintable(QStringLiteral("%1 of %2").arg(dark).arg(counts[0] + counts[1])));
    // Beside the text cell the stamp leaves the bitmap white.
    QCOMPARE(stamped.pixelColor(2, 2), QColor(Qt::white));
}

int RunLogoTests(int argc, char** argv)
{
    TestLogo t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_logo.moc"
