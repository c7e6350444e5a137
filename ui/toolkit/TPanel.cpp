/*
 * Paints background, bevel and caption itself. A changed caption goes through redraw_, which
 * paintEvent tells when the painting is done; font and colour changes use an ordinary update().
 */
#include "TPanel.h"

#include <QPainter>

namespace kalvero {

TPanel::TPanel(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Button)) {
    // Qt then skips erasing the background, which holds only while paintEvent fills the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetCaption(const QString& caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    redraw_.Changed();
}

void TPanel::SetCaptionFont(const TFont& font) {
    font_ = font;
    update();
}

void TPanel::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, color_);

    // The raised bevel: light above and left, dark below and right.
    painter.setPen(color_.lighter(170));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(color_.darker(170));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    if (!caption_.isEmpty()) {
        const QRect inner = outer.adjusted(2, 1, -2, -1);
        painter.setClipRect(inner);
        painter.setFont(font_.font);
        painter.setPen(font_.color);
        const int width = painter.fontMetrics().horizontalAdvance(caption_);
        // In a panel 100 wide, inner is 96: a caption of 96 is centred, one of 97 starts at the
        // left and is clipped on the right.
        const Qt::Alignment horizontal = width <= inner.width() ? Qt::AlignHCenter : Qt::AlignLeft;
        painter.drawText(inner, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
    drawnCaption_ = caption_;
    redraw_.Painted();
}

} // namespace kalvero
