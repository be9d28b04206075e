#include "ui/FerloStyle.h"

#include <QStyleOptionComboBox>

TFerloStyle::TFerloStyle() : QProxyStyle() {}

int TFerloStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 13;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 3;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect TFerloStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl sub, const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control == CC_ComboBox && combo && !combo->editable) {
        constexpr int arrow = 11;
        const QRect r = option->rect;
        if (sub == SC_ComboBoxArrow)
            return QRect(r.right() - arrow + 1, r.top(), arrow, r.height());
        if (sub == SC_ComboBoxEditField)
            return QRect(r.left() + 1, r.top() + 1, r.width() - arrow - 2, r.height() - 2);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}
