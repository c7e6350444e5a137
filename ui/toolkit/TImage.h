// A picture drawn unscaled from its top-left corner and cut at the control's edges.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace kalvero {

class TImage : public QWidget {
  public:
    explicit TImage(QWidget* parent);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    // Called on a left click inside the picture's control.
    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
};

} // namespace kalvero
