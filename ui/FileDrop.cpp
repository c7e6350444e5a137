#include "FileDrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace kalvero {

QStringList DroppedFiles(const QMimeData& data) {
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
        }
    }
    return files;
}

FileDrop::FileDrop(QWidget& control, DropTaken taken,
                   std::function<void(const QStringList&)> dropped)
    : QObject(&control), taken_(taken), dropped_(std::move(dropped)) {
    control.setAcceptDrops(true);
    control.installEventFilter(this);
}

// None local is never taken; a folder first only where folders are, since a run of one file
// cannot read it.
bool FileDrop::Takes(const QMimeData* data) const {
    const QStringList files = data != nullptr ? DroppedFiles(*data) : QStringList();
    return !files.isEmpty() && (taken_ == DropTaken::Any || !QFileInfo(files.front()).isDir());
}

bool FileDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (Takes(drag->mimeData())) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!Takes(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        const QStringList files = DroppedFiles(*drop->mimeData());
        // The file manager waits for the drop to end; a modal dialog must not hold it.
        QTimer::singleShot(0, this, [this, files] { dropped_(files); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace kalvero
