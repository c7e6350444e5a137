// A raised panel with a one-line caption centred in it; other controls may lie on it.
#pragma once

#include "ImmediateRedraw.h"

#include <QWidget>

namespace kalvero {

// The face is the button face unless set otherwise; the caption is drawn in the panel's font and
// its palette's window-text colour. The face is no palette colour, so the controls on the panel
// keep the window's colours.
class Panel : public QWidget {
  public:
    explicit Panel(QWidget* parent);

    QString Caption() const { return caption_; }
    // Repaints at once when the caption changes. Only one line is drawn: centred when it fits,
    // otherwise from its start as far as the panel is wide.
    void SetCaption(const QString& caption);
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
    QColor color_;
    QString drawnCaption_;
    ImmediateRedraw redraw_{*this};
};

} // namespace kalvero
