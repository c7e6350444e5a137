#include "ImmediateRedraw.h"

#include <QWidget>

namespace kalvero {

ImmediateRedraw::ImmediateRedraw(QWidget& control) : control_(control) {
    frameEnd_.setSingleShot(true);
    frameEnd_.setTimerType(Qt::PreciseTimer);
    frameEnd_.setInterval(DisplayFrame);
    QObject::connect(&frameEnd_, &QTimer::timeout, [this] { Flush(); });
}

void ImmediateRedraw::Changed() {
    pending_ = true;
    if (!control_.isVisible()) {
        return; // painted when it is shown
    }
    if (throttle_.Admit()) {
        PaintNow();
    } else if (!frameEnd_.isActive()) {
        frameEnd_.start();
    }
}

void ImmediateRedraw::Flush() {
    if (pending_ && control_.isVisible()) {
        throttle_.Reset();
        throttle_.Admit(); // the frame starts with this paint
        PaintNow();
    }
}

void ImmediateRedraw::Painted() {
    pending_ = false;
    frameEnd_.stop();
}

void ImmediateRedraw::PaintNow() {
    control_.repaint();
    pending_ = false; // also when the platform had nothing to paint on yet
}

} // namespace kalvero
