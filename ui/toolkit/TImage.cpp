/*
 * Paints a stored picture and turns a left-button release into OnClick.
 */
#include "TImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace kalvero {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(QPoint(0, 0), picture_);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    // After a press Qt keeps sending mouse events here even when the pointer has left, so a
    // release outside is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick) {
        OnClick();
    }
}

} // namespace kalvero
