#include "info/Logo.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <vector>

void RandomizePlasma(TPlasmaFactors& factors, const std::function<double()>& random)
{
    for (auto& channel : factors.F)
        for (auto& term : channel)
            for (float& factor : term) {
                factor = float(random() * 10 + 1.5);
                // Single precision rounds values just below 11.5 up to it.
                if (factor >= 11.5f)
                    factor = std::nextafter(11.5f, 0.0f);
            }
}

namespace {

// Where the wider vector units can be chosen at run time, the row takes them:
// the sums stay in the formula's order, lane by lane, so the bits are the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define FERLO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FERLO_VECTOR_CLONES
#endif

struct TDiagonals
{
    const double *sumSin, *sumCos, *difSin, *difCos, *negSin, *negCos;
};

// One channel of one row: contiguous in and out, so that several pixels go at once.
FERLO_VECTOR_CLONES void PlasmaRow(int w, const double* col, double ys, double yc, TDiagonals d,
                                   uchar* out)
{
    for (int x = 0; x < w; ++x)
        out[x] = uchar(PlasmaValue(col[x] + ys + yc + d.sumSin[x] + d.sumCos[x] + d.difSin[x] +
                                   d.difCos[x] + d.negSin[x] + d.negCos[x]));
}

} // namespace

void DrawPlasma(const TPlasmaFactors& factors, QImage& bitmap)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    if (w <= 0 || h <= 0)
        return;
    // Each wave depends on x, y, x + y or x - y alone, so it is tabled once;
    // the per-pixel sum keeps the formula's order, so every value is the
    // formula's own bit for bit.
    const int diagonals = w + h - 1; // x + y in 0 .. w + h - 2, x - y + h - 1 likewise
    const size_t n = size_t(diagonals);
    std::vector<double> col(static_cast<size_t>(w));
    std::vector<uchar> values(col.size());
    std::vector<double> sumSin(n), sumCos(n), difSin(n), difCos(n), negSin(n), negCos(n);
    for (int c = 0; c < 3; ++c) {
        const auto& f = factors.F[c];
        for (int x = 0; x < w; ++x)
            col[size_t(x)] = std::sin(x / double(f[0][0])) + std::cos(x / double(f[0][1]));
        for (int d = 0; d < diagonals; ++d) {
            sumSin[size_t(d)] = std::sin(d / double(f[2][0]));
            sumCos[size_t(d)] = std::cos(d / double(f[2][1]));
            const int xy = d - (h - 1); // x - y
            difSin[size_t(d)] = std::sin(xy / double(f[3][0]));
            difCos[size_t(d)] = std::cos(xy / double(f[3][1]));
            negSin[size_t(d)] = std::sin(-xy / double(f[4][0]));
            negCos[size_t(d)] = std::cos(-xy / double(f[4][1]));
        }
        for (int y = 0; y < h; ++y) {
            const double ys = std::sin(y / double(f[1][0]));
            const double yc = std::cos(y / double(f[1][1]));
            const double* s = sumSin.data() + y;
            const double* sc = sumCos.data() + y;
            const size_t m = size_t(h - 1 - y);
            const double* ds = difSin.data() + m;
            const double* dc = difCos.data() + m;
            const double* ns = negSin.data() + m;
            const double* nc = negCos.data() + m;
            uchar* v = values.data();
            PlasmaRow(w, col.data(), ys, yc, {s, sc, ds, dc, ns, nc}, v);
            uchar* p = bitmap.scanLine(y) + c;
            for (int x = 0; x < w; ++x, p += 3)
                *p = v[x];
        }
    }
}

void BlurPixels(QImage& bitmap)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    if (w < 3 || h < 3)
        return;
    // Row by row, left to right: the row above and the left neighbour already
    // hold this pass's values. The three channels are independent, so one
    // sweep serves all of them.
    const qsizetype stride = bitmap.bytesPerLine();
    const int bytes = 3 * w;
    std::vector<int> column(static_cast<size_t>(bytes));
    for (int y = 1; y < h - 1; ++y) {
        const uchar* up = bitmap.constScanLine(y - 1);
        uchar* p = bitmap.scanLine(y);
        const uchar* down = p + stride;
        for (int i = 0; i < bytes; ++i)
            column[size_t(i)] = up[i] + down[i];
        for (int i = 3; i < bytes - 3; ++i) {
            const int sum = column[size_t(i - 3)] + column[size_t(i)] + column[size_t(i + 3)] +
                            p[i - 3] + p[i + 3];
            p[i] = uchar((sum + 4) >> 3);
        }
    }
}

TLogoText MeasureLogoText(const QFont& font, int width, int height)
{
    const QFontMetrics fm(font);
    TLogoText t;
    t.Font = font;
    t.TextTop = (height - fm.height()) / 2;
    t.TextLeft = (width - fm.horizontalAdvance(QStringLiteral("Ferlo/389"))) / 2;
    t.SuffixLeft = t.TextLeft + fm.horizontalAdvance(QStringLiteral("Ferlo"));
    return t;
}

namespace {

// Text whose cell's top-left corner is at (left, top), without background.
void DrawCell(QPainter& painter, const TLogoText& t, int left, const QString& text)
{
    painter.drawText(QPoint(left, t.TextTop + QFontMetrics(t.Font).ascent()), text);
}

} // namespace

void BlurLogo(QImage& bitmap, const TLogoText& text, const QColor& ink)
{
    {
        QPainter painter(&bitmap);
        painter.setFont(text.Font);
        painter.setPen(ink);
        DrawCell(painter, text, text.TextLeft, QStringLiteral("Ferlo/389"));
    }
    BlurPixels(bitmap);
}

void PaintLogo(QPainter& painter, const QImage* bitmap, const TLogoText& text)
{
    if (bitmap)
        painter.drawImage(0, 0, *bitmap);
    painter.setFont(text.Font);
    painter.setPen(QColor(0, 128, 255));
    DrawCell(painter, text, text.TextLeft, QStringLiteral("Ferlo"));
    painter.setPen(QColor(232, 112, 0));
    DrawCell(painter, text, text.SuffixLeft, QStringLiteral("/389"));
}
