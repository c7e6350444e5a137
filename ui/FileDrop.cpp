#include "FileDrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace kalvero {

QString DroppedFile(const QMimeData& data) {
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            return QFileInfo(url.toLocalFile()).absoluteFilePath();
        }
    }
    return {};
}

FileDrop::FileDrop(QWidget& control, std::function<void(const QString&)> dropped)
    : QObject(&control), dropped_(std::move(dropped)) {
    control.setAcceptDrops(true);
    control.installEventFilter(this);
}

bool FileDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData() != nullptr && !DroppedFile(*drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file =
            drop->mimeData() != nullptr ? DroppedFile(*drop->mimeData()) : QString();
        if (file.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The file manager waits for the drop to end; a modal dialog must not hold it.
        QTimer::singleShot(0, this, [this, file] { dropped_(file); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace kalvero
