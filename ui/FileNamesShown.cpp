/*
 * Turns file names into bytes for the file system and into text for the boxes; the overwrite
 * details use the shown name, which is made from those bytes.
 */
#include "FileNamesShown.h"

#include "VisibleText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace kalvero {

std::string LocalPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString ShownName(const QString& fileName) {
    return QString::fromStdString(VisibleText(LocalPath(QFileInfo(fileName).absoluteFilePath())));
}

QString OverwriteDetails(const QString& fileName) {
    const QFileInfo file(fileName);
    const QLocale german(QLocale::German, QLocale::Germany);
    const qint64 size = file.size();
    // One arg call fills in all values, so a "%2" within the file name stays as it is.
    return QStringLiteral("%1\n%2 %3, zuletzt geändert am %4 um %5 Uhr")
        .arg(ShownName(fileName), german.toString(size),
             size == 1 ? QStringLiteral("Byte") : QStringLiteral("Bytes"),
             german.toString(file.lastModified().date(), QStringLiteral("dd.MM.yyyy")),
             german.toString(file.lastModified().time(), QStringLiteral("HH:mm:ss")));
}

} // namespace kalvero
