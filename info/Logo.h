#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include <cmath>
#include <functional>

class QPainter;

// The divisors of the plasma, [channel][term][wave]: channels blue, green,
// red; terms x, y, x + y, x - y, y - x; waves sine, cosine.
struct TPlasmaFactors
{
    float F[3][5][2];
};

// Draws every factor anew, wave innermost: r * 10 + 1.5 from random() in [0, 1).
void RandomizePlasma(TPlasmaFactors& factors, const std::function<double()>& random);

// One channel value from the sum of the ten waves: rounded half to even, clamped.
inline int PlasmaValue(double s)
{
    const double v = 20.0 * s + 128.0;
    // Adding and taking away 1.5 * 2^52 leaves v rounded to the nearest
    // integer, halves to even, as lrint does, without a library call.
    constexpr double Round = 6755399441055744.0;
    const double r = (v + Round) - Round;
    return int(r < 0.0 ? 0.0 : r > 255.0 ? 255.0 : r);
}

// The plasma into a Format_BGR888 image.
void DrawPlasma(const TPlasmaFactors& factors, QImage& bitmap);

// One pass of the eight-neighbour blur, in place, borders untouched; images
// narrower or lower than 3 pixels stay as they are.
void BlurPixels(QImage& bitmap);

// "Ferlo/389" laid out in a box: the text cell centred, "/389" right after "Ferlo".
struct TLogoText
{
    QFont Font;
    int TextTop = 0;
    int TextLeft = 0;
    int SuffixLeft = 0;
};
TLogoText MeasureLogoText(const QFont& font, int width, int height);

// Stamps the text into the bitmap in the ink, then blurs it once.
void BlurLogo(QImage& bitmap, const TLogoText& text, const QColor& ink);

// The bitmap with the crisp two-coloured text over it.
void PaintLogo(QPainter& painter, const QImage* bitmap, const TLogoText& text);
