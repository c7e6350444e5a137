/*
 * Paints a bevelled face and a caption over the whole widget. A new caption goes through redraw_,
 * which repaints at once or holds the change until the frame is over; paintEvent reports back to
 * it, so a held change is not painted again.
 */
#include "Panel.h"

#include <QPainter>

namespace kalvero {

Panel::Panel(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Button)) {
    // Qt then clears no background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Panel::SetColor(const QColor& color) {
    color_ = color;
    // A colour change waits for the event loop, unlike a caption.
    update();
}

void Panel::SetCaption(const QString& caption) {
    redraw_.Set(caption_, caption);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    const QColor face = color_;
    painter.fillRect(outer, face);

    // The raised bevel: light above and left, dark below and right.
    const QColor light = face.lighter(170);
    const QColor dark = face.darker(170);
    painter.fillRect(outer.left(), outer.top(), outer.width(), 1, light);
    painter.fillRect(outer.left(), outer.top(), 1, outer.height(), light);
    painter.fillRect(outer.left(), outer.bottom(), outer.width(), 1, dark);
    painter.fillRect(outer.right(), outer.top(), 1, outer.height(), dark);

    if (!caption_.isEmpty()) {
        // Keeps the text off the one-pixel bevel.
        const QRect inner = outer.adjusted(2, 1, -2, -1);
        painter.setClipRect(inner);
        painter.setPen(palette().color(QPalette::WindowText));
        const int width = painter.fontMetrics().horizontalAdvance(caption_);
        const Qt::Alignment horizontal = width <= inner.width() ? Qt::AlignHCenter : Qt::AlignLeft;
        painter.drawText(inner, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
    drawnCaption_ = caption_;
    redraw_.Painted();
}

} // namespace kalvero
