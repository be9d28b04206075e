#pragma once

#include "info/Logo.h"

#include <cmath>
#include <cstring>

// The plasma straight from its formula, one pixel and channel at a time:
// what the tabled DrawPlasma must equal bit for bit, and what it is timed against.
inline void DrawPlasmaDirect(const TPlasmaFactors& factors, QImage& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar* p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const auto& f = factors.F[c];
                const double s =
                    std::sin(x / double(f[0][0])) + std::cos(x / double(f[0][1])) +
                    std::sin(y / double(f[1][0])) + std::cos(y / double(f[1][1])) +
                    std::sin((x + y) / double(f[2][0])) + std::cos((x + y) / double(f[2][1])) +
                    std::sin((x - y) / double(f[3][0])) + std::cos((x - y) / double(f[3][1])) +
                    std::sin((y - x) / double(f[4][0])) + std::cos((y - x) / double(f[4][1]));
                *p++ = uchar(PlasmaValue(s));
            }
    }
}

// The pixel bytes of each row, without the padding at their ends.
inline bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const size_t row = size_t(a.width()) * 3;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    return true;
}
