#include "ImmediateRedraw.h"

#include <QWidget>

namespace kalvero {

void ImmediateRedraw::Changed() {
    pending_ = true;
    if (control_.isVisible() && throttle_.Admit()) {
        control_.repaint();
    } else {
        control_.update();
    }
}

void ImmediateRedraw::Flush() {
    if (pending_ && control_.isVisible()) {
        control_.repaint();
    }
}

} // namespace kalvero
