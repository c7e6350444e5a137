#include "CommandLine.h"

#include "VisibleText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <getopt.h>
#include <string>
#include <vector>

namespace kalvero {

namespace {

// Values for the options that have no short form.
enum : int {
    passwordFileOption = 256,
    passwordDescriptorOption,
    threadsOption,
    inPlaceOption,
    newPasswordFileOption,
    newPasswordDescriptorOption,
    evenIfRandomOption,
    candidatesOption,
};

// ':' first: a missing value returns ':'. Before it, '+': stop at the first word that is no
// option; '-': return each such word in its place. Neither reorders the words, so the word in
// hand is always the one at optind.
constexpr const char* optionsToFirstWord = "+:fqhVo:r";
constexpr const char* optionsInOrder = "-:fqhVo:r";

constexpr option longOptions[] = {
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"output-folder", required_argument, nullptr, 'o'},
    {"recursive", no_argument, nullptr, 'r'},
    {"in-place", no_argument, nullptr, inPlaceOption},
    {"password-file", required_argument, nullptr, passwordFileOption},
    {"password-fd", required_argument, nullptr, passwordDescriptorOption},
    {"new-password-file", required_argument, nullptr, newPasswordFileOption},
    {"new-password-fd", required_argument, nullptr, newPasswordDescriptorOption},
    {"threads", required_argument, nullptr, threadsOption},
    {"even-if-random", no_argument, nullptr, evenIfRandomOption},
    {"candidates", required_argument, nullptr, candidatesOption},
    {nullptr, 0, nullptr, 0},
};

// "-o" or "--password-file": how the user knows the option `value` stands for.
std::string OptionName(int value, const std::string& spelled) {
    // A long option is named as typed, abbreviations included, without its value: "--threads=x"
    // gives "--threads". With no '=' the whole word is kept.
    if (spelled.starts_with("--")) {
        return spelled.substr(0, spelled.find('='));
    }
    // Short options can share a word, so the name comes from the value: in "-qo" it is "-o" that
    // lacks its value.
    if (value < 256) {
        return std::string("-") + static_cast<char>(value);
    }
    for (const option& o : longOptions) {
        if (o.name != nullptr && o.val == value) {
            return std::string("--") + o.name;
        }
    }
    return spelled;
}

// The message for an option getopt_long did not take: unknown, ambiguous or given a value.
std::string RefusedOption(int value, const std::string& spelled) {
    // optopt tells the cases apart. For a long option that was refused because of its value it
    // holds that option's value, as with "--force=x"; for an unknown short option it holds the
    // letter; for an unknown or ambiguous long one it is 0.
    if (value != 0 && spelled.starts_with("--")) {
        return "Die Option " + OptionName(value, spelled) + " nimmt keinen Wert.";
    }
    if (value != 0) {
        return "Unbekannte Option " + Quoted(std::string("-") + static_cast<char>(value)) + ".";
    }
    // "--pass=x" gives "pass". Without '=' the count is still huge after subtracting 2, so the
    // rest of the word is taken.
    const std::string name = spelled.substr(2, spelled.find('=') - 2);
    std::string candidates;
    int matches = 0;
    // Stops before the terminating entry, whose null name can't become a string_view.
    for (auto o = std::begin(longOptions); o != std::end(longOptions) - 1; ++o) {
        if (std::string_view(o->name).starts_with(name)) {
            candidates += (matches++ == 0 ? " --" : ", --") + std::string(o->name);
        }
    }
    // getopt_long accepts an abbreviation that fits one option, so ambiguity needs at least two
    // matches: "--pass" fits both --password-file and --password-fd.
    if (matches > 1) {
        return "Die Option " + Quoted("--" + name) + " ist mehrdeutig; in Frage kommen" +
               candidates + ".";
    }
    return "Unbekannte Option " + Quoted(spelled) + ".";
}

// from_chars skips no blanks and reports overflow as an error. It stops quietly at the first
// foreign character, so "3x" is caught only by comparing `end` with the end of the text. "-1"
// parses and is refused by the sign check.
int ParseDescriptor(const std::string& option, const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw UsageError(option + " erwartet eine Dateideskriptor-Nummer, nicht " + Quoted(text) +
                         ".");
    }
    return value;
}

// Accepts 1 to 1024. For an unsigned target from_chars takes no minus sign, so "-1" fails as no
// number instead of wrapping round to a large one.
unsigned ParseThreads(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > MaxThreads) {
        throw UsageError("--threads erwartet eine Anzahl von 1 bis " + std::to_string(MaxThreads) +
                         ", nicht " + Quoted(text) + ".");
    }
    return value;
}

void ParseCommand(CommandLine& line, const std::string& command) {
    if (command == "encode") {
        line.direction = Direction::Encode;
    } else if (command == "decode") {
        line.direction = Direction::Decode;
    } else if (command == "check") {
        line.check = true;
        line.direction = Direction::Decode;
        if (line.outputFolder || line.inPlace || line.recursive || line.force) {
            throw UsageError("check schreibt nichts; -o, --in-place, -r und -f gibt es dafür "
                             "nicht.");
        }
        if (line.candidates && (line.passwordFile || line.passwordDescriptor)) {
            throw UsageError("--candidates probiert jede Zeile als Passwort; --password-file "
                             "und --password-fd gibt es daneben nicht.");
        }
    } else if (command == "rekey") {
        // Always in place: the plain text is never written anywhere.
        line.rekey = true;
        if (line.outputFolder) {
            throw UsageError("rekey ersetzt jede DATEI an ihrem Platz; -o gibt es dafür nicht.");
        }
        line.inPlace = true;
    } else {
        throw UsageError("Unbekannter Befehl " + Quoted(command) +
                         ": erwartet wird „encode“, „decode“, „rekey“ oder „check“.");
    }
    if (!line.check && line.candidates) {
        throw UsageError("--candidates gibt es nur für check.");
    }
    if (!line.rekey && (line.newPasswordFile || line.newPasswordDescriptor)) {
        throw UsageError("--new-password-file und --new-password-fd gibt es nur für rekey.");
    }
    if (!line.rekey && line.evenIfRandom) {
        throw UsageError("--even-if-random gibt es nur für rekey.");
    }
    if (line.newPasswordFile && line.newPasswordDescriptor) {
        throw UsageError("--new-password-file und --new-password-fd schließen einander aus.");
    }
    if (line.passwordDescriptor && line.passwordDescriptor == line.newPasswordDescriptor) {
        throw UsageError("Das alte und das neue Passwort kämen beide aus Dateideskriptor " +
                         std::to_string(*line.passwordDescriptor) + ".");
    }
}

void CheckFileNames(CommandLine& line, std::vector<std::string> names) {
    if (line.outputFolder && line.inPlace) {
        throw UsageError("-o und --in-place schließen einander aus.");
    }
    if (line.check) {
        if (names.empty()) {
            throw UsageError("Es fehlen die Dateien für check.");
        }
        for (const std::string& name : names) {
            if (name == "-" || name.empty()) {
                throw UsageError(Quoted(name) + " geht nicht mit check: es prüft nur Dateien.");
            }
        }
        line.inputs = std::move(names);
        return;
    }
    if (line.recursive && !line.CodesSeveralFiles()) {
        throw UsageError("-r verlangt -o ORDNER oder --in-place.");
    }
    if (!line.CodesSeveralFiles()) {
        if (names.size() != 2) {
            throw UsageError("Erwartet werden genau zwei Dateinamen, EINGABE und AUSGABE "
                             "(oder -o ORDNER bzw. --in-place vor mehreren Dateien).");
        }
        line.input = names[0];
        line.output = names[1];
        if (line.passwordDescriptor == 0 && line.input == "-") {
            throw UsageError("--password-fd 0 und „-“ als EINGABE lesen beide die "
                             "Standardeingabe; das Passwort bitte aus einem anderen "
                             "Deskriptor oder einer Datei.");
        }
        return;
    }
    if (names.empty()) {
        throw UsageError(line.rekey     ? "Es fehlen die Dateien für rekey."
                         : line.inPlace ? "Es fehlen die Dateien für --in-place."
                                        : "Es fehlen die Eingaben für -o.");
    }
    if (line.outputFolder && line.outputFolder->empty()) {
        throw UsageError("-o erwartet einen Ordner.");
    }
    for (const std::string& name : names) {
        if (name == "-" || name.empty()) {
            throw UsageError(Quoted(name) + " geht nur in der Form EINGABE AUSGABE, nicht mit " +
                             (line.rekey     ? "rekey."
                              : line.inPlace ? "--in-place."
                                             : "-o."));
        }
    }
    line.inputs = std::move(names);
}

// After the pass up to the first word, `words` starts with the command and still contains the
// options behind it, unparsed.
struct OptionPass {
    std::vector<std::string> words; // what is no option, in order
    bool ended = false;             // "--" ended the options
};

// The arguments as getopt_long takes them: a writable array after the program's name, ended by
// a null pointer. getopt_long takes its array as writable, so it gets copies.
class WritableArguments {
  public:
    explicit WritableArguments(std::span<const std::string> arguments)
        : copies_(arguments.begin(), arguments.end()) {
        argv_.push_back(programName_.data());
        for (std::string& copy : copies_) {
            argv_.push_back(copy.data());
        }
        argv_.push_back(nullptr);
    }
    WritableArguments(const WritableArguments&) = delete;
    WritableArguments& operator=(const WritableArguments&) = delete;

    int Count() const { return static_cast<int>(argv_.size()) - 1; }
    char** Values() { return argv_.data(); }
    // The words from `index` to the end.
    std::vector<std::string> From(int index) const {
        return {argv_.begin() + index, argv_.end() - 1};
    }

  private:
    std::string programName_ = "kalvero-cli";
    std::vector<std::string> copies_;
    std::vector<char*> argv_;
};

// Sets in `line` what the option `value` getopt_long returned says, with `argument` its value;
// `spelled` is the word as the user wrote it. Throws UsageError for an option it refused.
void TakeOption(CommandLine& line, int value, const char* argument, const std::string& spelled) {
    switch (value) {
    case 'h':
        line.action = CommandLine::Action::Help;
        break;
    case 'V':
        line.action = CommandLine::Action::Version;
        break;
    case 'f':
        line.force = true;
        break;
    case 'q':
        line.quiet = true;
        break;
    case 'r':
        line.recursive = true;
        break;
    case 'o':
        line.outputFolder = argument;
        break;
    case inPlaceOption:
        line.inPlace = true;
        break;
    case passwordFileOption:
        line.passwordFile = argument;
        break;
    case passwordDescriptorOption:
        line.passwordDescriptor = ParseDescriptor("--password-fd", argument);
        break;
    case newPasswordFileOption:
        line.newPasswordFile = argument;
        break;
    case newPasswordDescriptorOption:
        line.newPasswordDescriptor = ParseDescriptor("--new-password-fd", argument);
        break;
    case threadsOption:
        line.threads = ParseThreads(argument);
        break;
    case evenIfRandomOption:
        line.evenIfRandom = true;
        break;
    case candidatesOption:
        line.candidates = argument;
        break;
    case ':':
        throw UsageError("Der Option " + OptionName(optopt, spelled) + " fehlt ihr Wert.");
    default:
        throw UsageError(RefusedOption(optopt, spelled));
    }
}

// One pass of getopt_long over `arguments`, setting what it finds in `line`; stops at Help or
// Version. With `toFirstWord` it stops at the first word that is no option, else it takes
// options anywhere, unless POSIXLY_CORRECT asks for options first.
OptionPass TakeOptions(CommandLine& line, std::span<const std::string> arguments,
                       bool toFirstWord) {
    WritableArguments argv(arguments);
    // getopt_long keeps its place in globals: a fresh start (optind 0) on every pass.
    optind = 0;
    opterr = 0;
    const char* const options = toFirstWord || std::getenv("POSIXLY_CORRECT") != nullptr
                                    ? optionsToFirstWord
                                    : optionsInOrder;

    OptionPass pass;
    for (;;) {
        const int place = std::max(optind, 1);
        const int value = ::getopt_long(argv.Count(), argv.Values(), options, longOptions, nullptr);
        if (value == -1) {
            // Stopped at a word, getopt_long stays there; at "--" it steps over it.
            pass.ended = toFirstWord && optind > place;
            break;
        }
        if (value == 1) {
            pass.words.emplace_back(optarg);
            continue;
        }
        TakeOption(line, value, optarg, argv.Values()[place]);
        if (line.action != CommandLine::Action::Code) {
            return {};
        }
    }
    std::vector<std::string> rest = argv.From(optind);
    pass.words.insert(pass.words.end(), rest.begin(), rest.end());
    return pass;
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    // The options before the command end at its word, even where POSIXLY_CORRECT asks for
    // options first: the command's own options follow it.
    const OptionPass before = TakeOptions(line, arguments, true);
    if (line.action != CommandLine::Action::Code) {
        return line;
    }
    if (before.words.empty()) {
        throw UsageError("Es fehlt der Befehl: „encode“, „decode“, „rekey“ oder „check“.");
    }
    std::vector<std::string> names;
    if (before.ended) {
        names.assign(before.words.begin() + 1, before.words.end());
    } else {
        names = TakeOptions(line, std::span(before.words).subspan(1), false).words;
        if (line.action != CommandLine::Action::Code) {
            return line;
        }
    }
    ParseCommand(line, before.words.front());
    if (line.passwordFile && line.passwordDescriptor) {
        throw UsageError("--password-file und --password-fd schließen einander aus.");
    }
    CheckFileNames(line, std::move(names));
    return line;
}

std::string HelpText() {
    return R"(Aufruf: kalvero-cli encode|decode [OPTIONEN] EINGABE AUSGABE
       kalvero-cli encode|decode [OPTIONEN] -o ORDNER EINGABE...
       kalvero-cli encode|decode [OPTIONEN] --in-place DATEI...
       kalvero-cli rekey [OPTIONEN] DATEI...
       kalvero-cli check [OPTIONEN] DATEI...

Verschlüsselt (encode) oder entschlüsselt (decode) die Datei EINGABE unter einem
Passwort und schreibt das Ergebnis nach AUSGABE. Die Ausgabe ist genau so lang wie
die Eingabe und gleicht Byte für Byte der Datei, die das Programmfenster schreibt.
„-“ als EINGABE liest die Standardeingabe, „-“ als AUSGABE schreibt auf die
Standardausgabe (verschlüsselt nie auf ein Terminal, entschlüsselt auch dorthin).
Mit -o wird jede EINGABE nach ORDNER/<ihr Dateiname> codiert, mit --in-place jede
DATEI durch ihre codierte Fassung ersetzt; ein Fehler bei einer Datei hält die
übrigen nicht auf.
rekey: Passwort wechseln. Jede DATEI wird unter dem alten Passwort entschlüsselt
und sofort unter dem neuen verschlüsselt, Block für Block im Speicher, und wie mit
--in-place ersetzt; der Klartext kommt nie auf den Datenträger. Sieht der Anfang
einer DATEI entschlüsselt nach Zufallsbytes aus (eine Datei unter 32 Bytes: nicht
nach Text), war das alte Passwort wohl falsch: sie bleibt dann unverändert und
zählt als gescheitert (außer mit --even-if-random); ebenso eine von 1 bis 3 Bytes.
check: prüfen, ob ein Passwort passt. Der Anfang jeder DATEI wird im Speicher
entschlüsselt, nichts wird geschrieben; auf der Standardausgabe steht je DATEI, ob
das Ergebnis nach einer echten Datei (ein bekannter Dateityp oder Text) oder nach
Zufallsbytes aussieht (ein falsches Passwort oder eine Datei, die schon vorher
zufällig war). Mit --candidates LISTE wird jede Zeile der LISTE als Passwort
probiert; genannt wird die Nummer jeder passenden Zeile, nie das Passwort.

Was das Verfahren schützt: Es stammt von 1998, hat keine Prüfsumme und bemerkt ein
falsches Passwort nicht. Wer von zwei gleich langen Dateien unter demselben Passwort
eine kennt, kann die andere lesen. Es hält Dateien vor neugierigen Blicken
verborgen, nicht vor einem Angreifer.

Das Passwort steht nie auf der Befehlszeile. Ohne eine der beiden Optionen unten
wird es am Terminal abgefragt, einmal für alle Dateien (beim Verschlüsseln zweimal;
bei rekey das alte einmal, das neue zweimal). Ein leeres Passwort wird durch das
eingebaute Standardpasswort ersetzt; das wird dann gemeldet.

Optionen:
  --password-file DATEI  das Passwort ist die erste Zeile der DATEI (UTF-8, ohne
                         Zeilenende; Leerzeichen gehören dazu)
  --password-fd N        ebenso, gelesen aus dem offenen Dateideskriptor N
  --new-password-file DATEI
                         bei rekey das neue Passwort, wie bei --password-file
  --new-password-fd N    ebenso, gelesen aus dem offenen Dateideskriptor N
  --candidates LISTE     bei check jede Zeile der Datei LISTE als Passwort probieren
  --even-if-random       bei rekey auch eine DATEI umschlüsseln, deren Anfang
                         entschlüsselt nach Zufallsbytes aussieht (eine Datei, die
                         schon vor dem Verschlüsseln zufällig war)
  -o, --output-folder ORDNER
                         jede EINGABE nach ORDNER codieren (der Ordner muss bestehen)
  --in-place             jede DATEI durch ihre codierte Fassung ersetzen
  -r, --recursive        mit -o oder --in-place auch Ordner nehmen, mit allem darin;
                         mit -o entsteht ORDNER/<Ordnername>/… (symbolische
                         Verknüpfungen und Gerätedateien werden übersprungen)
  -f, --force            eine vorhandene Ausgabe ohne Nachfrage ersetzen
  -q, --quiet            nur Fehler und Fragen: keine Fortschrittsanzeige, keine
                         Hinweise, keine Zusammenfassung
  --threads N            die Blöcke auf N Threads codieren (1 bis 1024; ohne die
                         Option auf einem weniger, als das Programm
                         Prozessoren nutzen darf, einer liest und schreibt;
                         höchstens auf 10)
  -h, --help             diese Hilfe zeigen
  -V, --version          die Version zeigen

Eine vorhandene Ausgabe wird nur mit -f ersetzt oder wenn die Frage am Terminal mit
„j“ beantwortet wird. Eine Ausgabedatei entsteht erst, wenn der Lauf gelungen ist;
ein abgebrochener oder gescheiterter Lauf hinterlässt weder eine halbe Datei noch
eine beschädigte alte.

Rückgabewert: 0 fertig; 1 Dateifehler, unvollständige oder nicht überschriebene
Ausgabe (bei mehreren Dateien: bei mindestens einer; die übrigen werden trotzdem
codiert), bei check auch eine DATEI, die nicht nach einer echten Datei aussieht
(mit --candidates: zu der keine Zeile passt); 2 falscher Aufruf oder abgelehntes
Passwort.

Ausführliche Anleitung: man kalvero-cli
)";
}

// Both arguments are inserted unchanged. Like HelpText, the result ends with its own line break.
std::string VersionText(const std::string& version, const std::string& copyright) {
    return "kalvero-cli " + version + "\nCopyright (C) " + copyright +
           "\nLizenz MIT <https://opensource.org/licenses/MIT>.\n"
           "Dies ist freie Software: Sie dürfen sie verändern und weitergeben.\n"
           "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n";
}

} // namespace kalvero
