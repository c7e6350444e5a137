// Qt's own texts (dialog buttons, file dialog labels, context menus) in German, whatever the
// locale, so that the whole window speaks the language of its own texts.
#pragma once

#include <QTranslator>

namespace kalvero {

class GermanQtTexts {
  public:
    // Installs Qt's German translations into the running application, and makes German the
    // default locale for dates and numbers. The application must outlive this object.
    GermanQtTexts();
    ~GermanQtTexts();
    GermanQtTexts(const GermanQtTexts&) = delete;
    GermanQtTexts& operator=(const GermanQtTexts&) = delete;

    // False when the translation file was not found; Qt's texts then stay English.
    bool Loaded() const { return loaded_; }
    // The file the translations are read from.
    static QString FilePath();

  private:
    QTranslator translator_;
    bool loaded_ = false;
};

} // namespace kalvero
