// A form laid out in fixed pixels follows the user's font size: it grows by the desktop text's
// size over the usual one, as the whole form would under the toolkit's scale factor.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace kalvero {

// The usual desktop text, in pixels: 9 pt at 96 dots per inch, which the toolkit takes where no
// desktop sets a font. The form's look is drawn for it.
inline constexpr double UsualTextPixels = 12.0;

// How much larger than the usual text `desktop` is at `dotsPerInch`; never below 1, so a
// smaller desktop font leaves the form as drawn.
double FontScale(const QFont& desktop, double dotsPerInch);
// The application's font on the primary screen.
double DesktopFontScale();
// `wanted`, or less so that `design` grown by it still fits into `available`; never below 1.
double FittingScale(double wanted, QSize design, QSize available);

// `place` grown by `factor` as the form's controls grow: by its edges, so that places that
// touch keep touching.
QRect ScaledPlace(const QRect& place, double factor);

// A form as it was drawn, kept so that it can be shown at any scale and back again.
class DrawnForm {
  public:
    // Takes the form's size, each control's place, each font set in pixels and each picture.
    explicit DrawnForm(QWidget& form);

    QSize Size() const { return size_; } // the form's size as drawn
    double Scale() const { return scale_; }
    // Shows the form grown by `factor` from its drawing: each text kept whole, a wrapped one
    // with the height its lines need; 1 shows it as drawn.
    void SetScale(double factor);

  private:
    struct Control {
        QPointer<QWidget> widget;
        QRect place;
        int fontPixels; // 0 for a font the control only inherits
        QPixmap picture;
    };
    QWidget& form_;
    QSize size_;
    int fontPixels_;
    std::vector<Control> controls_;
    double scale_ = 1;
};

} // namespace kalvero
