#include "Emblem.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace kalvero {

Emblem::Emblem(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::TabFocus); // reached by Tab, never taken by a click
}

void Emblem::Press() {
    if (pressed_) {
        pressed_();
    }
}

void Emblem::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Press();
    }
}

void Emblem::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Press();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void Emblem::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    // Only while the keyboard is on the picture: at rest it is drawn without a frame.
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace kalvero
