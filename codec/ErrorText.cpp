/*
 * Turns failures into German sentences for the user. A path, or the marked words that stand in for
 * one, goes through SubjectOf, which gives the grammatical forms; the operation then picks the
 * sentence, and ErrorReasonText supplies the clause after the colon. FailureText sorts an
 * exception by its type and leads a FileError into the same path, while RunFailureText adds what
 * became of the output when the input changed. Nothing is kept between calls.
 */
#include "ErrorText.h"

#include "PasswordEncoding.h"
#include "VisibleText.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace kalvero {

namespace {

// For a code without German words of our own. The number stays in the text because the system's
// words depend on the locale: in the C locale, ESRCH gives "No such process (Fehlercode 3)".
std::string SystemReason(int errorCode) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    // `text` may point into `buffer`, so it is copied into a string before the buffer goes out of
    // scope.
    return std::string(text) + " (Fehlercode " + std::to_string(errorCode) + ")";
}

} // namespace

// Gives a clause without a final period: the callers here put it after a colon or use it as a
// whole sentence, and add the period themselves. A new text must therefore begin with a capital
// and end without punctuation.
std::string ErrorReasonText(int errorCode) {
    switch (errorCode) {
    case ENOENT:
        return "Die Datei oder ein Ordner auf dem Weg dorthin existiert nicht";
    case EACCES:
        return "Zugriff verweigert";
    case EPERM:
        return "Der Vorgang ist nicht erlaubt";
    case ENOSPC:
        return "Auf dem Datenträger ist kein Platz mehr frei";
    case EDQUOT:
        return "Das Speicherkontingent auf dem Datenträger ist erschöpft";
    case EISDIR:
        return "Das ist ein Ordner, keine Datei";
    case EROFS:
        return "Der Datenträger ist schreibgeschützt";
    case EIO:
        return "Ein-/Ausgabefehler beim Zugriff auf den Datenträger";
    case EEXIST:
        return "Eine Datei dieses Namens existiert schon";
    case ENOTDIR:
        return "Ein Teil des Pfades ist kein Ordner";
    case ENAMETOOLONG:
        return "Der Dateiname ist zu lang";
    case EMFILE:
        return "Das Programm hat zu viele Dateien geöffnet";
    case ENFILE:
        return "Im System sind zu viele Dateien geöffnet";
    case EXDEV:
        return "Quelle und Ziel liegen auf verschiedenen Dateisystemen";
    case EFBIG:
        return "Die Datei ist zu groß";
    case ELOOP:
        return "Zu viele symbolische Verknüpfungen im Pfad";
    case ETXTBSY:
        return "Die Datei wird gerade als Programm ausgeführt";
    case EBUSY:
        return "Die Datei oder das Gerät ist belegt";
    case EPIPE:
        return "Die Gegenseite der Pipe wurde geschlossen";
    case ENOMEM:
        return "Nicht genug Arbeitsspeicher";
    case EINTR:
        return "Der Vorgang wurde unterbrochen";
    case EINVAL:
        return "Ungültiger Aufruf für diese Art von Datei";
    // GermanErrorText words ENODEV differently for Open, so there this text stands for ENXIO
    // alone.
    case ENXIO:
    case ENODEV:
        return "Das Gerät ist nicht vorhanden";
    case EBADF:
        return "Die Datei ist nicht (mehr) geöffnet";
    default:
        return SystemReason(errorCode);
    }
}

namespace {

// A zero byte, which no path holds, marks the words of a NotAFileName.
constexpr char notAFile = '\0';

// The test for an empty path must come first, since front() of an empty string is undefined. An
// empty path counts as a file.
bool IsNotAFile(const std::string& path) {
    return !path.empty() && path.front() == notAFile;
}

// How a sentence names what it is about: "die Datei „x“", "die Standardausgabe",
// "Dateideskriptor 9", in the case each place asks for.
struct Subject {
    // Chooses between wordings that differ for a file and for anything else, such as "nach" and
    // "in".
    bool file;
    std::string nominative; // also the accusative: every article here is feminine or none
    std::string genitive;
    std::string bare; // „x“ for a file, the words for anything else
};

// `noun` must be feminine, because the articles are fixed: "Datei" with /tmp/x gives "die Datei
// „/tmp/x“" and "der Datei „/tmp/x“". Marked words skip Quoted and appear as they were given.
Subject SubjectOf(const std::string& path, const char* noun) {
    if (!IsNotAFile(path)) {
        const std::string quoted = Quoted(path);
        return {true, std::string("die ") + noun + " " + quoted,
                std::string("der ") + noun + " " + quoted, quoted};
    }
    // Drops the marker byte, which must not reach a message.
    const std::string words = path.substr(1);
    // "die Standardausgabe" becomes "der Standardausgabe", as substr(4) cuts "die " off;
    // "Dateideskriptor 9" has no article and becomes "von Dateideskriptor 9".
    const std::string genitive =
        words.starts_with("die ") ? "der " + words.substr(4) : "von " + words;
    return {false, words, genitive, words};
}

// Changes a first letter from a to z and nothing else, whatever the locale. A text that starts
// with a quotation mark or an umlaut comes back as it is, so no multi-byte character is torn.
std::string Capitalised(const std::string& text) {
    if (text.empty() || text.front() < 'a' || text.front() > 'z') {
        return text;
    }
    return static_cast<char>(text.front() - 'a' + 'A') + text.substr(1);
}

} // namespace

// The result travels in place of a path, for instance inside a FileError, and SubjectOf recognises
// it. It must be handed on as a std::string: read through c_str() it looks empty, because the
// marker comes first.
std::string NotAFileName(std::string_view words) {
    return notAFile + std::string(words);
}

// The noun has no effect here, since `bare` leaves it out.
std::string NameInText(const std::string& path) {
    return SubjectOf(path, "Datei").bare;
}

// Write on /tmp/x with ENOSPC gives "In die Datei „/tmp/x“ konnte nicht geschrieben werden: Auf
// dem Datenträger ist kein Platz mehr frei." Changed, DanglingLink, SameAsInput, ToTerminal and
// NoReader leave the code out of their sentence, so it may be 0 for them.
std::string GermanErrorText(FileOperation operation, const std::string& path, int errorCode) {
    const Subject file = SubjectOf(path, "Datei");
    const std::string subject = Capitalised(file.nominative);
    const std::string reason = ": " + ErrorReasonText(errorCode) + ".";
    // An output that is no file of its own is named as itself, else as "die Ausgabe „x“".
    const std::string output =
        file.file ? "Die Ausgabe " + file.bare : Capitalised(file.nominative);
    switch (operation) {
    case FileOperation::Open:
        // The usual words for ENODEV say that the device is missing; on opening, the code means
        // instead that the path leads to a device.
        if (errorCode == ENODEV) {
            return subject + " ist ein Gerät, keine gewöhnliche Datei.";
        }
        return subject + " konnte nicht geöffnet werden" + reason;
    case FileOperation::Size:
        return "Die Größe " + file.genitive + " konnte nicht bestimmt werden" + reason;
    case FileOperation::Create:
        return subject + " konnte nicht angelegt werden" + reason;
    case FileOperation::Read:
        return subject + " konnte nicht gelesen werden" + reason;
    case FileOperation::Write:
        return "In " + file.nominative + " konnte nicht geschrieben werden" + reason;
    case FileOperation::Close:
        return subject + " konnte nicht geschlossen werden" + reason;
    case FileOperation::Rename:
        return "Die fertige Datei konnte nicht unter dem Namen " + file.bare + " abgelegt werden" +
               reason;
    case FileOperation::Sync:
        return subject + " konnte nicht vollständig auf den Datenträger geschrieben werden" +
               reason;
    // The one failure worded as coming after the new file got its name, so the text says that the
    // file is in place.
    case FileOperation::SyncFolder:
        return "Der Ordner " + file.genitive +
               " konnte nicht auf den Datenträger geschrieben werden" + reason +
               " Die neue Datei steht an ihrem Platz, übersteht aber womöglich keinen "
               "Stromausfall.";
    case FileOperation::Permissions:
        return "Die Zugriffsrechte " + file.genitive + " konnten nicht gesetzt werden" + reason;
    case FileOperation::Changed:
        // What became of the output depends on how it was written: ChangedInputOutputText.
        return subject + " wurde während des Lesens verändert.";
    case FileOperation::DanglingLink:
        return subject +
               " ist eine symbolische Verknüpfung, die ins Leere führt; durch sie wird nicht "
               "geschrieben.";
    case FileOperation::SameAsInput:
        return output +
               " ist die Eingabedatei selbst; sie würde beim Schreiben zerstört, daher wurde "
               "nichts geschrieben.";
    case FileOperation::ToTerminal:
        return output + " ist ein Terminal; bitte in eine Datei oder eine Pipe umleiten.";
    case FileOperation::NoReader:
        return output +
               " ist eine Pipe (FIFO), aus der niemand liest; es wurde nichts geschrieben.";
    }
    // Reached by an operation that has no case above.
    return subject + " konnte nicht bearbeitet werden" + reason;
}

// The path is quoted directly, without SubjectOf, so it must be a real path and not the result of
// NotAFileName. Any operation but Create and Read is worded as a failed opening.
std::string GermanFolderErrorText(FileOperation operation, const std::string& path, int errorCode) {
    const std::string folder = "Der Ordner " + Quoted(path);
    const std::string reason = ": " + ErrorReasonText(errorCode) + ".";
    switch (operation) {
    case FileOperation::Create:
        return folder + " konnte nicht angelegt werden" + reason;
    case FileOperation::Read:
        return folder + " konnte nicht gelesen werden" + reason;
    default:
        return folder + " konnte nicht geöffnet werden" + reason;
    }
}

std::string GermanErrorText(const FileError& error) {
    return GermanErrorText(error.Operation(), error.Path(), error.ErrorCode());
}

// The first type that matches decides. The casts are made on pointers, so a mismatch gives null
// and the next type is tried.
std::string FailureText(const std::exception& error) {
    if (const auto* fileError = dynamic_cast<const FileError*>(&error)) {
        return GermanErrorText(*fileError);
    }
    if (dynamic_cast<const PasswordError*>(&error) != nullptr) {
        return error.what(); // German already
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return ErrorReasonText(ENOMEM) + ".";
    }
    // Also catches std::filesystem::filesystem_error, which derives from system_error; the paths
    // it carries are not shown.
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        return "Ein Systemaufruf ist fehlgeschlagen: " +
               ErrorReasonText(systemError->code().value()) + ".";
    }
    // A library's text may carry a file name: shown escaped like every outside text.
    return "Ein unerwarteter Fehler ist aufgetreten: " + VisibleText(error.what()) + ".";
}

// Checks nothing on the disk: the caller must know that the old file is still there.
std::string OldFileKeptText(const std::string& outputPath) {
    return "Die bisherige Datei " + SubjectOf(outputPath, "Datei").bare + " ist unverändert.";
}

std::string ChangedInputOutputText(const std::string& outputPath, bool writtenDirectly) {
    if (!writtenDirectly) {
        return "Die Ausgabe wurde verworfen.";
    }
    const Subject output = SubjectOf(outputPath, "Datei");
    // For a file this reads "Was nach „x“ geschrieben wurde", for standard output "Was in die
    // Standardausgabe geschrieben wurde".
    return "Was " + (output.file ? "nach " + output.bare : "in " + output.nominative) +
           " geschrieben wurde, gibt weder den alten noch den neuen Inhalt der Eingabe wieder.";
}

// Differs from FailureText in one case: when the input changed during the run, a second sentence
// tells what became of the output.
std::string RunFailureText(const std::exception& error, const std::string& outputPath,
                           bool writtenDirectly) {
    const auto* fileError = dynamic_cast<const FileError*>(&error);
    if (fileError != nullptr && fileError->Operation() == FileOperation::Changed) {
        return GermanErrorText(*fileError) + ' ' +
               ChangedInputOutputText(outputPath, writtenDirectly);
    }
    return FailureText(error);
}

// Takes no error code, so the full disk is offered as a question and not stated as the cause.
std::string IncompleteOutputText(const std::string& outputPath) {
    return Capitalised(SubjectOf(outputPath, "Datei").nominative) +
           " konnte nicht vollständig geschrieben werden: Der Datenträger hat nicht alle Daten "
           "angenommen (ist er voll?).";
}

} // namespace kalvero
