// A tree walk (-r) against a second party that changes the tree while the run goes on: what was
// listed is what is read and written, and nothing outside the named trees.
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "TestFiles.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

namespace fs = std::filesystem;
using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::Mentions;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::WriteBytes;

// Whether `pid` still runs: not yet ended, and no zombie waiting to be reaped.
bool Running(pid_t pid) {
    // The line begins like "4711 (name) S", so the third read leaves the state letter in field.
    // For a process already reaped the file is missing, the reads fail and the answer is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // pid, (name), state; the name holds no blank here.
    return stat >> field >> field >> field && field != "Z";
}

// in/a, in/b, in/sub/c, in/sub/d; outside/secret, outside/c, outside/d; out/.
class TreeWalkTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    // Runs before each test, and by hand before each case of the first one; create_directories
    // accepts folders that are there already.
    void SetUp() override {
        fs::create_directories(in + "/sub");
        fs::create_directories(outside);
        fs::create_directories(out);
        for (const char* name : {"a", "b", "sub/c", "sub/d"}) {
            // The first letter goes in as a number: 97 for a, 98 for b, but 115 for both files in
            // sub.
            WriteBytes(in + "/" + name, PatternBytes(3000, static_cast<std::uint32_t>(name[0])));
        }
        for (const char* name : {"secret", "c", "d"}) {
            // These files are 14 bytes ("outside secret") and 9 bytes long, lengths that no file
            // below in/ has; the first test relies on that.
            WriteBytes(outside + "/" + name, ToByteString(std::string("outside ") + name));
        }
    }

    // Every file below `root` with its bytes.
    static std::map<std::string, ByteString> Files(const std::string& root) {
        std::map<std::string, ByteString> files;
        // The iterator does not enter linked folders, and the second test below leaves out linked
        // files, which is_regular_file would follow. So nothing reached through a link is taken
        // for content of root.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
            }
        }
        return files;
    }

    // Runs `arguments` with the password read from a FIFO: the program has listed the tree
    // once it opens the FIFO, and waits there until `change` has been made.
    CliOutcome RunChangedAfterListing(const std::vector<std::string>& arguments,
                                      const std::function<void()>& change) {
        const std::string fifo = folder.File("pw-fifo");
        // The case before has left its FIFO here, and mkfifo fails on a name that is taken.
        fs::remove(fifo);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The option goes between the command and the rest: "encode", "-q" becomes "encode",
        // "--password-file", fifo, "-q".
        std::vector<std::string> all = {arguments[0], "--password-file", fifo};
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        CliSetup setup;
        setup.timeLimit = std::chrono::seconds(30);
        CliProcess run(all, setup);
        int writer = -1;
        for (int tries = 0; writer < 0 && tries < 1000; ++tries) {
            // A non-blocking open for writing fails as long as a FIFO has no reader, so it
            // succeeds only once the program has opened its end. 1000 tries of 10 ms bound the
            // wait to about ten seconds, within the run's limit of 30.
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_GE(writer, 0) << "the program never asked for its password";
        // Must stay between the open and the write: the program's read blocks while the FIFO is
        // empty and has a writer, so it cannot go on to the files while the tree changes.
        change();
        if (writer >= 0) {
            EXPECT_EQ(::write(writer, "geheim\n", 7), 7);
            ::close(writer);
        }
        return run.Wait();
    }

    // The base classes are constructed before these members, so folder exists when the paths are
    // made.
    const std::string in = folder.File("in");
    const std::string outside = folder.File("outside");
    const std::string out = folder.File("out");
};

// Makes each change twice, for a run in place and for one to -o, while the program waits for its
// password. The run must then end with 1, name the changed entry, leave outside/ as it was and
// still code a.
TEST_F(TreeWalkTest, AnEntryChangedAfterTheListingIsReportedAndNeitherFollowedNorCoded) {
    struct Case {
        const char* name;
        std::string changed; // the entry that is said to have changed
        std::function<void()> change;
        std::vector<std::string> notCoded; // below in/: left as they were, or not written out
    };
    // A renamed entry keeps its bytes, so the test can look under ".away" whether the run coded it
    // after all.
    const auto moveAway = [](const std::string& path) { fs::rename(path, path + ".away"); };
    const Case cases[] = {
        {"file_swapped_for_a_link",
         in + "/b",
         [&] {
             moveAway(in + "/b");
             fs::create_symlink(outside + "/secret", in + "/b");
         },
         {"b.away"}},
        {"file_swapped_for_a_fifo",
         in + "/b",
         [&] {
             moveAway(in + "/b");
             ASSERT_EQ(::mkfifo((in + "/b").c_str(), 0600), 0);
         },
         {"b.away"}},
        {"file_saved_anew_beside_and_renamed_over",
         in + "/b",
         [&] {
             // The name b leads to a regular file before and after, only not to the same one: a
             // check of the file type alone would not notice.
             WriteBytes(in + "/b.new", ToByteString("newer"));
             fs::rename(in + "/b.new", in + "/b");
         },
         {"b"}},
        {"folder_swapped_for_a_link",
         in + "/sub",
         [&] {
             moveAway(in + "/sub");
             fs::create_directory_symlink(outside, in + "/sub");
         },
         {"sub.away/c", "sub.away/d"}},
        {"folder_swapped_for_another_folder",
         in + "/sub",
         [&] {
             moveAway(in + "/sub");
             fs::create_directory(in + "/sub");
             // The new folder holds a file under a listed name, so the run could find sub/c by its
             // path; it must not code it.
             WriteBytes(in + "/sub/c", ToByteString("other c"));
         },
         {"sub/c", "sub.away/c", "sub.away/d"}},
    };
    for (const bool inPlace : {true, false}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (inPlace ? " in place" : " to -o");
            // Each case needs fresh trees, since the one before left coded files, links or ".away"
            // entries in them.
            fs::remove_all(in);
            fs::remove_all(out);
            fs::create_directory(out);
            SetUp();
            const auto outsideBefore = Files(outside);
            const std::vector<std::string> arguments =
                inPlace ? std::vector<std::string>{"encode", "-q", "-r", "--in-place", in}
                        : std::vector<std::string>{"encode", "-q", "-r", "-o", out, in};
            std::map<std::string, ByteString> inBefore;
            const CliOutcome outcome = RunChangedAfterListing(arguments, [&] {
                c.change();
                // Taken after the change and before the password is sent: it knows names such as
                // b.away, and nothing is coded yet.
                inBefore = Files(in);
            });
            EXPECT_EQ(outcome.exitCode, 1) << name << ": " << outcome.err;
            EXPECT_TRUE(Mentions(outcome.err, "„" + c.changed +
                                                  "“ hat sich während des Laufs geändert und "
                                                  "wird nicht codiert."))
                << name << ": " << outcome.err;
            EXPECT_EQ(Files(outside), outsideBefore) << name;
            const auto inAfter = Files(in);
            for (const std::string& file : c.notCoded) {
                if (inPlace) {
                    EXPECT_EQ(inAfter.at(file), inBefore.at(file)) << name << ": " << file;
                } else {
                    EXPECT_FALSE(fs::exists(out + "/in/" + file)) << name << ": " << file;
                }
            }
            // The file listed first and left alone is coded.
            if (inPlace) {
                EXPECT_NE(inAfter.at("a"), inBefore.at("a")) << name;
            } else {
                EXPECT_TRUE(fs::is_regular_file(out + "/in/a")) << name;
                // Coding keeps a file's length, so an output of 9 or 14 bytes would be a file of
                // outside/ read through the link. The files put in by the changes have 5 and 7
                // bytes and cannot be mistaken for one.
                for (const auto& [file, bytes] : Files(out)) {
                    for (const auto& [secret, plain] : outsideBefore) {
                        EXPECT_NE(bytes.size(), plain.size()) << name << ": " << file;
                    }
                }
            }
        }
    }
}

// A mirror folder swapped for a link again and again while the run fills it: every output is
// written into the folder the run made, none through the link.
TEST_F(TreeWalkTest, AMirrorSwappedForALinkDuringTheRunTakesNoOutputElsewhere) {
    // Many small files in one folder make the run create outputs in the mirror again and again,
    // each time a chance to meet the link.
    for (int i = 0; i < 300; ++i) {
        WriteBytes(in + "/sub/f" + std::to_string(i), PatternBytes(10, i));
    }
    const auto outsideBefore = Files(outside);
    CliSetup setup;
    setup.timeLimit = std::chrono::seconds(60);
    CliProcess run({"encode", "-q", "--password-file", passwordPath, "-r", "-o", out, in}, setup);
    const std::string mirror = out + "/in/sub";
    std::error_code ignored;
    // Swapping needs the mirror folder to exist. The loop also ends with the run, so one that
    // fails early does not hang the test.
    while (Running(run.Pid()) && !fs::is_directory(mirror, ignored)) {
        std::this_thread::yield();
    }
    int swaps = 0;
    for (; Running(run.Pid()); ++swaps) {
        // One round: the real folder steps aside, a link to outside/ takes its name for about 200
        // microseconds, then the folder returns. The run's state is looked at only between rounds,
        // so the last one is finished too.
        if (::rename(mirror.c_str(), (mirror + ".real").c_str()) == 0) {
            if (::symlink(outside.c_str(), mirror.c_str()) == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ::unlink(mirror.c_str());
            }
            ::rename((mirror + ".real").c_str(), mirror.c_str());
        }
    }
    const CliOutcome outcome = run.Wait();
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(Files(outside), outsideBefore) << outcome.err;
    std::size_t written = 0;
    // The folder is back under its name by now, so the outputs appear below in/sub. Any other
    // name, such as a temporary file left over, fails the test.
    for (const auto& [file, bytes] : Files(out)) {
        EXPECT_TRUE(file.starts_with("in/sub/f") || file == "in/a" || file == "in/b" ||
                    file == "in/sub/c" || file == "in/sub/d")
            << file;
        ++written;
    }
    // Without this a run that wrote nothing at all would pass.
    EXPECT_GT(written, 0u) << outcome.err;
}

// Permission bits do not bind root: as root the program runs as nobody.
TEST_F(TreeWalkTest, AReadOnlyFolderIsMirroredWithItsFilesAndThenGetsItsBits) {
    CliSetup setup;
    if (testing::IsRoot()) {
        if (const std::optional<std::string> whyNot = testing::WhyNobodyCannotRun()) {
            GTEST_SKIP() << "root ignores permission bits and " << *whyNot;
        }
        setup.asNobody = true;
        // The folders belong to root, so nobody needs leave to pass through the first and to
        // create files in out.
        fs::permissions(folder.Path(), fs::perms(0755));
        fs::permissions(out, fs::perms(0777));
    }
    fs::create_directory(in + "/sub/inner");
    WriteBytes(in + "/sub/inner/e", PatternBytes(5));
    // The bits come after the files, because without root nothing can be created in a folder of
    // 0555.
    for (const char* folderName : {"sub/inner", "sub"}) {
        ASSERT_EQ(::chmod((in + "/" + folderName).c_str(), 0555), 0);
    }
    const CliOutcome outcome = testing::RunCli(
        {"encode", "-q", "--password-file", passwordPath, "-r", "-o", out, in}, setup);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const char* file : {"a", "b", "sub/c", "sub/d", "sub/inner/e"}) {
        EXPECT_TRUE(fs::is_regular_file(out + "/in/" + file)) << file;
    }
    for (const char* folderName : {"in/sub", "in/sub/inner"}) {
        struct stat mirrored {};
        // Files inside and 0555 on the folder together show the order: with these bits set first,
        // the run could not have written the files.
        ASSERT_EQ(::stat((out + "/" + folderName).c_str(), &mirrored), 0);
        EXPECT_EQ(mirrored.st_mode & 0777, 0555u) << folderName;
    }
    // Without write permission on the folders, a user other than root could not remove the files
    // in them when the test cleans up.
    for (const char* folderName : {"in/sub/inner", "in/sub"}) {
        ::chmod((folder.File(folderName)).c_str(), 0755);
        ::chmod((out + "/" + folderName).c_str(), 0755);
    }
}

} // namespace
} // namespace kalvero
