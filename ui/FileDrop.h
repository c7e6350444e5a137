// Lets a control take files dropped on it from a file manager.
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

// FirstFile: a drop is taken when its first local file is no folder. Any: a drop is taken
// when it carries a local file or folder at all.
enum class DropTaken { FirstFile, Any };

class FileDrop : public QObject {
  public:
    // Owned by `control`. `dropped` gets the local files dropped, in their order, once the
    // drop is over, from the event loop, so it may open dialogs.
    FileDrop(QWidget& control, DropTaken taken, std::function<void(const QStringList&)> dropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Takes(const QMimeData* data) const;

    DropTaken taken_;
    std::function<void(const QStringList&)> dropped_;
};

} // namespace kalvero
