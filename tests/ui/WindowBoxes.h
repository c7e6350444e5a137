// The boxes, questions and password dialogs the window shows, made as the window makes them, for
// the checks of how they show whatever their text.
#pragma once

#include "WidgetPrompts.h"

#include <QTest>
#include <functional>
#include <vector>

namespace kalvero {

// Pairs a row name with a way to build one box. The box is built when make is called, not when the
// list is, so a check that wants one box does not build the others, and two calls give two
// separate dialogs.
struct WindowBox {
    const char* name;
    // The caller owns the result. The makers in WindowBoxes() pass a null parent, so the pointer
    // is the dialog's only owner.
    std::function<std::unique_ptr<QDialog>()> make;
};

// The list is made anew on each call but in the same order, which AddWindowBoxRows() relies on: a
// test that gets index 3 finds "encoded" at WindowBoxes()[3].
inline std::vector<WindowBox> WindowBoxes() {
    const QString title = QStringLiteral("Kalvero 2000");
    const QString overwrite = QStringLiteral("Datei dieses Namens existiert schon. Überschreiben?");
    // The makers capture by value, so they keep their own title and overwrite text and can still
    // be called after this function has returned.
    return {
        {"stop question",
         [=] { return MakeQuestionBox(title, QStringLiteral("Lauf abbrechen?"), {}, nullptr); }},
        {"overwrite question",
         [=] { return MakeQuestionBox(title, overwrite, QStringLiteral("/tmp/a.kal"), nullptr); }},
        {"overwrite question of several files",
         [=] {
             return MakeChoiceBox(title, overwrite, QStringLiteral("/tmp/a.kal"),
                                  {QStringLiteral("Ja"), QStringLiteral("Ja, alle"),
                                   QStringLiteral("Nein"), QStringLiteral("Abbrechen")},
                                  2, nullptr);
         }},
        {"encoded",
         [=] {
             return MakeMessageBox(title, QStringLiteral("verschlüsselung beendet!"),
                                   QStringLiteral("a.kal"), nullptr);
         }},
        {"decoded",
         [=] {
             return MakeMessageBox(title, QStringLiteral("entschlüsselung beendet"),
                                   QStringLiteral("a"), nullptr);
         }},
        {"stopped",
         [=] {
             return MakeMessageBox(
                 title, QStringLiteral("abgebrochen – es wurde nichts geschrieben."), {}, nullptr);
         }},
        {"several files coded",
         [=] {
             return MakeReportBox(title, QStringLiteral("2 Dateien verschlüsselt."),
                                  QStringLiteral("a\nb"), nullptr);
         }},
        {"no password",
         [=] {
             return MakeWarningBox(title,
                                   QStringLiteral("Es ist kein Passwort eingegeben: die Datei wird "
                                                  "mit dem eingebauten Standardpasswort codiert, "
                                                  "das jeder kennen kann."),
                                   nullptr);
         }},
        // A run's errors name what failed; the shortest are hardly longer than this.
        {"error", [=] { return MakeErrorBox(title, QStringLiteral("Kein Platz."), nullptr); }},
        {"password",
         [=] { return MakePasswordDialog(title, QStringLiteral("Passwort:"), nullptr); }},
        {"password again",
         [=] {
             return MakePasswordDialog(QStringLiteral("Passwort wiederholen"),
                                       QStringLiteral("noch einmal:"), nullptr);
         }},
    };
}

// One row for each of WindowBoxes(), by its index.
inline void AddWindowBoxRows() {
    // The column must exist before the first row, and its type must match what is streamed in
    // below; QTest checks the type at run time.
    QTest::addColumn<int>("box");
    const std::vector<WindowBox> boxes = WindowBoxes();
    for (int index = 0; index < static_cast<int>(boxes.size()); ++index) {
        // The name becomes the tag of the row, so it should differ from the others' to tell which
        // box failed.
        QTest::newRow(boxes[index].name) << index;
    }
}

} // namespace kalvero
