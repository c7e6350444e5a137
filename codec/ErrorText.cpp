#include "ErrorText.h"

#include "PasswordEncoding.h"
#include "VisibleText.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace kalvero {

namespace {

std::string SystemReason(int errorCode) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return std::string(text) + " (Fehlercode " + std::to_string(errorCode) + ")";
}

} // namespace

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
    case ENXIO:
    case ENODEV:
        return "Das Gerät ist nicht vorhanden";
    case EBADF:
        return "Die Datei ist nicht (mehr) geöffnet";
    default:
        return SystemReason(errorCode);
    }
}

std::string GermanErrorText(FileOperation operation, const std::string& path, int errorCode) {
    const std::string file = Quoted(path);
    const std::string reason = ": " + ErrorReasonText(errorCode) + ".";
    switch (operation) {
    case FileOperation::Open:
        if (errorCode == ENODEV) {
            return "Die Datei " + file + " ist ein Gerät, keine gewöhnliche Datei.";
        }
        return "Die Datei " + file + " konnte nicht geöffnet werden" + reason;
    case FileOperation::Size:
        return "Die Größe der Datei " + file + " konnte nicht bestimmt werden" + reason;
    case FileOperation::Create:
        return "Die Datei " + file + " konnte nicht angelegt werden" + reason;
    case FileOperation::Read:
        return "Die Datei " + file + " konnte nicht gelesen werden" + reason;
    case FileOperation::Write:
        return "In die Datei " + file + " konnte nicht geschrieben werden" + reason;
    case FileOperation::Close:
        return "Die Datei " + file + " konnte nicht geschlossen werden" + reason;
    case FileOperation::Rename:
        return "Die fertige Datei konnte nicht unter dem Namen " + file + " abgelegt werden" +
               reason;
    case FileOperation::Remove:
        return "Die Datei " + file + " konnte nicht gelöscht werden" + reason;
    case FileOperation::Sync:
        return "Die Datei " + file +
               " konnte nicht vollständig auf den Datenträger geschrieben werden" + reason;
    case FileOperation::Permissions:
        return "Die Zugriffsrechte der Datei " + file + " konnten nicht gesetzt werden" + reason;
    case FileOperation::Changed:
        // What became of the output depends on how it was written: ChangedInputOutputText.
        return "Die Datei " + file + " wurde während des Lesens verändert.";
    case FileOperation::DanglingLink:
        return "Die Datei " + file +
               " ist eine symbolische Verknüpfung, die ins Leere führt; durch sie wird nicht "
               "geschrieben.";
    case FileOperation::SameAsInput:
        return "Die Ausgabe " + file +
               " ist die Eingabedatei selbst; sie würde beim Schreiben zerstört, daher wurde "
               "nichts geschrieben.";
    case FileOperation::ToTerminal:
        return "Die Ausgabe " + file +
               " ist ein Terminal; bitte in eine Datei oder eine Pipe umleiten.";
    case FileOperation::NoReader:
        return "Die Ausgabe " + file +
               " ist eine Pipe (FIFO), aus der niemand liest; es wurde nichts geschrieben.";
    }
    return "Die Datei " + file + " konnte nicht bearbeitet werden" + reason;
}

std::string GermanErrorText(const FileError& error) {
    return GermanErrorText(error.Operation(), error.Path(), error.ErrorCode());
}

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
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        return "Ein Systemaufruf ist fehlgeschlagen: " +
               ErrorReasonText(systemError->code().value()) + ".";
    }
    // A library's text may carry a file name: shown escaped like every outside text.
    return "Ein unerwarteter Fehler ist aufgetreten: " + VisibleText(error.what()) + ".";
}

std::string OldFileKeptText(const std::string& outputPath) {
    return "Die bisherige Datei " + Quoted(outputPath) + " ist unverändert.";
}

std::string ChangedInputOutputText(const std::string& outputPath, bool writtenDirectly) {
    if (!writtenDirectly) {
        return "Die Ausgabe wurde verworfen.";
    }
    return "Was nach " + Quoted(outputPath) +
           " geschrieben wurde, gibt weder den alten noch den neuen Inhalt der Eingabe wieder.";
}

std::string IncompleteOutputText(const std::string& outputPath) {
    return "Die Datei " + Quoted(outputPath) +
           " konnte nicht vollständig geschrieben werden: Der Datenträger hat nicht alle Daten "
           "angenommen (ist er voll?).";
}

} // namespace kalvero
