#include "TSpeedButton.h"

namespace kalvero {

TSpeedButton::TSpeedButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) {
            OnClick();
        }
    });
}

void TSpeedButton::SetCaptionFont(const TFont& font) {
    setFont(font.font);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, font.color);
    setPalette(colours);
}

} // namespace kalvero
