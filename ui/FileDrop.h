// Lets a control take a file dropped on it from a file manager.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace kalvero {

// The local files a drop carries, absolute, in their order.
QStringList DroppedFiles(const QMimeData& data);

class FileDrop : public QObject {
  public:
    // Owned by `control`. A drop is taken when its first local file is no folder. `dropped`
    // gets that file's name and the number of local files dropped once the drop is over, from
    // the event loop, so it may open dialogs.
    FileDrop(QWidget& control, std::function<void(const QString&, qsizetype)> dropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QString&, qsizetype)> dropped_;
};

} // namespace kalvero
