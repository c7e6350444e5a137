// Lets a control take a file dropped on it from a file manager.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace kalvero {

// The first local file a drop carries, absolute; empty when it carries none.
QString DroppedFile(const QMimeData& data);

class FileDrop : public QObject {
  public:
    // Owned by `control`. `dropped` gets the file's name once the drop is over, from the event
    // loop, so it may open dialogs.
    FileDrop(QWidget& control, std::function<void(const QString&)> dropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QString&)> dropped_;
};

} // namespace kalvero
