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

namespace {

// The file a drop gives, or nothing: none is local, or the first is a folder, which no run
// can read.
QString TakenFile(const QMimeData* data) {
    const QStringList files = data != nullptr ? DroppedFiles(*data) : QStringList();
    if (files.isEmpty() || QFileInfo(files.front()).isDir()) {
        return {};
    }
    return files.front();
}

} // namespace

FileDrop::FileDrop(QWidget& control, std::function<void(const QString&, qsizetype)> dropped)
    : QObject(&control), dropped_(std::move(dropped)) {
    control.setAcceptDrops(true);
    control.installEventFilter(this);
}

bool FileDrop::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (!TakenFile(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = TakenFile(drop->mimeData());
        if (file.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        const qsizetype count = DroppedFiles(*drop->mimeData()).size();
        // The file manager waits for the drop to end; a modal dialog must not hold it.
        QTimer::singleShot(0, this, [this, file, count] { dropped_(file, count); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace kalvero
