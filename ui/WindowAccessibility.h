// What a screen reader is told about the window beyond what each control says of itself: the
// window is a frame, decoration is left out, the emblem can be pressed.
#pragma once

class QWidget;

namespace kalvero {

// Marks `control` as decoration: it is not among its parent's accessible children.
void MarkDecorative(QWidget& control);

// Installs the accessible interfaces for the window's own controls; once per application.
void InstallWindowAccessibility();

} // namespace kalvero
