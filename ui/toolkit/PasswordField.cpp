#include "PasswordField.h"

#include <QKeyEvent>
#include <limits>

namespace kalvero {

bool TypesCharacter(const QKeyEvent& event) {
    constexpr Qt::KeyboardModifiers shortcut =
        Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier;
    return !event.text().isEmpty() && event.text().front().isPrint() &&
           (event.modifiers() & shortcut) == Qt::NoModifier;
}

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    // A password is used as typed, however long: no silent cut at the widget's default limit.
    setMaxLength(std::numeric_limits<int>::max());
    setDragEnabled(false);
    setAcceptDrops(false); // a file's name is no password
}

void PasswordField::Wipe() {
    setText(QString()); // unlike clear(), leaves nothing to undo
}

void PasswordField::keyPressEvent(QKeyEvent* event) {
    // Copy gives nothing from a masked field, and cut would only delete what is marked.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    const bool printable = !event->text().isEmpty() && event->text().front().isPrint();
    if (printable && !TypesCharacter(*event)) {
        event->ignore(); // left to the window, which has no use for it either
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kalvero
