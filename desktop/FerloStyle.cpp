#include "desktop/FerloStyle.h"

#include "desktop/Fonts.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

// Windows' group box: the caption 8 pixels in, the frame's top line half the
// caption's height down, less one.
constexpr int GroupCaptionLeft = 8;

// A group box this rule draws: one with a plain caption, not a check box.
const QStyleOptionGroupBox* PlainGroupBox(const QStyleOption* option)
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    return box && !(box->subControls & QStyle::SC_GroupBoxCheckBox) ? box : nullptr;
}

} // namespace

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
    if (control == CC_Slider && sub == SC_SliderGroove) {
        // As a track bar's channel: from just before the thumb's first
        // position to just after its last, clear of the slider's ends.
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        const QRect groove = QProxyStyle::subControlRect(control, option, sub, widget);
        if (!slider)
            return groove;
        const int inset = std::max(0, pixelMetric(PM_SliderLength, option, widget) / 2 - 2);
        return slider->orientation == Qt::Horizontal ? groove.adjusted(inset, 0, -inset, 0)
                                                     : groove.adjusted(0, inset, 0, -inset);
    }
    const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
    if (box) {
        const QFontMetrics& fm = box->fontMetrics;
        const QRect r = box->rect;
        const int captionHeight = box->text.isEmpty() ? 0 : fm.height();
        const QRect frame = r.adjusted(0, std::max(0, captionHeight / 2 - 1), 0, 0);
        switch (sub) {
        case SC_GroupBoxFrame:
            return frame;
        case SC_GroupBoxLabel:
            return QRect(r.left() + GroupCaptionLeft, r.top(),
                         fm.horizontalAdvance(box->text, Qt::TextShowMnemonic), captionHeight);
        case SC_GroupBoxContents:
            return QRect(r.left() + 2, r.top() + std::max(captionHeight, 2), r.width() - 4,
                         r.bottom() - 1 - std::max(captionHeight, 2));
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void TFerloStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const
{
    const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
    if (!box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
    if (box->subControls & SC_GroupBoxFrame) {
        // An etched frame, broken where the caption stands.
        painter->save();
        QRegion clip(box->rect);
        if (!box->text.isEmpty())
            clip -= label;
        painter->setClipRegion(clip);
        const QRect frame = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget);
        if (box->features & QStyleOptionFrame::Flat)
            qDrawShadeLine(painter, frame.topLeft(), frame.topRight(), box->palette, true, 1, 0);
        else
            qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        painter->restore();
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        painter->save();
        if (box->textColor.isValid())
            painter->setPen(box->textColor);
        drawItemText(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     box->palette, box->state & State_Enabled, box->text,
                     box->textColor.isValid() ? QPalette::NoRole : QPalette::WindowText);
        painter->restore();
    }
}

void TFerloStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                               const QPalette& palette, bool enabled, const QString& text,
                               QPalette::ColorRole role) const
{
    const qreal overstrike = BoldOverstrike(painter->font());
    if (overstrike <= 0) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
        return;
    }
    // As Windows emboldens a face without a bold of its own: the text again,
    // moved to the right, here in steps of half a screen pixel.
    const qreal step = 0.5 / painter->device()->devicePixelRatioF();
    const int steps = std::max(1, int(std::ceil(overstrike / step)));
    for (int i = 0; i <= steps; ++i) {
        painter->save();
        painter->translate(overstrike * i / steps, 0);
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
        painter->restore();
    }
}

int TFerloStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const
{
    if (hint == SH_GroupBox_TextLabelVerticalAlignment)
        return Qt::AlignVCenter;
    // A list below the box with its number of rows, as on Windows; the menu
    // that some styles pop up over the box ignores that number.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
