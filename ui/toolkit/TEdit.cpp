#include "TEdit.h"

#include "Fonts.h"

#include <limits>

namespace kalvero {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(WindowDefaultFont());
    setFocusPolicy(Qt::StrongFocus);
    // A password is used as typed, however long: no silent cut at the widget's default limit.
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::SetMasked(bool masked) {
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

} // namespace kalvero
