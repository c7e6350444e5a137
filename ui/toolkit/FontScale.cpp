#include "FontScale.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace kalvero {

namespace {

int Scaled(int length, double factor) {
    return static_cast<int>(std::lround(length * factor));
}

// A font the control only inherits grows with its parent's.
int OwnFontPixels(const QWidget& control) {
    return control.testAttribute(Qt::WA_SetFont) ? std::max(0, control.font().pixelSize()) : 0;
}

void SetFontPixels(QWidget& control, int pixels) {
    QFont font = control.font();
    font.setPixelSize(pixels);
    control.setFont(font);
}

QPixmap ScaledPicture(const QPixmap& picture, double factor) {
    if (factor == 1) {
        return picture;
    }
    // Whole factors keep the pixel art sharp; others are smoothed rather than uneven.
    const bool whole = std::abs(factor - std::round(factor)) < 1e-9;
    return picture.scaled(Scaled(picture.width(), factor), Scaled(picture.height(), factor),
                          Qt::IgnoreAspectRatio,
                          whole ? Qt::FastTransformation : Qt::SmoothTransformation);
}

// A font rounded to whole pixels can be a little wider than the text's place: the label takes
// the room its text needs. Trailing blanks leave no ink and need none.
void FitText(QLabel& label) {
    if (label.wordWrap()) {
        label.resize(label.width(), std::max(label.height(), label.heightForWidth(label.width())));
        return;
    }
    const QSize text = label.fontMetrics().size(Qt::TextSingleLine, label.text().trimmed());
    const int wider = std::max(0, text.width() - label.width());
    QRect place =
        label.geometry().adjusted(0, 0, wider, std::max(0, text.height() - label.height()));
    if (label.alignment() & Qt::AlignRight) {
        place.translate(-wider, 0);
    }
    label.setGeometry(place);
}

} // namespace

// Edges are scaled rather than sizes, so that controls that touch keep touching.
QRect ScaledPlace(const QRect& place, double factor) {
    const int left = Scaled(place.left(), factor);
    const int top = Scaled(place.top(), factor);
    return {left, top, Scaled(place.left() + place.width(), factor) - left,
            Scaled(place.top() + place.height(), factor) - top};
}

double FontScale(const QFont& desktop, double dotsPerInch) {
    const double pixels =
        desktop.pixelSize() > 0 ? desktop.pixelSize() : desktop.pointSizeF() * dotsPerInch / 72;
    return std::max(1.0, pixels / UsualTextPixels);
}

double DesktopFontScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return FontScale(QApplication::font(), screen != nullptr ? screen->logicalDotsPerInchY() : 96);
}

double FittingScale(double wanted, QSize design, QSize available) {
    const double across = static_cast<double>(available.width()) / design.width();
    const double down = static_cast<double>(available.height()) / design.height();
    return std::max(1.0, std::min({wanted, across, down}));
}

DrawnForm::DrawnForm(QWidget& form)
    : form_(form), size_(form.size()), fontPixels_(OwnFontPixels(form)) {
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->isWindow()) {
            continue; // a dialog of the form's sizes itself
        }
        const auto* label = qobject_cast<QLabel*>(control);
        controls_.push_back({control, control->geometry(), OwnFontPixels(*control),
                             label != nullptr ? label->pixmap() : QPixmap()});
    }
}

void DrawnForm::SetScale(double factor) {
    scale_ = factor;
    if (fontPixels_ > 0) {
        SetFontPixels(form_, Scaled(fontPixels_, factor));
    }
    for (const Control& control : controls_) {
        if (control.widget == nullptr) {
            continue;
        }
        control.widget->setGeometry(ScaledPlace(control.place, factor));
        if (control.fontPixels > 0) {
            SetFontPixels(*control.widget, Scaled(control.fontPixels, factor));
        }
        if (!control.picture.isNull()) {
            qobject_cast<QLabel*>(control.widget)
                ->setPixmap(ScaledPicture(control.picture, factor));
        }
    }
    // Only once every font is set are the texts' extents known.
    for (const Control& control : controls_) {
        if (auto* label = qobject_cast<QLabel*>(control.widget); label != nullptr) {
            FitText(*label);
        }
    }
    form_.resize(Scaled(size_.width(), factor), Scaled(size_.height(), factor));
}

} // namespace kalvero
