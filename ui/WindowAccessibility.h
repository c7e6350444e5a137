// What a screen reader is told about the window beyond what each control says of itself: the
// window is a frame, decoration is left out, the emblem can be pressed, the strips are texts,
// the gauge is only read, the children come in the keyboard's order, and no masked field's
// characters go out on the accessibility bus.
#pragma once

#include <initializer_list>

class QWidget;

namespace kalvero {

// Marks `control` as decoration: it is not among its parent's accessible children.
void MarkDecorative(QWidget& control);

// Marks `control` as a static text, read by its accessible name and description.
void MarkStaticText(QWidget& control);

// Lists the accessible children of their parent in this order, before any child not named.
void SetAccessibleOrder(std::initializer_list<QWidget*> children);

// Installs the accessible interfaces for the window's own controls and the filter that masks
// the text events of password fields; once per application.
void InstallWindowAccessibility();

} // namespace kalvero
