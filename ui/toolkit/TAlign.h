// Keeps a control docked in its parent while the parent is resized.
#pragma once

class QWidget;

namespace kalvero {

enum class TAlign {
    Bottom, // along the parent's bottom edge across its whole width, keeping its own height
    Client, // filling the parent, `margin` pixels in from every edge
};

// Places `control` at once and again on every resize of its parent (which must exist).
void SetAlign(QWidget& control, TAlign align, int margin = 0);

} // namespace kalvero
