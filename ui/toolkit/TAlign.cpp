/*
 * Keeps a control docked to its parent: SetAlign creates a Docking, which places the control at
 * once and again whenever the parent is resized. As a child of the control, it is deleted with it.
 */
#include "TAlign.h"

#include <QEvent>
#include <QWidget>

namespace kalvero {

namespace {

class Docking : public QObject {
  public:
    Docking(QWidget& control, TAlign align, int margin)
        : QObject(&control), control_(control), align_(align), margin_(margin) {
        // The control must already have a parent here.
        control.parentWidget()->installEventFilter(this);
        Place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_.parentWidget() && event->type() == QEvent::Resize) {
            Place();
        }
        // The event is only watched; the parent still handles it.
        return false;
    }

  private:
    void Place() {
        const QSize area = control_.parentWidget()->size();
        switch (align_) {
        case TAlign::Bottom:
            // Keeps the height and ignores the margin: in a 300 by 200 parent, a control 20 high
            // sits at y 180.
            control_.setGeometry(0, area.height() - control_.height(), area.width(),
                                 control_.height());
            break;
        case TAlign::Client:
            control_.setGeometry(margin_, margin_, area.width() - 2 * margin_,
                                 area.height() - 2 * margin_);
            break;
        }
    }

    QWidget& control_;
    TAlign align_;
    int margin_;
};

} // namespace

void SetAlign(QWidget& control, TAlign align, int margin) {
    new Docking(control, align, margin); // owned by `control`
}

} // namespace kalvero
