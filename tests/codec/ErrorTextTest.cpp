#include "ErrorText.h"

#include "PasswordEncoding.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <system_error>
#include <utility>

namespace kalvero {
namespace {

TEST(GermanErrorText, NamesTheOperationTheFileAndTheReason) {
    const FileError error(FileOperation::Open, "/tmp/x", EACCES);
    EXPECT_EQ(GermanErrorText(error),
              "Die Datei „/tmp/x“ konnte nicht geöffnet werden: Zugriff verweigert.");
    // A handler that knows only std::exception must get the same sentence, so what() has to match
    // the text built from the error.
    EXPECT_EQ(std::string(error.what()), GermanErrorText(error));
}

// A standard stream or a descriptor is no file name: named in words, in the case the sentence
// asks for, without quotes.
TEST(GermanErrorText, NamesWhatIsNoFileWithoutQuotes) {
    // The result travels as an ordinary string in the path argument, where a file name would
    // otherwise stand.
    const std::string output = NotAFileName("die Standardausgabe");
    const std::string descriptor = NotAFileName("Dateideskriptor 9");
    // The article has to follow the sentence: "die Standardausgabe" stays as it is after "In",
    // turns into "der Standardausgabe" after "Größe", and gets a capital at the start. A
    // descriptor has no article, so its size sentence takes "von" instead.
    const struct {
        FileOperation operation;
        std::string path;
        std::string text;
    } cases[] = {
        {FileOperation::Write, output,
         "In die Standardausgabe konnte nicht geschrieben werden: Zugriff verweigert."},
        {FileOperation::Read, descriptor,
         "Dateideskriptor 9 konnte nicht gelesen werden: Zugriff verweigert."},
        {FileOperation::Size, output,
         "Die Größe der Standardausgabe konnte nicht bestimmt werden: Zugriff verweigert."},
        {FileOperation::Size, descriptor,
         "Die Größe von Dateideskriptor 9 konnte nicht bestimmt werden: Zugriff verweigert."},
        {FileOperation::SameAsInput, output,
         "Die Standardausgabe ist die Eingabedatei selbst; sie würde beim Schreiben zerstört, "
         "daher wurde nichts geschrieben."},
        {FileOperation::SameAsInput, "x",
         "Die Ausgabe „x“ ist die Eingabedatei selbst; sie würde beim Schreiben zerstört, "
         "daher wurde nichts geschrieben."},
    };
    // EACCES goes to each case, yet the SameAsInput sentences expect no reason: the code must be
    // ignored there.
    for (const auto& c : cases) {
        EXPECT_EQ(GermanErrorText(c.operation, c.path, EACCES), c.text);
    }
    // With start position 0, rfind can match only at the very beginning, so a result of 0 means
    // "starts with"; the rest of the sentence is left open.
    EXPECT_EQ(IncompleteOutputText(output).rfind("Die Standardausgabe konnte nicht vollständig", 0),
              0u);
    EXPECT_EQ(ChangedInputOutputText(output, true).rfind("Was in die Standardausgabe", 0), 0u);
    EXPECT_EQ(NameInText(descriptor), "Dateideskriptor 9");
    EXPECT_EQ(NameInText("Standardausgabe"), "„Standardausgabe“"); // a file of that name
    // Folders have a sentence of their own, with "Der Ordner" in place of "Die Datei", but quote
    // the name in the same way.
    EXPECT_EQ(GermanFolderErrorText(FileOperation::Create, "o/neu", EACCES),
              "Der Ordner „o/neu“ konnte nicht angelegt werden: Zugriff verweigert.");
}

// Path and error code are the same for all operations, so two texts can differ only by their
// sentence. Equal sentences would collapse in the set and lower its size.
TEST(GermanErrorText, EveryOperationHasItsOwnSentence) {
    std::set<std::string> sentences;
    for (const FileOperation operation :
         {FileOperation::Open, FileOperation::Size, FileOperation::Create, FileOperation::Read,
          FileOperation::Write, FileOperation::Close, FileOperation::Rename, FileOperation::Sync,
          FileOperation::SyncFolder, FileOperation::Permissions}) {
        const std::string text = GermanErrorText(FileError(operation, "/a/b", EIO));
        EXPECT_NE(text.find("„/a/b“"), std::string::npos) << text;
        EXPECT_NE(text.find(ErrorReasonText(EIO)), std::string::npos) << text;
        sentences.insert(text);
    }
    // Must stay in step with the list above: an operation added there raises this number by one.
    EXPECT_EQ(sentences.size(), 10u);
}

TEST(ErrorReasonText, HasOwnWordsForTheCommonCodes) {
    std::set<std::string> reasons;
    // The codes must be distinct, since a repeated one would yield the same reason twice and fail
    // the size check. Near neighbours such as EACCES and EPERM need different words too.
    const int common[] = {ENOENT, EACCES, EPERM,  ENOSPC,  EDQUOT,       EISDIR,
                          EROFS,  EIO,    EEXIST, ENOTDIR, ENAMETOOLONG, EMFILE,
                          EXDEV,  EFBIG,  ELOOP,  ETXTBSY, EPIPE,        EBUSY};
    for (const int code : common) {
        const std::string reason = ErrorReasonText(code);
        // "Fehlercode" marks the fallback text, so its absence shows that the code has its own
        // wording.
        EXPECT_EQ(reason.find("Fehlercode"), std::string::npos) << code << ": " << reason;
        reasons.insert(reason);
    }
    EXPECT_EQ(reasons.size(), std::size(common));
}

TEST(ErrorReasonText, FallsBackToTheSystemTextWithTheCode) {
    const std::string reason = ErrorReasonText(ENOLINK);
    EXPECT_NE(reason.find("Fehlercode " + std::to_string(ENOLINK)), std::string::npos) << reason;
    // The bracketed number alone takes 15 characters; a longer reason shows that the system's text
    // stands beside it.
    EXPECT_GT(reason.size(), std::string("(Fehlercode 67)").size());
}

// Refusals of an output carry no error code: their sentence says it all.
TEST(GermanErrorText, RefusalsOfAnOutputNameItAndSayWhy) {
    // The error code is 0 here, and the last check makes sure that it is not printed as a reason.
    const std::pair<FileOperation, const char*> cases[] = {
        {FileOperation::DanglingLink, "ins Leere"},
        {FileOperation::SameAsInput, "Eingabedatei selbst"},
        {FileOperation::ToTerminal, "ein Terminal"},
        {FileOperation::NoReader, "aus der niemand liest"},
    };
    for (const auto& [operation, says] : cases) {
        const std::string text = GermanErrorText(FileError(operation, "/a/b", 0));
        EXPECT_NE(text.find("„/a/b“"), std::string::npos) << text;
        EXPECT_NE(text.find(says), std::string::npos) << text;
        EXPECT_EQ(text.find("Fehlercode"), std::string::npos) << text;
    }
}

// What a front end's last catch shows: never the library's English words for the common kinds.
TEST(FailureText, GivesGermanWordsForEveryKindOfFailure) {
    const FileError file(FileOperation::Read, "/a/b", EIO);
    const PasswordError password("Das Passwort enthält ein Zeichen, das es nicht gibt.");
    const std::bad_alloc memory;
    // This is the generic code for EAGAIN, hence the expected reason below. std::system_error
    // derives from std::runtime_error, so it must be recognised before the general case.
    const std::system_error thread(std::make_error_code(std::errc::resource_unavailable_try_again));
    const std::runtime_error other("odd");
    // The escape byte and the newline must come out as visible text, \033 and \n, so that a
    // terminal showing the message does not act on them.
    const std::runtime_error named("cannot open /tmp/\033[2Jx\n");
    // Pointers to the base class keep the dynamic type, which copies would slice off; the objects
    // above must outlive this table.
    const std::pair<const std::exception*, std::string> cases[] = {
        {&file, GermanErrorText(file)},
        {&password, password.what()},
        {&memory, "Nicht genug Arbeitsspeicher."},
        {&thread, "Ein Systemaufruf ist fehlgeschlagen: " + ErrorReasonText(EAGAIN) + "."},
        {&other, "Ein unerwarteter Fehler ist aufgetreten: odd."},
        {&named, "Ein unerwarteter Fehler ist aufgetreten: cannot open /tmp/\\033[2Jx\\n."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(FailureText(*error), text);
    }
}

// A changed input says what became of the output; every other failure is its FailureText.
TEST(RunFailureText, AddsWhatBecameOfTheOutputToAChangedInput) {
    const FileError changed(FileOperation::Changed, "ein", 0);
    const FileError unreadable(FileOperation::Read, "ein", EIO);
    const std::bad_alloc noMemory;
    const struct {
        const char* name;
        const std::exception& error;
        bool writtenDirectly;
        std::string text;
    } cases[] = {
        {"changed_new_file", changed, false,
         GermanErrorText(changed) + " Die Ausgabe wurde verworfen."},
        {"changed_written_directly", changed, true,
         GermanErrorText(changed) + " " + ChangedInputOutputText("aus", true)},
        {"read_error", unreadable, false, FailureText(unreadable)},
        {"no_memory", noMemory, true, FailureText(noMemory)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunFailureText(c.error, "aus", c.writtenDirectly), c.text) << c.name;
    }
}

TEST(IncompleteOutputText, NamesTheOutput) {
    const std::string text = IncompleteOutputText("/data/out.bin");
    // A plain path gets quotes, unlike the NotAFileName output tested above.
    EXPECT_NE(text.find("„/data/out.bin“"), std::string::npos);
    EXPECT_NE(text.find("nicht vollständig"), std::string::npos);
}

TEST(GermanErrorText, ShowsTheNameEscaped) {
    const std::string text = GermanErrorText(FileOperation::Open, "/tmp/\033[2Jx\n", ENOENT);
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find("„/tmp/\\033[2Jx\\n“"), std::string::npos) << text;
    EXPECT_NE(IncompleteOutputText("a\x9b").find("„a\\x9b“"), std::string::npos);
}

} // namespace
} // namespace kalvero
