// The picture that opens the information panel: pressed by a click, by Space or Return while it
// has the keyboard focus, and by a screen reader's press action.
#pragma once

#include <QLabel>
#include <functional>

namespace kalvero {

class Emblem : public QLabel {
  public:
    explicit Emblem(QWidget* parent);

    void OnPress(std::function<void()> pressed) { pressed_ = std::move(pressed); }
    void Press();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> pressed_;
};

} // namespace kalvero
