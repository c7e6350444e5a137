/*
 * Formats a file's size and time from the file system model's raw values with the default QLocale,
 * and leaves other requests to the base class.
 */
#include "FileListLocale.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

namespace kalvero {

namespace {

// The file system model's columns.
constexpr int SizeColumn = 1;
constexpr int TimeColumn = 3;

} // namespace

QVariant FileListLocale::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole ||
        (index.column() != SizeColumn && index.column() != TimeColumn)) {
        return QIdentityProxyModel::data(index, role);
    }
    // The file system model accepts only its own indexes, so the proxy's is translated first.
    const QModelIndex file = mapToSource(index);
    const QLocale locale;
    if (index.column() == SizeColumn) {
        return files->isDir(file) ? QString() : locale.formattedDataSize(files->size(file));
    }
    return locale.toString(files->lastModified(file), QLocale::ShortFormat);
}

} // namespace kalvero
