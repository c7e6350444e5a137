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

void ScaleFont(QWidget& control, double factor) {
    // A font the control only inherits grows with its parent's.
    if (!control.testAttribute(Qt::WA_SetFont) || control.font().pixelSize() <= 0) {
        return;
    }
    QFont font = control.font();
    font.setPixelSize(Scaled(font.pixelSize(), factor));
    control.setFont(font);
}

void ScaleLabel(QLabel& label, double factor) {
    const QPixmap picture = label.pixmap();
    if (!picture.isNull()) {
        // Whole factors keep the pixel art sharp; others are smoothed rather than uneven.
        const bool whole = std::abs(factor - std::round(factor)) < 1e-9;
        label.setPixmap(picture.scaled(Scaled(picture.width(), factor),
                                       Scaled(picture.height(), factor), Qt::IgnoreAspectRatio,
                                       whole ? Qt::FastTransformation : Qt::SmoothTransformation));
    }
    if (label.wordWrap()) {
        label.resize(label.width(), std::max(label.height(), label.heightForWidth(label.width())));
        return;
    }
    // A font rounded up to whole pixels can be a little wider than the text's place; trailing
    // blanks leave no ink and need no room.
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

void ScaleForm(QWidget& form, double factor) {
    ScaleFont(form, factor);
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->isWindow()) {
            continue; // a dialog of the form's sizes itself
        }
        control->setGeometry(ScaledPlace(control->geometry(), factor));
        ScaleFont(*control, factor);
    }
    // Only once every font has grown are the wrapped texts' lines known.
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->isWindow()) {
            ScaleLabel(*label, factor);
        }
    }
    form.resize(Scaled(form.width(), factor), Scaled(form.height(), factor));
}

} // namespace kalvero
