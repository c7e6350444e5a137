// A push button; like every standard button it draws its caption in the system's button text
// colour, whatever colour its font names, so that the caption stays readable.
#pragma once

#include "Fonts.h"

#include <QPushButton>
#include <functional>

namespace kalvero {

class TButton : public QPushButton {
  public:
    explicit TButton(QWidget* parent);

    void SetCaption(const QString& caption) { setText(caption); }
    QString Caption() const { return text(); }
    void SetCaptionFont(const TFont& font);
    const TFont& CaptionFont() const { return font_; }

    std::function<void()> OnClick;

  private:
    TFont font_;
};

} // namespace kalvero
