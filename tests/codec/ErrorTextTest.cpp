#include "ErrorText.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>

namespace kalvero {
namespace {

TEST(GermanErrorText, NamesTheOperationTheFileAndTheReason) {
    const FileError error(FileOperation::Open, "/tmp/x", EACCES);
    EXPECT_EQ(GermanErrorText(error),
              "Die Datei „/tmp/x“ konnte nicht geöffnet werden: Zugriff verweigert.");
    EXPECT_EQ(std::string(error.what()), GermanErrorText(error));
}

TEST(GermanErrorText, EveryOperationHasItsOwnSentence) {
    std::set<std::string> sentences;
    for (const FileOperation operation :
         {FileOperation::Open, FileOperation::Size, FileOperation::Create, FileOperation::Read,
          FileOperation::Write, FileOperation::Close, FileOperation::Rename, FileOperation::Remove,
          FileOperation::Sync, FileOperation::Permissions}) {
        const std::string text = GermanErrorText(FileError(operation, "/a/b", EIO));
        EXPECT_NE(text.find("„/a/b“"), std::string::npos) << text;
        EXPECT_NE(text.find(ErrorReasonText(EIO)), std::string::npos) << text;
        sentences.insert(text);
    }
    EXPECT_EQ(sentences.size(), 10u);
}

TEST(ErrorReasonText, HasOwnWordsForTheCommonCodes) {
    std::set<std::string> reasons;
    const int common[] = {ENOENT, EACCES, EPERM,  ENOSPC,  EDQUOT,       EISDIR,
                          EROFS,  EIO,    EEXIST, ENOTDIR, ENAMETOOLONG, EMFILE,
                          EXDEV,  EFBIG,  ELOOP,  ETXTBSY, EPIPE,        EBUSY};
    for (const int code : common) {
        const std::string reason = ErrorReasonText(code);
        EXPECT_EQ(reason.find("Fehlercode"), std::string::npos) << code << ": " << reason;
        reasons.insert(reason);
    }
    EXPECT_EQ(reasons.size(), std::size(common));
}

TEST(ErrorReasonText, FallsBackToTheSystemTextWithTheCode) {
    const std::string reason = ErrorReasonText(ENOLINK);
    EXPECT_NE(reason.find("Fehlercode " + std::to_string(ENOLINK)), std::string::npos) << reason;
    EXPECT_GT(reason.size(), std::string("(Fehlercode 67)").size());
}

TEST(IncompleteOutputText, NamesTheOutput) {
    const std::string text = IncompleteOutputText("/data/out.bin");
    EXPECT_NE(text.find("„/data/out.bin“"), std::string::npos);
    EXPECT_NE(text.find("nicht vollständig"), std::string::npos);
}

} // namespace
} // namespace kalvero
