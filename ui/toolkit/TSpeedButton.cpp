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
    // Only for the enabled states: a disabled button keeps the style's greyed caption.
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::ButtonText, font.color);
    colours.setColor(QPalette::Inactive, QPalette::ButtonText, font.color);
    setPalette(colours);
}

} // namespace kalvero
