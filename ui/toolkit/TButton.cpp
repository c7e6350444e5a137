/*
 * Forwards Qt's clicked signal to OnClick, which is looked up at each click and may be left empty.
 */
#include "TButton.h"

namespace kalvero {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) {
            OnClick();
        }
    });
}

void TButton::SetCaptionFont(const TFont& font) {
    font_ = font;
    setFont(font.font);
}

} // namespace kalvero
