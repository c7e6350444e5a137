// A button for the mouse only: it never takes the keyboard focus, so no key can press it.
#pragma once

#include "Fonts.h"

#include <QPushButton>
#include <functional>

namespace kalvero {

class TSpeedButton : public QPushButton {
  public:
    explicit TSpeedButton(QWidget* parent);

    void SetCaption(const QString& caption) { setText(caption); }
    QString Caption() const { return text(); }
    void SetCaptionFont(const TFont& font);

    std::function<void()> OnClick;
};

} // namespace kalvero
