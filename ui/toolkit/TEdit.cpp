#include "TEdit.h"

#include "Fonts.h"

namespace kalvero {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(WindowDefaultFont());
    setFocusPolicy(Qt::StrongFocus);
}

void TEdit::SetMasked(bool masked) {
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

} // namespace kalvero
