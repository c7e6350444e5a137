// Whether a password fits a coded file, told by its first block decoded in memory: rekey leaves
// a file alone that the old password does not seem to fit, and check says which password fits.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kalvero {
namespace {

using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;

ByteString Letter(std::size_t length) {
    std::string text;
    while (text.size() < length) {
        text += "Lieber Hans, wir sehen uns morgen um acht am alten Bahnhof.\n";
    }
    text.resize(length);
    return ToByteString(text);
}

// A known format's signature in front of dense bytes, as compressed pictures have.
ByteString Png(std::size_t length) {
    ByteString bytes = ToByteString(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const ByteString rest = PatternBytes(length - bytes.size(), 9);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

std::string Text(const ByteString& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

ino_t Inode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

class PasswordFitTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    // Writes `plain` to `name` and codes it in place under the workspace's password.
    std::string Coded(const std::string& name, const ByteString& plain) {
        const std::string path = folder.File(name);
        WriteBytes(path, plain);
        const auto result = RunCli(PasswordArgs("encode", {"-q", "--in-place", path}));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return path;
    }

    std::string PasswordFile(const std::string& name, const std::string& text) {
        const std::string path = folder.File(name);
        WriteBytes(path, ToByteString(text));
        return path;
    }

    static std::string Refusal(const std::string& path) {
        return "kalvero-cli: „" + path +
               "“ sieht nach dem falschen alten Passwort aus; die Datei bleibt unverändert.\n";
    }
};

// A mistyped old password would turn each file into random bytes coded anew; such a file is
// left with its bytes and its inode, counted failed, and the others are rekeyed.
TEST_F(PasswordFitTest, RekeyLeavesAFileTheOldPasswordDoesNotFit) {
    const std::string letter = Coded("letter", Letter(3 * B + 10));
    const std::string picture = Coded("picture", Png(B + 5));
    const std::string noise = Coded("noise", PatternBytes(2 * B, 4));
    const std::string wrong = PasswordFile("wrong", "geheIm\n");
    const std::string fresh = PasswordFile("fresh", "neu\n");
    const auto rekey = [&](const std::string& old, std::vector<std::string> rest) {
        std::vector<std::string> arguments = {"rekey", "--password-file", old,
                                              "--new-password-file", fresh};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return RunCli(arguments);
    };

    const ByteString codedLetter = ReadBytes(letter);
    const ino_t letterInode = Inode(letter);
    const auto mistyped = rekey(wrong, {letter, picture});
    EXPECT_EQ(mistyped.exitCode, 1);
    EXPECT_EQ(mistyped.err, Refusal(letter) + Refusal(picture) +
                                "kalvero-cli: 0 Dateien umgeschlüsselt, 2 gescheitert.\n");
    EXPECT_EQ(ReadBytes(letter), codedLetter);
    EXPECT_EQ(Inode(letter), letterInode);
    const std::vector<std::string> entries = folder.Entries();

    // A file that was random bytes before it was coded cannot be told from a wrong password.
    const ByteString codedNoise = ReadBytes(noise);
    const auto right = rekey(passwordPath, {letter, noise, picture});
    EXPECT_EQ(right.exitCode, 1);
    EXPECT_EQ(right.err,
              Refusal(noise) + "kalvero-cli: 2 Dateien umgeschlüsselt, 1 gescheitert.\n");
    EXPECT_EQ(ReadBytes(noise), codedNoise);
    EXPECT_EQ(folder.Entries(), entries);
    const auto anyway = rekey(passwordPath, {"--even-if-random", noise});
    EXPECT_EQ(anyway.exitCode, 0) << anyway.err;

    for (const auto& [path, plain] :
         {std::pair{letter, Letter(3 * B + 10)}, std::pair{picture, Png(B + 5)},
          std::pair{noise, PatternBytes(2 * B, 4)}}) {
        const auto back = RunCli({"decode", "--password-file", fresh, path, "-"});
        EXPECT_EQ(back.out, plain) << path;
    }
}

// A file too short for its entropy to tell is judged by its text: under a mistyped old password
// it is left alone as a long one is, and one of one to three bytes cannot be told at all. An
// empty file has nothing to lose.
TEST_F(PasswordFitTest, RekeyJudgesAShortFileByItsText) {
    const std::string wrong = PasswordFile("wrong", "geheIm\n");
    const std::string fresh = PasswordFile("fresh", "neu\n");
    const std::string tooShort = "“ ist zu kurz, um das alte Passwort daran zu prüfen; die Datei "
                                 "bleibt unverändert.\n";
    struct Case {
        const char* name;
        std::string plain;
        bool rightPassword;
        bool evenIfRandom;
        std::string refusal; // after the file's name; empty where it is rekeyed
    };
    const std::string wrongPassword =
        "“ sieht nach dem falschen alten Passwort aus; die Datei bleibt unverändert.\n";
    const std::vector<Case> cases = {
        {"a PIN", "4711\n", true, false, ""},
        {"a PIN, mistyped", "4711\n", false, false, wrongPassword},
        {"a note", "Milch und Brot kaufen\n", true, false, ""},
        {"a note, mistyped", "Milch und Brot kaufen\n", false, false, wrongPassword},
        {"31 bytes, mistyped", "Lieber Hans, bis morgen um 8!\r\n", false, false, wrongPassword},
        {"short bytes that are no text", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), true,
         false, wrongPassword},
        {"short bytes that are no text, forced", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
         true, true, ""},
        {"a mistyped PIN, forced", "4711\n", false, true, ""},
        {"three bytes", "ja\n", true, false, tooShort},
        {"three bytes, forced", "ja\n", true, true, ""},
        {"empty", "", false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Coded("short", ToByteString(c.plain));
        const ByteString coded = ReadBytes(path);
        std::vector<std::string> arguments = {"rekey", "--password-file",
                                              c.rightPassword ? passwordPath : wrong,
                                              "--new-password-file", fresh};
        if (c.evenIfRandom) {
            arguments.push_back("--even-if-random");
        }
        arguments.push_back(path);
        const auto result = RunCli(arguments);
        if (!c.refusal.empty()) {
            EXPECT_EQ(result.exitCode, 1) << c.name;
            EXPECT_NE(result.err.find("„" + path + c.refusal), std::string::npos)
                << c.name << ": " << result.err;
            EXPECT_EQ(ReadBytes(path), coded) << c.name;
        } else {
            EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
            const auto back = RunCli({"decode", "--password-file", fresh, path, "-"});
            // Under a mistyped old password what is rekeyed is the noise it decoded to.
            EXPECT_EQ(back.out == ToByteString(c.plain), c.rightPassword || c.plain.empty())
                << c.name;
        }
        std::filesystem::remove(path);
    }
}

TEST_F(PasswordFitTest, EvenIfRandomIsForRekeyAlone) {
    const std::string letter = Coded("letter", Letter(100));
    const auto result =
        RunCli(PasswordArgs("decode", {"--even-if-random", letter, folder.File("out")}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--even-if-random gibt es nur für rekey."), std::string::npos)
        << result.err;
}

// check reads and writes nothing but its verdicts: a file of a known type or text looks right,
// random bytes look like a wrong password, a short file is judged by its text, and a start of
// three bytes by no password.
TEST_F(PasswordFitTest, CheckSaysWhetherThePasswordFitsEachFile) {
    const std::string letter = Coded("letter", Letter(B + 1));
    const std::string picture = Coded("picture", Png(300));
    const std::string noise = Coded("noise", PatternBytes(B, 4));
    const std::string note = Coded("note", Letter(20));
    const std::string tiny = Coded("tiny", Letter(3));
    const std::string wrong = PasswordFile("wrong", "geheIm\n");
    const std::string looksRight = "sieht nach einer echten Datei aus.\n";
    const std::string looksRandom = "sieht nach Zufallsbytes aus – ein falsches Passwort oder "
                                    "eine Datei, die schon vorher zufällig war.\n";
    struct Case {
        const char* name;
        std::string password;
        std::vector<std::string> files;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"the right password",
         passwordPath,
         {letter, picture},
         0,
         "„" + letter + "“: " + looksRight + "„" + picture + "“: " + looksRight},
        {"a wrong password", wrong, {letter}, 1, "„" + letter + "“: " + looksRandom},
        {"a file random before coding",
         passwordPath,
         {noise, letter},
         1,
         "„" + noise + "“: " + looksRandom + "„" + letter + "“: " + looksRight},
        {"a short text", passwordPath, {note}, 0, "„" + note + "“: " + looksRight},
        {"a short text, a wrong password", wrong, {note}, 1, "„" + note + "“: " + looksRandom},
        {"too short to tell",
         passwordPath,
         {tiny},
         1,
         "„" + tiny + "“: zu kurz für ein Urteil (unter 4 Bytes).\n"},
    };
    const std::vector<std::string> entries = folder.Entries();
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"check", "--password-file", c.password};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const auto result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.name << ": " << result.err;
        EXPECT_EQ(Text(result.out), c.out) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
    }
    EXPECT_EQ(folder.Entries(), entries);
}

// Every file is looked at before the password is asked: a missing one, a folder, a device.
TEST_F(PasswordFitTest, CheckNamesWhatCannotBeCheckedBeforeAskingThePassword) {
    const std::string letter = Coded("letter", Letter(B));
    std::filesystem::create_directory(folder.File("folder"));
    // No terminal and no password option: asking would refuse the run with status 2.
    const auto result =
        RunCli({"check", folder.File("missing"), folder.File("folder"), "/dev/null"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(
        result.err,
        "kalvero-cli: Die Datei „" + folder.File("missing") +
            "“ konnte nicht geöffnet werden: Die Datei oder ein Ordner auf dem Weg dorthin "
            "existiert nicht.\n"
            "kalvero-cli: Die Datei „" +
            folder.File("folder") +
            "“ konnte nicht geöffnet werden: Das ist ein Ordner, keine Datei.\n"
            "kalvero-cli: „/dev/null“ ist keine gewöhnliche Datei; check prüft nur Dateien.\n");
    const auto mixed =
        RunCli({"check", "--password-file", passwordPath, folder.File("missing"), letter});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_EQ(Text(mixed.out), "„" + letter + "“: sieht nach einer echten Datei aus.\n");
}

// Each line of the list is tried, named by its number and never shown; an empty line is the
// default password, a line that is no password is said and passed over.
TEST_F(PasswordFitTest, CheckWithCandidatesNamesTheLinesThatFit) {
    const std::string letter = Coded("letter", Letter(2 * B));
    const std::string picture = Coded("picture", Png(B));
    const std::string other = folder.File("other");
    WriteBytes(other, Letter(500));
    ASSERT_EQ(RunCli({"encode", "-q", "--password-file", PasswordFile("other-pw", "\n"),
                      "--in-place", other})
                  .exitCode,
              0);
    const std::string list =
        PasswordFile("list", "falsch\r\ngeheim\nGeheim\n\n\xff\xfe\nnoch falscher\ngeheim");
    const auto result = RunCli({"check", "--candidates", list, letter, picture, other});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Text(result.out), "„" + letter + "“: passt zu den Zeilen 2, 7.\n„" + picture +
                                    "“: passt zu den Zeilen 2, 7.\n„" + other +
                                    "“: passt zu Zeile 4.\n");
    EXPECT_EQ(result.err, "kalvero-cli: Zeile 5 von „" + list +
                              "“ wird übergangen: Das Passwort ist kein gültiger UTF-8-Text.\n");
    EXPECT_EQ(Text(result.out).find("geheim"), std::string::npos);

    const auto none = RunCli({"check", "--candidates", PasswordFile("few", "a\nb\n"), letter});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(Text(none.out), "„" + letter + "“: keine Zeile passt.\n");
}

} // namespace
} // namespace kalvero
