// A top-level window with a caption, a background colour and a say in its own closing.
#pragma once

#include <QWidget>

namespace kalvero {

class TForm : public QWidget {
  public:
    TForm();

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetColor(const QColor& color);
    // Places the window on the screen and sizes its client area.
    void SetClientBounds(int left, int top, int clientWidth, int clientHeight);

  protected:
    // False holds the close back; the form may close itself later.
    virtual bool CloseQuery() { return true; }
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kalvero
