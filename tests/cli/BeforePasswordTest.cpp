// What kalvero-cli settles before it asks for the password (an input missing, an output kept,
// the input as its own output), and the files it reads its passwords from, which it never codes.
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kalvero {
namespace {

using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::RunOnTerminal;
using testing::WriteBytes;

class BeforePasswordTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    void SetUp() override {
        WriteBytes(plainPath, plain);
        WriteBytes(keptPath, kept);
    }

    const std::string plainPath = folder.File("plain");
    const std::string keptPath = folder.File("kept");
    const ByteString plain = PatternBytes(3000, 5);
    const ByteString kept = ToByteString("an output to keep");
};

// Without a terminal and a password option, asking would end the run with status 2 and "kein
// Terminal": a run that stops at a check first never gets there.
TEST_F(BeforePasswordTest, ChecksThatNeedNoPasswordComeFirst) {
    const std::string missing = folder.File("missing");
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    WriteBytes(out + "/plain", kept);
    const std::string holder = folder.File("holder");
    std::filesystem::create_directories(holder + "/plain");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a missing input",
         {"encode", missing, folder.File("new")},
         1,
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden"},
        {"a missing input to standard output",
         {"decode", missing, "-"},
         1,
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden"},
        {"an existing output without -f",
         {"encode", plainPath, keptPath},
         1,
         "„" + keptPath + "“ existiert schon; mit -f wird sie ersetzt."},
        {"the input as its own output",
         {"encode", plainPath, plainPath},
         2,
         "ist die Eingabe selbst"},
        {"a missing output folder",
         {"encode", "-o", folder.File("nowhere"), plainPath},
         2,
         "existiert nicht"},
        {"several files whose outputs are kept",
         {"encode", "-o", out, plainPath},
         1,
         "„" + out + "/plain“ existiert schon; mit -f wird sie ersetzt."},
        {"an output in a missing folder",
         {"encode", plainPath, missing + "/new"},
         1,
         "Die Datei „" + missing + "/new“ konnte nicht angelegt werden"},
        {"an output in a file taken for a folder",
         {"decode", plainPath, keptPath + "/new"},
         1,
         "Ein Teil des Pfades ist kein Ordner"},
        {"a folder at the output's name",
         {"encode", plainPath, out},
         1,
         "„" + out + "“ konnte nicht angelegt werden: Das ist ein Ordner"},
        {"a folder at an output's name among several",
         {"encode", "-o", holder, plainPath},
         1,
         "„" + holder + "/plain“ konnte nicht angelegt werden: Das ist ein Ordner"},
        {"a missing file among several",
         {"encode", "--in-place", missing},
         1,
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden"},
    };
    for (const Case& c : cases) {
        const auto result = RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("Terminal"), std::string::npos) << c.name << ": " << result.err;
    }
    EXPECT_EQ(ReadBytes(keptPath), kept);
    EXPECT_EQ(ReadBytes(out + "/plain"), kept);
    EXPECT_EQ(ReadBytes(plainPath), plain);
}

// Over several files, every overwrite question comes before the password; a file refused then
// is left out, the others are coded.
TEST_F(BeforePasswordTest, OnATerminalTheQuestionsComeBeforeThePassword) {
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    WriteBytes(out + "/kept", kept);
    const auto result =
        RunOnTerminal({"encode", "-o", out, keptPath, plainPath}, {{"Überschreiben? (j/N) ", "n\n"},
                                                                   {"Passwort: ", "geheim\n"},
                                                                   {"wiederholen: ", "geheim\n"}});
    EXPECT_EQ(result.exitCode, 1) << result.screen;
    const std::size_t question = result.screen.find("Überschreiben?");
    const std::size_t password = result.screen.find("Passwort: ");
    ASSERT_NE(question, std::string::npos) << result.screen;
    ASSERT_NE(password, std::string::npos) << result.screen;
    EXPECT_LT(question, password) << result.screen;
    EXPECT_NE(result.screen.find("1 Datei verschlüsselt, 1 übersprungen."), std::string::npos)
        << result.screen;
    EXPECT_EQ(ReadBytes(out + "/kept"), kept);
    EXPECT_TRUE(std::filesystem::exists(out + "/plain"));
}

// The key's only copy must not end up coded under itself: a file the run reads a password
// from is left with a note wherever it is met, by its own name or another, and does not fail
// the run.
TEST_F(BeforePasswordTest, AFileThePasswordIsReadFromIsNeverCoded) {
    const std::string tree = folder.File("tree");
    std::filesystem::create_directories(tree + "/sub");
    const std::string inside = tree + "/pw";
    const std::string freshInside = tree + "/sub/new-pw";
    const std::string otherName = tree + "/sub/pw-again";
    const std::string link = folder.File("pw-link");
    WriteBytes(inside, ToByteString("geheim\n"));
    WriteBytes(freshInside, ToByteString("neu\n"));
    ASSERT_EQ(::link(inside.c_str(), otherName.c_str()), 0);
    std::filesystem::create_symlink(inside, link);
    const ByteString letter = ToByteString(std::string(3000, 'x') + "\n");
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);

    const auto note = [](const std::string& path) {
        return "kalvero-cli: „" + path +
               "“ ist eine Passwortdatei dieses Laufs und wird nicht codiert.\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
        std::vector<std::string> untouched;
    };
    const std::vector<Case> cases = {
        {"in place over the tree",
         {"encode", "--password-file", inside, "--in-place", "-r", tree},
         note(inside) + note(otherName) + "kalvero-cli: 2 Dateien verschlüsselt, 2 übersprungen.\n",
         {inside, otherName}},
        {"into a folder, the file named through a link",
         {"encode", "--password-file", link, "-o", out, "-r", tree},
         note(inside) + note(otherName) + "kalvero-cli: 2 Dateien verschlüsselt, 2 übersprungen.\n",
         {inside, otherName}},
        {"a link named to code in place",
         {"decode", "--password-file", inside, "--in-place", link},
         "kalvero-cli: Die Datei „" + link +
             "“ hat weitere harte Verknüpfungen; dort bleibt der alte Inhalt stehen.\n" +
             note(link) + "kalvero-cli: 0 Dateien entschlüsselt, 1 übersprungen.\n",
         {inside}},
        {"rekey, both passwords in the tree",
         {"rekey", "--even-if-random", "--password-file", inside, "--new-password-file",
          freshInside, "-r", tree},
         note(inside) + note(freshInside) + note(otherName) +
             "kalvero-cli: 1 Datei umgeschlüsselt, 3 übersprungen.\n",
         {inside, freshInside, otherName}},
    };
    for (const Case& c : cases) {
        WriteBytes(tree + "/letter", letter);
        WriteBytes(freshInside, ToByteString("neu\n")); // coded by the runs that do not read it
        const auto result = RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, c.err) << c.name;
        for (const std::string& path : c.untouched) {
            EXPECT_EQ(ReadBytes(path), ToByteString(path == freshInside ? "neu\n" : "geheim\n"))
                << c.name << ": " << path;
        }
    }
}

} // namespace
} // namespace kalvero
