/*
 * Turns the arguments into one WindowCommandLine, checks that the raw ones survive as Qt strings,
 * and holds the help and version texts. The parser gathers the named files in a list and counts
 * them at the end, so that a file after an option and a bare one are judged together. main parses
 * twice: before the toolkit starts it heeds only help and version, since the toolkit's own options
 * would look unknown, then it parses the list the toolkit has left. UnkeptArgument takes the
 * original bytes because a decoded string no longer shows what was lost.
 */
#include "WindowCommandLine.h"

#include "ProgramVersion.h"
#include "VisibleText.h"

#include <QFile>
#include <QFileInfo>

namespace kalvero {

namespace {

// Shown on a terminal: escapes in what came from outside must not steer it.
QString Shown(const QString& argument) {
    return QString::fromStdString(VisibleText(argument.toStdString()));
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
    WindowCommandLine line;
    QStringList files;
    const auto fail = [&line](const QString& error) {
        if (line.error.isEmpty()) {
            line.error = error; // the first fault is the one said; help and version still count
        }
    };
    // True until "--"; after that a leading dash no longer matters, so "-- --help" names a file
    // called --help.
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" counts as a file name. An empty argument lands here too and is refused after
        // the loop.
        if (!options || argument == QStringLiteral("-") || !argument.startsWith(u'-')) {
            files.append(argument);
        } else if (argument == QStringLiteral("--")) {
            options = false;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            line.help = true;
        } else if (argument == QStringLiteral("--version")) {
            line.version = true;
        } else if (argument == QStringLiteral("--encode") ||
                   argument == QStringLiteral("--decode") ||
                   argument.startsWith(QStringLiteral("--encode=")) ||
                   argument.startsWith(QStringLiteral("--decode="))) {
            // Only the four spellings tested above get here, so the prefix decides; "--encoder"
            // falls through to the unknown options.
            const StartRun run = argument.startsWith(QStringLiteral("--encode")) ? StartRun::Encode
                                                                                 : StartRun::Decode;
            // The first '=' splits: "--encode=a=b" names "a=b", and "--encode=" gives an empty
            // name, refused below.
            const qsizetype equals = argument.indexOf(u'=');
            if (line.run != StartRun::None) {
                fail(QStringLiteral("nur eine von --encode und --decode bitte"));
            } else if (equals >= 0) {
                files.append(argument.mid(equals + 1));
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like and the loop skips it:
                // "--encode --help" names a file --help and shows no help.
                files.append(arguments.at(++i));
            } else {
                fail(QStringLiteral("%1 braucht eine DATEI").arg(argument));
            }
            line.run = run;
        } else {
            fail(QStringLiteral("unbekannte Option: %1").arg(Shown(argument)));
        }
    }
    if (files.size() > 1) {
        fail(QStringLiteral("nur eine DATEI bitte, nicht %1").arg(files.size()));
    } else if (files.size() == 1 && !files.front().isEmpty()) {
        line.file = QFileInfo(files.front()).absoluteFilePath();
    } else if (files.size() == 1) {
        fail(QStringLiteral("der Dateiname ist leer"));
    }
    // A faulty line starts nothing, but help and version stay set. Each path that sets a run also
    // adds a file or records a fault, so a run other than None comes back with its file.
    if (!line.error.isEmpty()) {
        line.file.clear();
        line.run = StartRun::None;
    }
    return line;
}

QString UnkeptArgument(int count, const char* const* arguments) {
    for (int i = 1; i < count; ++i) {
        const QByteArray bytes(arguments[i]);
        // A lone byte FC, "ü" in Latin-1, decodes to U+FFFD and encodes again as EF BF BD, so the
        // comparison fails. A name that already holds those three bytes passes here and needs the
        // test below.
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes) {
            return QStringLiteral("Der Name %1 ist kein UTF-8: das Fenster kann ihn nicht Byte "
                                  "für Byte behalten und öffnet keine Datei. kalvero-cli nimmt "
                                  "solche Namen.")
                .arg(QString::fromStdString(Quoted(bytes.toStdString())));
        }
        // Some file managers hand on such a name already spelt with U+FFFD: its bytes are lost,
        // and a file of that spelling would be another one.
        if (bytes.contains("\xef\xbf\xbd")) {
            return QStringLiteral("Der Name %1 enthält das Ersatzzeichen „�“, "
                                  "mit dem eine Dateiverwaltung einen Namen schreibt, der kein "
                                  "UTF-8 ist: das Fenster öffnet keine Datei an seiner Stelle. "
                                  "kalvero-cli nimmt solche Namen.")
                .arg(QString::fromStdString(Quoted(bytes.toStdString())));
        }
    }
    return {};
}

// main prints this as it stands, so the text brings its own final newline. The options named here
// must be kept in step with the parser by hand.
QString WindowHelpText() {
    return QStringLiteral(
        "Aufruf: kalvero [DATEI]\n"
        "        kalvero --encode DATEI | --decode DATEI\n"
        "        kalvero --help | --version\n"
        "\n"
        "Kalvero 2000 verschlüsselt und entschlüsselt ganze Dateien mit einem Passwort, in\n"
        "einem Fenster. Mit DATEI bietet der nächste Klick auf \"datei codieren\" oder \"datei\n"
        "decodieren\" diese Datei als Eingabe an; ebenso eine Datei, die auf das Fenster gezogen\n"
        "wird. Für Skripte und das Terminal: kalvero-cli --help.\n"
        "\n"
        "  --encode DATEI  fragt zuerst zweimal das Passwort, dann \"datei codieren\" mit DATEI\n"
        "  --decode DATEI  fragt zuerst das Passwort, dann \"datei decodieren\" mit DATEI\n"
        "  -h, --help      zeigt diese Hilfe und endet\n"
        "  --version       zeigt die Version und endet\n"
        "\n"
        "Was es schützt: das Verfahren (matrixwirbeln) stammt von 1998. Die codierte Datei hat\n"
        "keine Prüfsumme; ein falsches Passwort wird nicht bemerkt. Zwei Dateien unter demselben\n"
        "Passwort verraten einander: wer eine davon kennt, erhält aus den beiden codierten\n"
        "Dateien die Bytes der anderen, nur umgestellt (bei gleicher Länge die ganze Datei,\n"
        "sonst jeden vollen Block von 10111 Bytes). Kalvero 2000 schützt Dateien vor neugierigen\n"
        "Blicken, nicht vor einem Angreifer.\n");
}

QString WindowVersionText() {
    return QStringLiteral("kalvero %1\n").arg(QString::fromLatin1(ProgramVersion));
}

} // namespace kalvero
