#pragma once

#include <QProxyStyle>

// The platform style with the proportions the window was laid out for:
// 13-pixel check marks with a 3-pixel gap, and a narrow drop-down arrow, so
// that captions and the five-character rate items fit their controls. Group
// boxes are drawn as on Windows: the caption sits in the frame's top line,
// which runs through its middle, so that the first row of content, 16 pixels
// down, lies below the line. Drop-down lists open below their box with their
// set number of rows.
class TFerloStyle : public QProxyStyle
{
    Q_OBJECT
public:
    TFerloStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    // Bold text that its face does not draw bold itself, overstruck.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole role = QPalette::NoRole) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
