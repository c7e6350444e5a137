#include "Gauge.h"

#include "Fonts.h"

#include <QPainter>
#include <algorithm>

namespace kalvero {

namespace {

// Black on light ground, white on dark ground, so the percentage stays readable on either part.
QColor TextOn(const QColor& ground) {
    return ground.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

Gauge::Gauge(QWidget* parent) : QProgressBar(parent) {
    setFont(WindowDefaultFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setRange(0, 100);
    setValue(0);
}

void Gauge::SetProgress(int progress) {
    const int kept = std::clamp(progress, 0, 100);
    if (kept == value()) {
        return;
    }
    // The base class would repaint at once on every change; only its value is wanted here.
    setUpdatesEnabled(false);
    setValue(kept);
    setUpdatesEnabled(true);
    redraw_.Changed();
}

void Gauge::SetForeColor(const QColor& color) {
    redraw_.Set(foreColor_, color);
}

void Gauge::SetBackColor(const QColor& color) {
    redraw_.Set(backColor_, color);
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    // The single border as four filled strips: far cheaper than a stroked outline.
    painter.fillRect(outer.left(), outer.top(), outer.width(), 1, Qt::black);
    painter.fillRect(outer.left(), outer.bottom(), outer.width(), 1, Qt::black);
    painter.fillRect(outer.left(), inner.top(), 1, inner.height(), Qt::black);
    painter.fillRect(outer.right(), inner.top(), 1, inner.height(), Qt::black);

    const int filledWidth = inner.width() * value() / 100;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    const QRect empty(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth,
                      inner.height());
    painter.fillRect(filled, foreColor_);
    painter.fillRect(empty, backColor_);

    const QString shown = text();
    for (const auto& [part, ground] : {std::pair{filled, foreColor_}, {empty, backColor_}}) {
        if (part.isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(part);
        painter.setPen(TextOn(ground));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
        painter.restore();
    }
    drawnProgress_ = value();
    drawnForeColor_ = foreColor_;
    redraw_.Painted();
}

} // namespace kalvero
