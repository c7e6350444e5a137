/*
 * Draws a caption with its own font, colour and placement. Caption, font and wrapping changes can
 * alter the space the text needs, so they call Fit before scheduling a repaint. Measuring wrapped
 * text and painting share TextFlags, so that lines break the same way in both.
 */
#include "TLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace kalvero {

TLabel::TLabel(QWidget* parent) : QWidget(parent) {}

void TLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    Fit();
    update();
}

void TLabel::SetCaptionFont(const TFont& font) {
    font_ = font;
    Fit();
    update();
}

void TLabel::SetColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    update();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    update();
}

void TLabel::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    Fit();
    update();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    Fit();
}

int TLabel::TextFlags() const {
    int flags = 0;
    switch (alignment_) {
    case TAlignment::Left:
        flags |= Qt::AlignLeft;
        break;
    case TAlignment::Right:
        flags |= Qt::AlignRight;
        break;
    case TAlignment::Center:
        flags |= Qt::AlignHCenter;
        break;
    }
    switch (layout_) {
    case TTextLayout::Top:
        flags |= Qt::AlignTop;
        break;
    case TTextLayout::Center:
        flags |= Qt::AlignVCenter;
        break;
    case TTextLayout::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    return flags | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QSize TLabel::TextExtent() const {
    const QFontMetrics metrics(font_.font);
    if (wordWrap_) {
        // The height of 100000 is only a generous limit: the text wraps at the current width and
        // reports the height it takes.
        return metrics.boundingRect(QRect(0, 0, width(), 100000), TextFlags(), caption_).size();
    }
    return {metrics.horizontalAdvance(caption_), metrics.height()};
}

void TLabel::Fit() {
    // An empty caption leaves the size alone, so a label used as a coloured area keeps its bounds.
    if (!autoSize_ || caption_.isEmpty()) {
        return;
    }
    const QSize extent = TextExtent();
    // When wrapping, the width is an input and only the height follows: an extent of 180 × 45 in a
    // label 200 wide gives 200 × 45.
    resize(wordWrap_ ? width() : extent.width(), extent.height());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (color_) {
        painter.fillRect(rect(), *color_);
    }
    if (!caption_.isEmpty()) {
        painter.setFont(font_.font);
        painter.setPen(font_.color);
        painter.drawText(rect(), TextFlags(), caption_);
    }
}

} // namespace kalvero
