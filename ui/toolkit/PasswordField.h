// A masked line for a password: takes only what the keyboard types as characters, and gives
// nothing away by copy, cut, drag or the selection.
#pragma once

#include <QLineEdit>

namespace kalvero {

// A key combination with Alt, Meta (Super) or Control is a shortcut attempt, never a character:
// typed into a masked field it would add a character the user cannot see. AltGr is no such
// modifier; its characters (@ € { } [ ] \ ~ |) are typed as usual.
class PasswordField : public QLineEdit {
  public:
    explicit PasswordField(QWidget* parent);

    // Empties the field and its undo history, so that no earlier text can be brought back.
    void Wipe();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Whether `event` would put a character into a password field.
bool TypesCharacter(const QKeyEvent& event);

} // namespace kalvero
