// A one-line entry field; with a password character set, its characters are shown masked.
#pragma once

#include <QLineEdit>

namespace kalvero {

class TEdit : public QLineEdit {
  public:
    explicit TEdit(QWidget* parent);

    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    void SetMasked(bool masked);
    bool Masked() const { return echoMode() == QLineEdit::Password; }
};

} // namespace kalvero
