// A raised panel with a one-line caption centred in it; other controls may lie on it.
#pragma once

#include "Fonts.h"
#include "ImmediateRedraw.h"

#include <QWidget>

namespace kalvero {

class TPanel : public QWidget {
  public:
    explicit TPanel(QWidget* parent);

    QString Caption() const { return caption_; }
    // Repaints at once when the caption changes. Only one line is drawn: centred when it fits,
    // otherwise from its start as far as the panel is wide.
    void SetCaption(const QString& caption);
    void SetCaptionFont(const TFont& font);
    const TFont& CaptionFont() const { return font_; }
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    // The caption the last paint put on the screen.
    QString DrawnCaption() const { return drawnCaption_; }
    void FlushRedraw() { redraw_.Flush(); }
    void SetRedrawClock(Throttle::Clock clock) { redraw_.SetClock(std::move(clock)); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
    TFont font_;
    QColor color_;
    QString drawnCaption_;
    ImmediateRedraw redraw_{*this};
};

} // namespace kalvero
