#include "CommandLine.h"

#include <charconv>
#include <string>
#include <vector>

namespace kalvero {

namespace {

int ParseDescriptor(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw UsageError("--password-fd erwartet eine Dateideskriptor-Nummer, nicht „" + text +
                         "“.");
    }
    return value;
}

unsigned ParseThreads(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > MaxThreads) {
        throw UsageError("--threads erwartet eine Anzahl von 1 bis " + std::to_string(MaxThreads) +
                         ", nicht „" + text + "“.");
    }
    return value;
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    std::vector<std::string> files;
    bool haveCommand = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (!haveCommand) {
                if (argument == "encode") {
                    line.direction = Direction::Encode;
                } else if (argument == "decode") {
                    line.direction = Direction::Decode;
                } else {
                    throw UsageError("Unbekannter Befehl „" + argument +
                                     "“: erwartet wird „encode“ oder „decode“.");
                }
                haveCommand = true;
            } else {
                files.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::string name = argument;
        std::optional<std::string> value;
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto takeValue = [&]() -> std::string {
            if (value) {
                return *value;
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError("Der Option " + name + " fehlt ihr Wert.");
            }
            return arguments[++i];
        };
        if (name == "-h" || name == "--help") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (name == "-V" || name == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (name == "-f" || name == "--force") {
            line.force = true;
        } else if (name == "-q" || name == "--quiet") {
            line.quiet = true;
        } else if (name == "--password-file") {
            line.passwordFile = takeValue();
        } else if (name == "--password-fd") {
            line.passwordDescriptor = ParseDescriptor(takeValue());
        } else if (name == "--threads") {
            line.threads = ParseThreads(takeValue());
        } else {
            throw UsageError("Unbekannte Option „" + argument + "“.");
        }
        if (value && name != "--password-file" && name != "--password-fd" && name != "--threads") {
            throw UsageError("Die Option " + name + " nimmt keinen Wert.");
        }
    }
    if (!haveCommand) {
        throw UsageError("Es fehlt der Befehl: „encode“ oder „decode“.");
    }
    if (files.size() != 2) {
        throw UsageError("Erwartet werden genau zwei Dateinamen, EINGABE und AUSGABE.");
    }
    if (line.passwordFile && line.passwordDescriptor) {
        throw UsageError("--password-file und --password-fd schließen einander aus.");
    }
    line.input = files[0];
    line.output = files[1];
    return line;
}

std::string HelpText() {
    return R"(Aufruf: kalvero-cli encode [OPTIONEN] EINGABE AUSGABE
       kalvero-cli decode [OPTIONEN] EINGABE AUSGABE

Verschlüsselt (encode) oder entschlüsselt (decode) die Datei EINGABE unter einem
Passwort und schreibt das Ergebnis nach AUSGABE. Die Ausgabe ist genau so lang wie
die Eingabe und gleicht Byte für Byte der Datei, die das Programmfenster schreibt.
Ein falsches Passwort wird nicht erkannt. „-“ als EINGABE liest die Standardeingabe,
„-“ als AUSGABE schreibt auf die Standardausgabe (nie auf ein Terminal).

Das Passwort steht nie auf der Befehlszeile. Ohne eine der beiden Optionen unten
wird es am Terminal abgefragt (beim Verschlüsseln zweimal). Ein leeres Passwort
wird durch das voreingestellte ersetzt.

Optionen:
  --password-file DATEI  das Passwort ist die erste Zeile der DATEI (UTF-8, ohne
                         Zeilenende; Leerzeichen gehören dazu)
  --password-fd N        ebenso, gelesen aus dem offenen Dateideskriptor N
  -f, --force            eine vorhandene AUSGABE ohne Nachfrage ersetzen
  -q, --quiet            keine Fortschrittsanzeige
  --threads N            die Blöcke auf N Threads codieren (1 bis 1024; ohne die
                         Option auf so vielen, wie der Rechner Hardware-Threads hat)
  -h, --help             diese Hilfe zeigen
  -V, --version          die Version zeigen

Eine vorhandene AUSGABE wird nur mit -f ersetzt oder wenn die Frage am Terminal mit
„j“ beantwortet wird. Eine Ausgabedatei entsteht erst, wenn der Lauf gelungen ist;
ein abgebrochener oder gescheiterter Lauf hinterlässt weder eine halbe Datei noch
eine beschädigte alte.

Rückgabewert: 0 fertig; 1 Dateifehler oder unvollständige Ausgabe;
2 falscher Aufruf, abgelehntes Passwort oder abgelehntes Überschreiben.
)";
}

} // namespace kalvero
