/*
 * Sets the German default locale, then loads and installs Qt's translator; the locale stays German
 * even if loading fails.
 */
#include "GermanQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kalvero {

GermanQtTexts::GermanQtTexts() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    loaded_ = translator_.load(FilePath());
    if (loaded_) {
        QCoreApplication::installTranslator(&translator_);
    }
}

GermanQtTexts::~GermanQtTexts() {
    // Has no effect when loading failed and nothing was installed.
    QCoreApplication::removeTranslator(&translator_);
}

QString GermanQtTexts::FilePath() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
}

} // namespace kalvero
