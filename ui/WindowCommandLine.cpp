#include "CommandLine.h"

#include "ProgramVersion.h"
#include "VisibleText.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace kalvero {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("DATEI"), QString());

    CommandLine line;
    const bool parsed = parser.parse(arguments);
    line.help = parser.isSet(help);
    line.version = parser.isSet(version);
    if (!parsed) {
        // Shown on a terminal: escapes in the option must not steer it.
        const QString option = parser.unknownOptionNames().value(0, parser.errorText());
        line.error = QStringLiteral("unbekannte Option: %1")
                         .arg(QString::fromStdString(VisibleText(option.toStdString())));
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        line.error = QStringLiteral("nur eine DATEI bitte, nicht %1").arg(files.size());
    } else if (files.size() == 1) {
        line.file = QFileInfo(files.front()).absoluteFilePath();
    }
    return line;
}

QString HelpText() {
    return QStringLiteral(
        "Aufruf: kalvero [DATEI]\n"
        "        kalvero --help | --version\n"
        "\n"
        "Kalvero 2000 verschlüsselt und entschlüsselt ganze Dateien mit einem Passwort, in\n"
        "einem Fenster. Mit DATEI bietet der nächste Klick auf \"datei codieren\" oder \"datei\n"
        "decodieren\" diese Datei als Eingabe an; ebenso eine Datei, die auf das Fenster gezogen\n"
        "wird. Für Skripte und das Terminal: kalvero-cli --help.\n"
        "\n"
        "  -h, --help   zeigt diese Hilfe und endet\n"
        "  --version    zeigt die Version und endet\n"
        "\n"
        "Was es schützt: das Verfahren (matrixwirbeln) stammt von 1998. Die codierte Datei hat\n"
        "keine Prüfsumme; ein falsches Passwort wird nicht bemerkt. Zwei Dateien unter demselben\n"
        "Passwort verraten einander: wer eine davon kennt, erhält aus den beiden codierten\n"
        "Dateien die Bytes der anderen, nur umgestellt (bei gleicher Länge die ganze Datei,\n"
        "sonst jeden vollen Block von 10111 Bytes). Kalvero 2000 schützt Dateien vor neugierigen\n"
        "Blicken, nicht vor einem Angreifer.\n");
}

QString VersionText() {
    return QStringLiteral("kalvero %1\n").arg(QString::fromLatin1(ProgramVersion));
}

} // namespace kalvero
