// kalvero-cli over several files, checked against the two-name form run on each file alone.
#include "BlockCoding.h"
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "SlowFifoWriter.h"
#include "TestFiles.h"
#include "Utf8.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

namespace fs = std::filesystem;
using testing::CliSetup;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::RunOnTerminal;
using testing::TerminalShape;
using testing::WriteBytes;

// Runs the command line tool on a small tree of real files and checks exit code, messages and
// resulting bytes. SetUp makes a new tree for each test, Args adds the workspace's password to a
// command line, and SingleRun gives the bytes a run should have produced. This works because the
// same input and password give the same coded bytes, so anything random in the format would break
// nearly every test here. SingleRun reads its input as it is at that moment: where a run changes
// files in place, the expected bytes must be taken beforehand or from a copy. Tree compares names
// and kinds, which also shows leftovers.
constexpr std::size_t B = BlockSize;

// in/a, in/sub/b, in/sub/deeper/c (empty), in/empty/, in/link -> a, in/fifo; other/a; out/.
class SeveralFilesTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    // The files cover several sizes: two blocks and 5 bytes, a single byte, nothing at all.
    // other/a shares its base name with in/a but differs in content, so that two inputs can claim
    // one output name. A new entry below in/ changes the expected trees and the counts in the
    // summaries.
    void SetUp() override {
        fs::create_directories(in + "/sub/deeper");
        fs::create_directories(in + "/empty");
        fs::create_directories(folder.File("other"));
        fs::create_directories(out);
        WriteBytes(in + "/a", PatternBytes(2 * B + 5, 1));
        WriteBytes(in + "/sub/b", PatternBytes(1, 2));
        WriteBytes(in + "/sub/deeper/c", {});
        WriteBytes(folder.File("other/a"), PatternBytes(17, 3));
        fs::create_symlink("a", in + "/link");
        // ASSERT, since tests count on the FIFO being skipped or refused; a missing one would
        // shift the counts in their summaries.
        ASSERT_EQ(::mkfifo((in + "/fifo").c_str(), 0600), 0);
    }

    // Command lines built here bring their password along, so on a terminal they raise no password
    // question. Tests about the password prompt pass their arguments directly instead.
    std::vector<std::string> Args(const char* command, std::vector<std::string> rest) const {
        return PasswordArgs(command, rest);
    }

    // What the two-name form makes of `input` on its own.
    ByteString SingleRun(const char* command, const std::string& input) const {
        // The output name "-" sends the result to standard output, so the call leaves no file
        // behind that Tree could find. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value; after a failure the caller goes on with whatever came out.
        const auto result = RunCli(Args(command, {input, "-"}));
        EXPECT_EQ(result.exitCode, 0) << input << ": " << result.err;
        return result.out;
    }

    // Every entry below `root`, relative, folders ending in "/", links in "@".
    static std::vector<std::string> Tree(const std::string& root) {
        std::vector<std::string> entries;
        // The iterator does not go into linked folders by default, so a link is one entry and what
        // lies behind it is not listed.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // fs::relative resolves links first, so a link is listed under the name of what it
            // leads to: in/link appears as "a@", next to "a" for the file itself.
            std::string name = fs::relative(entry.path(), root).string();
            // This must come before the folder test: is_directory follows links, so a link to a
            // folder would otherwise be listed as a folder.
            if (entry.is_symlink()) {
                name += "@";
            } else if (entry.is_directory()) {
                name += "/";
            }
            entries.push_back(name);
        }
        // Directory order is unspecified, so the list is sorted by bytes to be comparable.
        // Expected lists must be written in that order, a folder before its contents: "in/sub/"
        // before "in/sub/b".
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Both paths come from folder, a member of the base class, which is constructed before them.
    // They are set before SetUp runs and creates what they name.
    const std::string in = folder.File("in");
    const std::string out = folder.File("out");
};

TEST_F(SeveralFilesTest, ToAFolderEachInputGetsTheBytesOfItsSingleRun) {
    const std::vector<std::string> inputs = {in + "/a", in + "/sub/b", in + "/sub/deeper/c"};
    std::vector<std::string> arguments = {"-o", out};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const auto encoded = RunCli(Args("encode", arguments));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(encoded.err, "kalvero-cli: 3 Dateien verschlüsselt.\n");
    // With -o and no -r the folders of the inputs are dropped: in/sub/deeper/c becomes out/c.
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"a", "b", "c"}));
    for (const std::string& input : inputs) {
        EXPECT_EQ(ReadBytes(out + "/" + fs::path(input).filename().string()),
                  SingleRun("encode", input))
            << input;
    }

    const std::string back = folder.File("back");
    fs::create_directory(back);
    // The option stands between the file names and in its long form with "=", so this also checks
    // that options may follow names and still apply to the names before them.
    const auto decoded =
        RunCli(Args("decode", {out + "/a", out + "/b", "--output-folder=" + back, out + "/c"}));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // "a" holds pattern bytes as dense as random ones: decoded right, it still looks so.
    EXPECT_EQ(decoded.err, "kalvero-cli: „" + back +
                               "/a“: Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort "
                               "richtig?\nkalvero-cli: 3 Dateien entschlüsselt.\n");
    EXPECT_EQ(ReadBytes(back + "/a"), ReadBytes(in + "/a"));
    EXPECT_EQ(ReadBytes(back + "/b"), ReadBytes(in + "/sub/b"));
    EXPECT_EQ(ReadBytes(back + "/c"), ByteString{});
}

TEST_F(SeveralFilesTest, RecursiveMirrorsTheTreeAndSkipsLinksAndSpecialFiles) {
    // Closes the source folder to group and others, for the check of the mirrored folder's mode
    // below.
    ASSERT_EQ(::chmod((in + "/sub").c_str(), 0700), 0);
    const auto encoded = RunCli(Args("encode", {"-r", "-o", out, in}));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    // The named folder itself becomes the top of the mirror, so the outputs lie below out/in. The
    // empty folder is mirrored too, while link and fifo leave nothing.
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{"in/", "in/a", "in/empty/", "in/sub/", "in/sub/b",
                                        "in/sub/deeper/", "in/sub/deeper/c"}));
    for (const char* file : {"a", "sub/b", "sub/deeper/c"}) {
        EXPECT_EQ(ReadBytes(out + "/in/" + file), SingleRun("encode", in + "/" + file)) << file;
    }
    EXPECT_NE(encoded.err.find("„" + in +
                               "/link“ ist eine symbolische Verknüpfung und wird "
                               "übersprungen."),
              std::string::npos)
        << encoded.err;
    EXPECT_NE(encoded.err.find("„" + in + "/fifo“ ist keine gewöhnliche Datei"), std::string::npos)
        << encoded.err;
    EXPECT_TRUE(encoded.err.ends_with("kalvero-cli: 3 Dateien verschlüsselt, 2 übersprungen.\n"))
        << encoded.err;
    struct stat mirrored {};
    ASSERT_EQ(::stat((out + "/in/sub").c_str(), &mirrored), 0);
    // 077 keeps the bits for group and others: mode 0700 gives 0, while 0755 would give 055 and
    // fail.
    EXPECT_EQ(mirrored.st_mode & 077, 0u) << "a private folder's mirror is private";

    // Decoded into a folder that has part of the tree already.
    const std::string back = folder.File("back");
    fs::create_directories(back + "/in/sub");
    // The slash at the end of the name makes no difference: the tree still arrives as back/in. The
    // folders already there are used without -f, which is needed for files that exist.
    const auto decoded = RunCli(Args("decode", {"-r", "-o", back, out + "/in/"}));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(Tree(back), Tree(out));
    for (const char* file : {"a", "sub/b", "sub/deeper/c"}) {
        EXPECT_EQ(ReadBytes(back + "/in/" + file), ReadBytes(in + "/" + file)) << file;
    }
}

TEST_F(SeveralFilesTest, InPlaceReplacesEachFileByItsCodedForm) {
    const auto treeBefore = Tree(in);
    // The order matters: plain and coded are filled in step with this list, and the checks below
    // use its indexes, 0 for a and 1 for sub/b.
    const std::vector<std::string> files = {in + "/a", in + "/sub/b", in + "/sub/deeper/c"};
    std::vector<ByteString> plain, coded;
    for (const std::string& file : files) {
        plain.push_back(ReadBytes(file));
        // Both forms have to be taken before the first run in place, since SingleRun would code
        // whatever the file holds by then.
        coded.push_back(SingleRun("encode", file));
    }
    const auto listed = RunCli(Args("encode", {"--in-place", in + "/a", in + "/sub/b"}));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(ReadBytes(files[0]), coded[0]);
    EXPECT_EQ(ReadBytes(files[1]), coded[1]);
    // Brings both files back to plain text, so that the recursive run below starts from it;
    // otherwise they would be coded twice and not match coded.
    const auto decoded = RunCli(Args("decode", {"--in-place", in + "/a", in + "/sub/b"}));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(ReadBytes(files[0]), plain[0]);

    const auto recursive = RunCli(Args("encode", {"-r", "--in-place", in}));
    ASSERT_EQ(recursive.exitCode, 0) << recursive.err;
    // The link and the FIFO are skipped without harm to the exit code, because they were met
    // inside a tree. Named on the command line, the FIFO counts as failed further down.
    EXPECT_TRUE(recursive.err.ends_with("3 Dateien verschlüsselt, 2 übersprungen.\n"))
        << recursive.err;
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(ReadBytes(files[i]), coded[i]) << files[i];
    }
    EXPECT_EQ(Tree(in), treeBefore) << "the link stays a link, nothing is left behind";
    EXPECT_EQ(fs::read_symlink(in + "/link"), "a");

    // A link named on the command line codes the file it leads to and stays a link; a FIFO
    // named there is not coded, and the run says so in its status.
    const auto link = RunCli(Args("decode", {"--in-place", in + "/link"}));
    EXPECT_EQ(link.exitCode, 0) << link.err;
    // Just the end is compared, since decoding a also prints the note that its bytes look random.
    EXPECT_TRUE(link.err.ends_with("kalvero-cli: 1 Datei entschlüsselt.\n")) << link.err;
    EXPECT_EQ(ReadBytes(files[0]), plain[0]);
    EXPECT_EQ(fs::read_symlink(in + "/link"), "a");
    // The refused FIFO comes first and sub/b second, so the decoded sub/b shows that the run went
    // on after the refusal.
    const auto fifo = RunCli(Args("decode", {"--in-place", in + "/fifo", in + "/sub/b"}));
    EXPECT_EQ(fifo.exitCode, 1) << fifo.err;
    EXPECT_TRUE(fifo.err.starts_with("kalvero-cli: „" + in +
                                     "/fifo“ ist keine gewöhnliche Datei und wird nicht "
                                     "codiert.\n"))
        << fifo.err;
    EXPECT_TRUE(fifo.err.ends_with("kalvero-cli: 1 Datei entschlüsselt, 1 gescheitert.\n"))
        << fifo.err;
    EXPECT_EQ(ReadBytes(files[1]), plain[1]);
    EXPECT_EQ(Tree(in), treeBefore);
}

// Coded twice, a file named twice would need decoding twice: each is coded once, whatever
// the spelling; a hard link is a name of its own and is coded too. A hard link left out keeps
// the old bytes, and a note says so.
TEST_F(SeveralFilesTest, InPlaceCodesAFileNamedTwiceOnce) {
    fs::create_directory_symlink(in + "/sub", folder.File("to-sub"));
    // Lies outside in/, so no case reaches it by walking a tree; it takes part when named.
    fs::create_hard_link(in + "/a", folder.File("other/hard"));
    const std::map<std::string, ByteString> plain = {
        {"a", ReadBytes(in + "/a")},
        {"b", ReadBytes(in + "/sub/b")},
        {"c", ReadBytes(in + "/sub/deeper/c")},
    };
    std::map<std::string, ByteString> coded;
    for (const auto& [name, bytes] : plain) {
        // The expected bytes come from copies beside the tree, so the files the cases work on keep
        // their names and links untouched.
        const std::string copy = folder.File("copy-" + name);
        WriteBytes(copy, bytes);
        coded[name] = SingleRun("encode", copy);
    }
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> codedOnce; // file -> whose coded bytes it holds
        const char* summary;
        // Set where in/a is coded without its hard link being named. In the case "hard_link" both
        // names are given, nothing is left with old bytes, and no note may appear.
        bool linkLeftOut = false; // in/a is coded, other/hard is not
    };
    const Case cases[] = {
        {"same_name",
         {in + "/a", in + "/a"},
         {{in + "/a", "a"}},
         "1 Datei verschlüsselt, 1 übersprungen.",
         true},
        {"dot_in_the_path",
         {in + "/a", in + "/./a"},
         {{in + "/a", "a"}},
         "1 Datei verschlüsselt, 1 übersprungen.",
         true},
        {"through_a_folder_link",
         {in + "/sub/b", folder.File("to-sub/b")},
         {{in + "/sub/b", "b"}},
         "1 Datei verschlüsselt, 1 übersprungen."},
        {"tree_and_a_file_in_it",
         {"-r", in + "/sub", in + "/sub/deeper/c", in + "/sub/../sub/b"},
         {{in + "/sub/b", "b"}, {in + "/sub/deeper/c", "c"}},
         "2 Dateien verschlüsselt, 2 übersprungen."},
        {"hard_link",
         {in + "/a", folder.File("other/hard")},
         {{in + "/a", "a"}, {folder.File("other/hard"), "a"}},
         "2 Dateien verschlüsselt."},
    };
    // Each case starts from plain files. The hard link is made anew as well: a run in place puts a
    // new file at in/a, after which other/hard is still the old one and no longer shares its
    // content.
    for (const Case& c : cases) {
        WriteBytes(in + "/a", plain.at("a"));
        WriteBytes(in + "/sub/b", plain.at("b"));
        WriteBytes(in + "/sub/deeper/c", plain.at("c"));
        fs::remove(folder.File("other/hard"));
        fs::create_hard_link(in + "/a", folder.File("other/hard"));
        std::vector<std::string> arguments = {"--in-place"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto result = RunCli(Args("encode", arguments));
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_TRUE(result.err.ends_with(std::string("kalvero-cli: ") + c.summary + "\n"))
            << c.name << ": " << result.err;
        for (const auto& [file, original] : c.codedOnce) {
            EXPECT_EQ(ReadBytes(file), coded.at(original)) << c.name << ": " << file;
        }
        // Fewer files coded than arguments given means that some name was a repeat, and the note
        // must then say so. "-r" counts as an argument too: the tree case compares 2 with 4, the
        // hard link case 2 with 2.
        if (c.codedOnce.size() < c.arguments.size()) {
            EXPECT_NE(result.err.find("“ ist dieselbe Datei wie „"), std::string::npos)
                << c.name << ": " << result.err;
        }
        // Compares found or not found with the flag, so a note that is missing and a note too many
        // both fail.
        EXPECT_EQ(result.err.find("kalvero-cli: Die Datei „" + in +
                                  "/a“ hat weitere harte Verknüpfungen; dort bleibt der alte "
                                  "Inhalt stehen.\n") != std::string::npos,
                  c.linkLeftOut)
            << c.name << ": " << result.err;
        // Looks for the bare words as well, which catches a note about some other file, such as
        // other/hard.
        EXPECT_EQ(result.err.find("harte Verknüpfungen") != std::string::npos, c.linkLeftOut)
            << c.name << ": " << result.err;
        if (c.linkLeftOut) {
            EXPECT_EQ(ReadBytes(folder.File("other/hard")), plain.at("a")) << c.name;
        }
    }
}

TEST_F(SeveralFilesTest, AFailingFileIsReportedAndTheOthersGoOn) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
        // Given relative to in/, since it serves twice: "sub/b" is the input in/sub/b for the
        // single run, and its last part names the output out/b.
        std::vector<std::string> written; // in out/, each as its single run codes it from in/
        const char* summary;
        bool oldOutput = false; // out/b is there before the run
    };
    const std::string missing = folder.File("missing");
    // Each case mixes one bad input with at least one good one, and the exit code is 1 although
    // the good ones are written. For two inputs with one output name the first wins: out/a holds
    // in/a, and other/a fails. /dev/zero has no end, so a run that did code it would not finish.
    const Case cases[] = {
        {"missing_input",
         {"-o", out, in + "/a", missing, in + "/sub/b"},
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden",
         {"a", "sub/b"},
         "2 Dateien verschlüsselt, 1 gescheitert."},
        {"folder_without_r",
         {"-o", out, in, in + "/a"},
         "„" + in + "“ ist ein Ordner; Ordner werden nur mit -r codiert.",
         {"a"},
         "1 Datei verschlüsselt, 1 gescheitert."},
        {"same_output_twice",
         {"-o", out, in + "/a", folder.File("other/a")},
         "dieselbe Ausgabe „" + out + "/a“",
         {"a"},
         "1 Datei verschlüsselt, 1 gescheitert."},
        {"device_by_name",
         {"-o", out, "/dev/zero", in + "/a"},
         "„/dev/zero“ ist ein Gerät",
         {"a"},
         "1 Datei verschlüsselt, 1 gescheitert."},
        {"existing_output_without_force",
         {"-o", out, in + "/a", in + "/sub/b"},
         "Die Datei „" + out + "/b“ existiert schon; mit -f wird sie ersetzt.",
         {"a"},
         "1 Datei verschlüsselt, 1 gescheitert.",
         true},
    };
    for (const Case& c : cases) {
        fs::remove_all(out);
        fs::create_directory(out);
        if (c.oldOutput) {
            WriteBytes(out + "/b", ToByteString("old"));
        }
        const auto result = RunCli(Args("encode", c.arguments));
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(result.err.ends_with(std::string("kalvero-cli: ") + c.summary + "\n"))
            << c.name << ": " << result.err;
        for (const std::string& file : c.written) {
            EXPECT_EQ(ReadBytes(out + "/" + fs::path(file).filename().string()),
                      SingleRun("encode", in + "/" + file))
                << c.name << ": " << file;
        }
        if (c.oldOutput) {
            EXPECT_EQ(ReadBytes(out + "/b"), ToByteString("old")) << c.name;
        }
        // Counts what is in the folder, so a partial or temporary output left by the failed input
        // is noticed. With an old output and one file written, 1 + 1 = 2 entries are due.
        EXPECT_EQ(Tree(out).size(), c.written.size() + (c.oldOutput ? 1 : 0)) << c.name;
    }

    // Builds on what the last case left behind: out/a already coded and out/b still "old". Another
    // case put at the end would take away the old out/b that -f is to replace.
    const auto forced = RunCli(Args("encode", {"-f", "-o", out, in + "/a", in + "/sub/b"}));
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(out + "/b"), SingleRun("encode", in + "/sub/b"));
}

// A link where an output belongs is itself what the output replaces, whatever it leads to: it is
// asked about as a file there is, and -f replaces the link and leaves its target as it was.
TEST_F(SeveralFilesTest, ALinkAtAnOutputsNameNeedsForceWhateverItLeadsTo) {
    const std::string target = folder.File("target");
    const struct {
        const char* name;
        // Called after the clean-up in the loop, so each case makes its target afresh. It refers
        // to target above, which has to outlive the table.
        std::function<void()> make; // makes target, if anything
        std::string leadsTo;
    } cases[] = {
        {"to_a_file", [&] { WriteBytes(target, ToByteString("old")); }, target},
        {"to_a_folder", [&] { fs::create_directory(target); }, target},
        {"to_a_character_device", [] {}, "/dev/null"},
        {"to_nothing", [] {}, target},
    };
    for (const auto& c : cases) {
        // Clears the file or folder of the case before, so that in "to_nothing" the link really
        // dangles. Removing out takes the link in it away, not what the link leads to.
        fs::remove_all(target);
        fs::remove_all(out);
        fs::create_directory(out);
        c.make();
        fs::create_symlink(c.leadsTo, out + "/b");
        // The refused run goes first and must leave the link in place, because the forced run
        // below needs it to replace.
        const auto refused = RunCli(Args("encode", {"-o", out, in + "/sub/b"}));
        EXPECT_EQ(refused.exitCode, 1) << c.name << ": " << refused.err;
        EXPECT_NE(refused.err.find("Die Datei „" + out +
                                   "/b“ existiert schon; mit -f wird sie "
                                   "ersetzt."),
                  std::string::npos)
            << c.name << ": " << refused.err;
        EXPECT_TRUE(fs::is_symlink(out + "/b")) << c.name;

        const auto forced = RunCli(Args("encode", {"-f", "-o", out, in + "/sub/b"}));
        EXPECT_EQ(forced.exitCode, 0) << c.name << ": " << forced.err;
        EXPECT_FALSE(fs::is_symlink(out + "/b")) << c.name;
        EXPECT_EQ(ReadBytes(out + "/b"), SingleRun("encode", in + "/sub/b")) << c.name;
        // True for the first case alone; in the others target is a folder or does not exist, and
        // there are no old bytes to compare.
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(ReadBytes(target), ToByteString("old")) << c.name;
        }
    }
}

// A link where a mirrored folder belongs could lead the outputs anywhere: nothing goes below.
TEST_F(SeveralFilesTest, AMirrorFolderThatIsALinkTakesNothing) {
    const std::string elsewhere = folder.File("elsewhere");
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, out + "/in");
    // other/a lands directly in out, not below the linked folder, so it shows that the rest of the
    // run goes on.
    const auto result = RunCli(Args("encode", {"-r", "-o", out, in, folder.File("other/a")}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("Der Ordner „" + out + "/in“ konnte nicht angelegt werden"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("1 Datei verschlüsselt, 2 übersprungen, 4 gescheitert.\n"))
        << result.err;
    EXPECT_EQ(Tree(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(out + "/a"), SingleRun("encode", folder.File("other/a")));
}

TEST_F(SeveralFilesTest, AnOutputFolderInsideAnInputTreeIsRefusedBeforeAnything) {
    fs::create_directory_symlink(in + "/sub", folder.File("to-sub"));
    const auto treeBefore = Tree(in);
    // The folders lie at and below in, partly spelled with ".." or reached through a link from
    // outside, so comparing the names as text would miss some. in/a stands first among the inputs
    // to show that not even it is coded before the refusal.
    for (const std::string& target :
         {in, in + "/sub", in + "/sub/deeper", in + "/sub/../sub/", folder.File("to-sub")}) {
        const auto result = RunCli(Args("encode", {"-r", "-o", target, in + "/a", in}));
        // 2 stands for a call refused as a whole; 1, as in the tests above, for a run in which
        // some file failed.
        EXPECT_EQ(result.exitCode, 2) << target << ": " << result.err;
        EXPECT_NE(result.err.find("liegt im Eingabeordner „" + in + "“"), std::string::npos)
            << target << ": " << result.err;
        EXPECT_EQ(Tree(in), treeBefore) << target;
    }
    // A folder for -o that is missing or no folder is a wrong call, and named as a folder.
    const struct {
        std::string folder;
        std::string says;
    } wrong[] = {
        {folder.File("nowhere"), "Der Ordner „" + folder.File("nowhere") + "“ existiert nicht."},
        {in + "/a", "„" + in + "/a“ ist kein Ordner."},
    };
    for (const auto& w : wrong) {
        const auto result = RunCli(Args("encode", {"-o", w.folder, in + "/sub/b"}));
        EXPECT_EQ(result.exitCode, 2) << result.err;
        // rfind from position 0 can match at the very start alone, so this is a prefix test: the
        // message comes first, and the usage text follows directly.
        EXPECT_EQ(result.err.rfind("kalvero-cli: " + w.says + "\nAufruf:", 0), 0u) << result.err;
    }
    EXPECT_EQ(Tree(out), std::vector<std::string>{});
}

// ---- On a terminal ---------------------------------------------------------------------------

// Each existing output's question comes before the password, which no refusal then wastes.
TEST_F(SeveralFilesTest, OnATerminalThePasswordIsAskedOnceAndEachExistingOutputOnItsOwn) {
    WriteBytes(out + "/a", ToByteString("old a"));
    WriteBytes(out + "/b", ToByteString("old b"));
    const auto result =
        RunOnTerminal({"encode", "-o", out, in + "/a", in + "/sub/b", in + "/sub/deeper/c"},
                      {{"„" + out + "/a“ existiert schon. Überschreiben? (j/N) ", "j\n"},
                       {"„" + out + "/b“ existiert schon. Überschreiben? (j/N) ", "\n"},
                       {"Passwort: ", "geheim\n"},
                       {"Passwort wiederholen: ", "geheim\n"}});
    // An output kept at the user's word is skipped, and the run is no full success.
    ASSERT_EQ(result.exitCode, 1) << result.screen;
    // First and last place are the same, so the prompt appears once for three files. The prompt
    // for repeating does not count here, as its text has no "Passwort: " in it.
    EXPECT_EQ(result.screen.find("Passwort: "), result.screen.rfind("Passwort: ")) << result.screen;
    EXPECT_NE(result.screen.find("„" + out + "/b“ wurde nicht überschrieben."), std::string::npos)
        << result.screen;
    EXPECT_NE(result.screen.find("kalvero-cli: 2 Dateien verschlüsselt, 1 übersprungen."),
              std::string::npos)
        << result.screen;
    EXPECT_EQ(ReadBytes(out + "/a"), SingleRun("encode", in + "/a"));
    EXPECT_EQ(ReadBytes(out + "/b"), ToByteString("old b"));
    EXPECT_EQ(ReadBytes(out + "/c"), ByteString{});
}

// The run is short however long the answer takes: no frame with a rate lowered by the wait.
// The question comes first, so that no flush to disk before it, slow on a busy disk, adds time;
// the flush after it may take long enough to show its own frame.
TEST_F(SeveralFilesTest, OnATerminalTheTimeAnAnswerTakesIsNoRunTime) {
    WriteBytes(out + "/a", ToByteString("old a"));
    const auto result = RunOnTerminal(Args("encode", {"-o", out, in + "/a"}),
                                      {{"„" + out + "/a“ existiert schon. Überschreiben? (j/N) ",
                                        "j\n", std::chrono::milliseconds(1500)}});
    ASSERT_EQ(result.exitCode, 0) << result.screen;
    EXPECT_EQ(result.screen.find("MiB/s"), std::string::npos) << result.screen;
    // The terminal turns each line break into "\r\n", hence the difference from the text compared
    // after RunCli.
    EXPECT_TRUE(result.screen.ends_with("kalvero-cli: 1 Datei verschlüsselt.\r\n"))
        << result.screen;
    EXPECT_EQ(ReadBytes(out + "/a"), SingleRun("encode", in + "/a"));
}

TEST_F(SeveralFilesTest, OnATerminalTheProgressLineNamesTheFileAndItsPlaceInTheWhole) {
    // The slow writer stretches the run so that progress is drawn while the first file is read. It
    // has to exist before the run, which reads the FIFO to its end, and is joined afterwards.
    // Unlike in place, a named FIFO is coded when its output goes elsewhere.
    testing::SlowFifoWriter writer(in + "/fifo", 3, B + 10, std::chrono::milliseconds(600));
    const auto result = RunOnTerminal(Args("encode", {"-o", out, in + "/fifo", in + "/a"}), {});
    EXPECT_TRUE(writer.Join());
    ASSERT_EQ(result.exitCode, 0) << result.screen;
    EXPECT_NE(result.screen.find("\r[1/2] fifo   "), std::string::npos) << result.screen;
    EXPECT_NE(result.screen.find("\r[2/2] a   100 %   wird auf den Datenträger"), std::string::npos)
        << result.screen;
    // The last frame is wiped before the summary: "\r" goes back to the start of the line, and
    // "\033[K" erases the rest of it.
    EXPECT_TRUE(result.screen.ends_with("\r\033[Kkalvero-cli: 2 Dateien verschlüsselt.\r\n"))
        << result.screen;
}

// A file whose output would be itself is refused and named; the other files are coded.
TEST_F(SeveralFilesTest, AnInputThatIsItsOwnOutputIsRefused) {
    const auto before = ReadBytes(in + "/a");
    // Even -f does not let in/a be written over itself. in is the output folder here but not an
    // input tree, so the run is not refused as a whole, and in/sub/b goes to in/b.
    const auto result = RunCli(Args("encode", {"-f", "-o", in, in + "/a", in + "/sub/b"}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("„" + in + "/a“ ist die Eingabe selbst; dafür gibt es --in-place."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadBytes(in + "/a"), before);
    EXPECT_EQ(ReadBytes(in + "/b"), SingleRun("encode", in + "/sub/b"));
}

// rekey leaves each file, named or in a tree, as encoding its plain text under the new password
// gives it, in place with nothing beside it; the old password is asked once, the new twice.
TEST_F(SeveralFilesTest, RekeyCodesEachFileFromTheOldPasswordToTheNew) {
    const std::string newPassword = folder.File("new-pw");
    WriteBytes(newPassword, ToByteString("neu\n"));
    // Kept outside in/, because in/a is coded in place from here on and its plain text is needed
    // once more at the end.
    WriteBytes(folder.File("plain-a"), ReadBytes(in + "/a"));
    const std::vector<std::string> files = {in + "/a", in + "/sub/b", in + "/sub/deeper/c"};
    std::map<std::string, ByteString> expected;
    for (const std::string& file : files) {
        // Spelled out without Args, which would bring the old password. The line break at the end
        // of the password file is not part of the password: further down, "neu" typed at the
        // prompt opens the same files.
        const auto result = RunCli({"encode", "--password-file", newPassword, file, "-"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        expected[file] = result.out;
    }
    ASSERT_EQ(RunCli(Args("encode", {"-q", "-r", "--in-place", in})).exitCode, 0);
    const auto treeBefore = Tree(in);

    // The files are random patterns, which rekey alone takes for the sign of a wrong old password.
    const auto rekeyed = RunCli(Args("rekey", {"--even-if-random", "--new-password-file",
                                               newPassword, in + "/a", "-r", in + "/sub"}));
    ASSERT_EQ(rekeyed.exitCode, 0) << rekeyed.err;
    EXPECT_EQ(rekeyed.err, "kalvero-cli: 3 Dateien umgeschlüsselt.\n");
    for (const std::string& file : files) {
        EXPECT_EQ(ReadBytes(file), expected[file]) << file;
    }
    EXPECT_EQ(Tree(in), treeBefore);

    // Back on the terminal: a new password typed differently the second time changes nothing.
    const auto mismatch =
        RunOnTerminal({"rekey", "--even-if-random", in + "/a"}, {{"Altes Passwort: ", "neu\n"},
                                                                 {"Neues Passwort: ", "geheim\n"},
                                                                 {"wiederholen: ", "anders\n"}});
    EXPECT_EQ(mismatch.exitCode, 2) << mismatch.screen;
    EXPECT_EQ(ReadBytes(in + "/a"), expected[in + "/a"]);
    const auto typed =
        RunOnTerminal({"rekey", "--even-if-random", in + "/a"}, {{"Altes Passwort: ", "neu\n"},
                                                                 {"Neues Passwort: ", "geheim\n"},
                                                                 {"wiederholen: ", "geheim\n"}});
    ASSERT_EQ(typed.exitCode, 0) << typed.screen;
    EXPECT_EQ(typed.screen.find("Altes Passwort: "), typed.screen.rfind("Altes Passwort: "));
    EXPECT_NE(typed.screen.find("Neues Passwort wiederholen: "), std::string::npos);
    // Passes if a holds what coding its plain text directly would give, so neither change of
    // password left a trace.
    EXPECT_EQ(ReadBytes(in + "/a"), SingleRun("encode", folder.File("plain-a")));
}

// Quiet leaves the errors alone: no note of what is skipped, no summary; an empty password's
// note goes too.
TEST_F(SeveralFilesTest, QuietSaysOnlyTheErrors) {
    const std::string missing = folder.File("missing");
    // Written out in full, since the quiet cases compare the whole error output with it. The
    // missing file also keeps the exit code at 1 in each case.
    const std::string error = "kalvero-cli: Die Datei „" + missing +
                              "“ konnte nicht geöffnet werden: Die Datei oder ein Ordner auf dem "
                              "Weg dorthin existiert nicht.\n";
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::string password;
        std::vector<std::string> said;
    } cases[] = {
        {"told", {}, "geheim\n", {error, "eine symbolische Verknüpfung", "Dateien verschlüsselt"}},
        {"quiet", {"-q"}, "geheim\n", {error}},
        {"quiet_empty_password", {"--quiet"}, "\n", {error}},
    };
    for (const auto& c : cases) {
        fs::remove_all(out);
        fs::create_directory(out);
        // Args and SingleRun both take their password from this file, so the expected bytes at the
        // end of the loop follow the case's password, the empty one included.
        WriteBytes(passwordPath, ToByteString(c.password));
        std::vector<std::string> rest = c.extra;
        rest.insert(rest.end(), {"-r", "-o", out, in, missing});
        const auto result = RunCli(Args("encode", rest));
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        for (const std::string& words : c.said) {
            EXPECT_NE(result.err.find(words), std::string::npos) << c.name << ": " << result.err;
        }
        // A single entry marks the quiet cases: the error must then be the entire output, not just
        // part of it.
        if (c.said.size() == 1) {
            EXPECT_EQ(result.err, error) << c.name;
        }
        EXPECT_EQ(ReadBytes(out + "/in/sub/b"), SingleRun("encode", in + "/sub/b")) << c.name;
    }
}

// Frames of a long name on a narrow terminal each fit one line, which the next frame then
// overwrites; without TERM not one escape sequence is sent.
TEST_F(SeveralFilesTest, OnATerminalEachFrameFitsItsWidth) {
    // 43 characters, more than the 40 columns of the narrow case, so the name has to be shortened.
    // With two umlauts it takes 45 bytes, so counting bytes instead of characters would give wrong
    // widths.
    const std::string fifo = in + "/Übersicht-Jahresabschluss-März-aus-der-Pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        TerminalShape shape;
        bool escapes;
    } cases[] = {
        {"narrow", {40, "xterm"}, true},
        {"no_term", {80, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        // The second case would otherwise meet the outputs of the first and ask whether to replace
        // them, with no answer prepared.
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        testing::SlowFifoWriter writer(fifo, 3, B + 10, std::chrono::milliseconds(600));
        CliSetup setup;
        setup.terminalShape = c.shape;
        const auto result = RunOnTerminal(Args("encode", {"-o", out, fifo, in + "/a"}), {}, setup);
        EXPECT_TRUE(writer.Join());
        ASSERT_EQ(result.exitCode, 0) << c.name << result.screen;
        EXPECT_NE(result.screen.find("[1/2] Übers"), std::string::npos) << result.screen;
        EXPECT_EQ(result.screen.find('\033') != std::string::npos, c.escapes) << result.screen;
        std::size_t frames = 0;
        // Cuts the screen text at each "\r" and "\n". Without a further one, the last piece
        // reaches to the end of the text, and start then passes it and ends the loop. A "\r\n"
        // yields an empty piece, which is not counted.
        for (std::size_t start = 0; start < result.screen.size();) {
            const std::size_t end =
                std::min(result.screen.find_first_of("\r\n", start), result.screen.size());
            std::string frame = result.screen.substr(start, end - start);
            if (const auto escape = frame.find("\033[K"); escape != std::string::npos) {
                // Drops the sequence and all after it, since it takes up no columns. A piece that
                // begins with it, like the wiped line before the summary, becomes empty and does
                // not count as a frame.
                frame.erase(escape);
            }
            // Pieces of nothing but spaces are no frames, and the tool's messages may be wider
            // than the terminal.
            if (frame.find_first_not_of(' ') != std::string::npos &&
                !frame.starts_with("kalvero-cli: ")) {
                ++frames;
                // Strictly less, so at most 39 characters on 40 columns: the last column stays
                // free.
                EXPECT_LT(CharacterCount(frame), c.shape.columns) << c.name << ": " << frame;
            }
            start = end + 1;
        }
        // Without this the test would also pass if no progress had been drawn at all.
        EXPECT_GT(frames, 0u) << c.name << result.screen;
    }
}

} // namespace
} // namespace kalvero
