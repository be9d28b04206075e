#pragma once

#include <QProxyStyle>

// The platform style with the proportions the window was laid out for:
// 13-pixel check marks with a 3-pixel gap, and a narrow drop-down arrow, so
// that captions and the five-character rate items fit their controls.
class TFerloStyle : public QProxyStyle
{
    Q_OBJECT
public:
    TFerloStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
};
