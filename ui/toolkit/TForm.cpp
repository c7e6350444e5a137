/*
 * A parentless window that lets CloseQuery decide each close event.
 */
#include "TForm.h"

#include "Fonts.h"

#include <QCloseEvent>

namespace kalvero {

TForm::TForm() : QWidget(nullptr) {
    setFont(WindowDefaultFont());
    setAutoFillBackground(true);
}

void TForm::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

void TForm::SetClientBounds(int left, int top, int clientWidth, int clientHeight) {
    // move() places the window's frame, while resize() measures the area inside it.
    move(left, top);
    resize(clientWidth, clientHeight);
}

void TForm::closeEvent(QCloseEvent* event) {
    if (CloseQuery()) {
        event->accept();
    } else {
        // An ignored close event leaves the window open.
        event->ignore();
    }
}

} // namespace kalvero
