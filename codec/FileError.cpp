#include "FileError.h"

#include "ErrorText.h"

#include <utility>

namespace kalvero {

FileError::FileError(FileOperation operation, std::string path, int errorCode)
    : std::runtime_error(GermanErrorText(operation, path, errorCode)), operation_(operation),
      path_(std::move(path)), errorCode_(errorCode) {}

std::string OperationVerb(FileOperation operation) {
    switch (operation) {
    case FileOperation::Open:
        return "öffnen";
    case FileOperation::Size:
        return "Größe bestimmen";
    case FileOperation::Create:
        return "anlegen";
    case FileOperation::Read:
        return "lesen";
    case FileOperation::Write:
        return "schreiben";
    case FileOperation::Close:
        return "schließen";
    case FileOperation::Rename:
        return "umbenennen";
    case FileOperation::Remove:
        return "löschen";
    case FileOperation::Sync:
        return "auf den Datenträger schreiben";
    case FileOperation::Permissions:
        return "Zugriffsrechte setzen";
    case FileOperation::Changed:
        return "unverändert lesen";
    case FileOperation::DanglingLink:
        return "durch die Verknüpfung schreiben";
    case FileOperation::SameAsInput:
    case FileOperation::ToTerminal:
    case FileOperation::NoReader:
        return "als Ausgabe nehmen";
    }
    return "bearbeiten";
}

} // namespace kalvero
