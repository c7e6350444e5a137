// kalvero-cli against real faults, not injected ones: a disk that fills up, folders and files it
// may not write or read, inputs that are no files to code, inputs that change while it reads.
// Every case ends with a German message and exit status 1, the input as it was, and no partial or
// damaged output file.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "ErrorText.h"
#include "FileSystem.h"
#include "RecordingObserver.h"
#include "SmallDisk.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::Mentions;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::SmallDisk;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;

class RealFaultTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    void SetUp() override { WriteBytes(plainPath, plain); }

    std::vector<std::string> Args(const char* command, const std::string& in,
                                  const std::string& out, bool force = true) const {
        return QuietArgs(command, in, out, force);
    }

    // A failed run: status 1, one German line that names the file, and the input untouched.
    void ExpectFailed(const CliOutcome& outcome, const std::vector<std::string>& saysOneOf,
                      const std::string& name) const {
        EXPECT_EQ(outcome.exitCode, 1) << name << ": " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("kalvero-cli: ", 0), 0u) << name << ": " << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << name;
        bool said = false;
        for (const std::string& words : saysOneOf) {
            said = said || Mentions(outcome.err, words);
        }
        EXPECT_TRUE(said) << name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(plainPath), plain) << name;
    }

    // Permission bits do not bind root: as root the program runs as nobody, who must reach the
    // folder (with `folderMode`) and read the password and the input. The reason when it cannot.
    std::optional<std::string> RunUnprivileged(CliSetup& setup, int folderMode) const {
        if (!testing::IsRoot()) {
            return std::nullopt;
        }
        if (const std::optional<std::string> whyNot = testing::WhyNobodyCannotRun()) {
            return "root ignores permission bits and " + *whyNot;
        }
        setup.asNobody = true;
        std::filesystem::permissions(folder.Path(), std::filesystem::perms(folderMode));
        ::chmod(passwordPath.c_str(), 0644);
        ::chmod(plainPath.c_str(), 0644);
        return std::nullopt;
    }

    const std::string plainPath = folder.File("plain");
    const ByteString plain = PatternBytes(5 * B + 77, 3);
};

// ---- A full disk: a real tmpfs of a few pages ------------------------------------------------

// Also a disk without a free file entry, and one mounted read-only.
TEST_F(RealFaultTest, AFullDiskLeavesNoPartialFileAndTheOldOneWhole) {
    struct Case {
        const char* name;
        std::size_t diskBytes;
        std::optional<std::size_t> inodes;
        bool inputOnDisk; // the input lies on the small disk and is also the output
        bool oldOutput;   // an old output lies there already
        bool readOnly;    // mounted read-only before the run
        const char* says; // after the output's name; else a full disk's words
    };
    const char* full = "kein Platz mehr frei";
    const char* cut = "konnte nicht vollständig geschrieben werden";
    const Case cases[] = {
        {"new_output", 32 * 1024, std::nullopt, false, false, false, nullptr},
        {"old_output_kept", 32 * 1024, std::nullopt, false, true, false, nullptr},
        {"input_coded_in_place", 96 * 1024, std::nullopt, true, false, false, nullptr},
        // Room for the old file, none for the temporary one beside it.
        {"no_file_entry_left", 1024 * 1024, 2, false, true, false,
         "konnte nicht angelegt werden: Auf dem Datenträger ist kein Platz mehr frei."},
        {"read_only_disk", 1024 * 1024, std::nullopt, false, true, true,
         "konnte nicht angelegt werden: Der Datenträger ist schreibgeschützt."},
    };
    const std::string mountPoint = folder.File("disk");
    for (const Case& c : cases) {
        auto [disk, whyNot] = SmallDisk::MountOnFolder(mountPoint, c.diskBytes, c.inodes);
        if (!disk) {
            GTEST_SKIP() << whyNot;
        }
        const std::string output = mountPoint + "/out";
        const ByteString old = PatternBytes(5000, 9);
        std::string input = plainPath;
        if (c.inputOnDisk) {
            input = output;
            WriteBytes(input, plain);
        } else if (c.oldOutput) {
            WriteBytes(output, old);
        }
        if (c.readOnly) {
            disk->MakeReadOnly();
        }
        const std::size_t used = disk->BytesUsed();

        // The input as its own output is coded in place.
        const CliOutcome outcome =
            RunCli(c.inputOnDisk ? std::vector<std::string>{"encode", "-q", "--password-file",
                                                            passwordPath, "--in-place", output}
                                 : Args("encode", input, output));

        if (c.says != nullptr) {
            ExpectFailed(outcome, {"„" + output + "“ " + c.says}, c.name);
        } else {
            ExpectFailed(outcome,
                         {"„" + output + "“ konnte nicht geschrieben werden: " + full,
                          "„" + output + "“ " + cut},
                         c.name);
        }
        const bool kept = c.inputOnDisk || c.oldOutput;
        if (kept) {
            EXPECT_EQ(ReadBytes(output), c.inputOnDisk ? plain : old) << c.name;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mountPoint)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, kept ? std::vector<std::string>{"out"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(disk->BytesUsed(), used) << c.name << ": the temporary file's pages stay taken";
    }
}

// Standard output promises no whole file, only the failure: status 1 and the message.
TEST_F(RealFaultTest, AFullDiskBehindStandardOutputIsAnError) {
    const std::string mountPoint = folder.File("disk");
    const auto [disk, whyNot] = SmallDisk::MountOnFolder(mountPoint, 32 * 1024);
    if (!disk) {
        GTEST_SKIP() << whyNot;
    }
    CliSetup setup;
    setup.stdoutPath = mountPoint + "/stream";
    const CliOutcome outcome = RunCli(Args("encode", plainPath, "-"), setup);
    ExpectFailed(
        outcome,
        {"In die Standardausgabe konnte nicht geschrieben werden: Auf dem Datenträger ist kein "
         "Platz mehr frei.",
         "Die Standardausgabe konnte nicht vollständig geschrieben werden"},
        "standard output");
}

// A reader that goes away part way. On standard output the run ends as cat does, silently by
// SIGPIPE (141 in the shell), once its clean-up is done; a named output is a failed write.
TEST_F(RealFaultTest, AReaderThatGoesAwayEndsTheRun) {
    // More than a pipe holds, so that writes are still to come when the reader leaves.
    const std::string longPath = folder.File("long");
    WriteBytes(longPath, PatternBytes(100 * B));
    const struct {
        const char* name;
        bool named;
    } cases[] = {{"standard_output", false}, {"named", true}};
    for (const auto& c : cases) {
        const std::string fifo = folder.File(std::string("fifo-") + c.name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        CliSetup setup;
        if (!c.named) {
            setup.stdoutPath = fifo; // the program's open waits for this reader
        }
        CliProcess run(Args("encode", longPath, c.named ? fifo : "-"), setup);
        {
            std::ifstream reader(fifo, std::ios::binary);
            char first[10];
            ASSERT_TRUE(reader.read(first, sizeof first)) << c.name;
        }
        const CliOutcome outcome = run.Wait();
        if (c.named) {
            ExpectFailed(outcome,
                         {"In die Datei „" + fifo +
                          "“ konnte nicht geschrieben werden: Die Gegenseite der Pipe wurde "
                          "geschlossen."},
                         c.name);
        } else {
            EXPECT_EQ(outcome.signal, SIGPIPE) << outcome.exitCode << ": " << outcome.err;
            EXPECT_FALSE(outcome.coreDumped);
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(ReadBytes(longPath), PatternBytes(100 * B));
        }
    }
}

// The codec on a full disk, as the window runs it: an output replaced at the end leaves nothing
// (a new name) or the old file whole; one written in place (as a device is) keeps the true
// start of the coded file. Either run reports the incomplete output or the failed write.
TEST_F(RealFaultTest, TheCodecOnAFullDiskLeavesTheOldFileOrATrueStart) {
    const std::string mountPoint = folder.File("disk");
    const auto [disk, whyNot] = SmallDisk::MountOnFolder(mountPoint, 32 * 1024);
    if (!disk) {
        GTEST_SKIP() << whyNot;
    }
    const std::string whole = folder.File("whole");
    const std::string cut = mountPoint + "/out";
    testing::RecordingObserver observer;
    {
        BlockFileCodec codec;
        codec.OpenInput(plainPath);
        codec.CreateOutput(whole);
        ASSERT_EQ(codec.RunBlocks(Direction::Encode, ToByteString("geheim"), observer),
                  RunOutcome::Complete);
    }
    const ByteString expected = ReadBytes(whole);
    const ByteString old = PatternBytes(3000, 2);
    struct Case {
        const char* name;
        bool direct; // else replaced at the end
        bool oldOutput;
    };
    const Case cases[] = {
        {"replaced_new_name", false, false},
        {"replaced_old_file", false, true},
        {"in_place", true, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(cut);
        if (c.oldOutput) {
            WriteBytes(cut, old);
        }
        const std::size_t used = disk->BytesUsed();
        PosixFileSystem files;
        BlockFileCodec codec(files);
        codec.OpenInput(plainPath);
        if (c.direct) {
            testing::AdoptFileAsOutput(codec, files, cut);
        } else {
            OutputRules rules;
            rules.existing = c.oldOutput ? ExistingOutput::Replace : ExistingOutput::Refuse;
            codec.CreateOutput(cut, rules);
        }
        try {
            EXPECT_EQ(codec.RunBlocks(Direction::Encode, ToByteString("geheim"), observer),
                      RunOutcome::Incomplete)
                << c.name;
        } catch (const FileError& error) {
            EXPECT_EQ(error.Operation(), FileOperation::Write) << c.name;
            EXPECT_EQ(error.ErrorCode(), ENOSPC) << c.name;
        }
        EXPECT_EQ(ReadBytes(plainPath), plain);
        if (!c.direct) {
            EXPECT_EQ(std::filesystem::exists(cut), c.oldOutput) << c.name;
            if (c.oldOutput) {
                EXPECT_EQ(ReadBytes(cut), old) << c.name;
            }
            EXPECT_EQ(disk->BytesUsed(), used) << c.name;
            continue;
        }
        const ByteString written = ReadBytes(cut);
        ASSERT_LT(written.size(), expected.size());
        EXPECT_GT(written.size(), 0u);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
    }
}

// The window runs the codec itself, so the codec must notice an input cut short while it is
// read; else the window says "verschlüsselung beendet!" over an output that matches neither the
// old input nor the new one.
TEST_F(RealFaultTest, TheCodecNoticesAnInputCutWhileItReads) {
    class CuttingObserver final : public testing::RecordingObserver {
      public:
        explicit CuttingObserver(std::string path) : path_(std::move(path)) {}
        void ProcessEvents() override {
            if (!cut_) {
                std::filesystem::resize_file(path_, B);
                cut_ = true;
            }
        }

      private:
        std::string path_;
        bool cut_ = false;
    };
    const std::string input = folder.File("long");
    WriteBytes(input, PatternBytes(400 * B, 7)); // more than one thread reads ahead
    const std::string output = folder.File("out");
    CuttingObserver observer(input);
    BlockFileCodec codec;
    codec.OpenInput(input);
    codec.CreateOutput(output);
    bool noticed = false;
    try {
        noticed = codec.RunBlocks(Direction::Encode, ToByteString("geheim"), observer, 1) !=
                  RunOutcome::Complete;
    } catch (const FileError&) {
        noticed = true;
    }
    EXPECT_TRUE(noticed) << "a run over an input cut to one block passed for complete";
}

// ---- Permissions: as user nobody when the test runs as root ----------------------------------

TEST_F(RealFaultTest, FoldersAndFilesWithoutPermissionAreRefusedClearly) {
    CliSetup setup;
    if (const std::optional<std::string> whyNot = RunUnprivileged(setup, 0755)) {
        GTEST_SKIP() << *whyNot;
    }
    const std::string closed = folder.File("closed");
    std::filesystem::create_directory(closed);
    const std::string oldOutput = closed + "/old";
    const ByteString old = ToByteString("old output");
    WriteBytes(oldOutput, old);
    ::chmod(oldOutput.c_str(), 0666); // the file itself may be written, its folder not
    ::chmod(closed.c_str(), 0555);
    const std::string unreadable = folder.File("unreadable");
    WriteBytes(unreadable, plain);
    ::chmod(unreadable.c_str(), 0200);
    const std::string secretPassword = folder.File("secret-pw");
    WriteBytes(secretPassword, ToByteString("geheim\n"));
    ::chmod(secretPassword.c_str(), 0200);
    if (testing::IsRoot()) {
        ASSERT_EQ(::chown(closed.c_str(), 0, 0), 0);
    }
    const std::string fresh = folder.File("fresh");
    const std::string tree = folder.File("tree");
    std::filesystem::create_directories(tree + "/sub");
    WriteBytes(tree + "/sub/file", plain);

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    };
    const Case cases[] = {
        {"new_output_in_closed_folder", Args("encode", plainPath, closed + "/new"),
         "Die Datei „" + closed + "/new“ konnte nicht angelegt werden: Zugriff verweigert."},
        // Said before any password is asked, which without a terminal would end the run.
        {"new_output_in_closed_folder_no_password",
         {"encode", "-q", plainPath, closed + "/new"},
         "Die Datei „" + closed + "/new“ konnte nicht angelegt werden: Zugriff verweigert."},
        {"tree_into_closed_folder_no_password",
         {"encode", "-q", "-r", "-o", closed, tree},
         "Der Ordner „" + closed + "/tree“ konnte nicht angelegt werden: Zugriff verweigert."},
        {"old_output_in_closed_folder", Args("encode", plainPath, oldOutput),
         "Die Datei „" + oldOutput + "“ konnte nicht angelegt werden: Zugriff verweigert."},
        {"unreadable_input", Args("decode", unreadable, fresh),
         "Die Datei „" + unreadable + "“ konnte nicht geöffnet werden: Zugriff verweigert."},
        // Into an output that can be made: the folder's refusal would be said first.
        {"unreadable_password",
         {"encode", "-q", "--password-file", secretPassword, plainPath, "/dev/null"},
         "Die Datei „" + secretPassword + "“ konnte nicht geöffnet werden: Zugriff verweigert."},
    };
    for (const Case& c : cases) {
        const auto entries = folder.Entries();
        const CliOutcome outcome = RunCli(c.arguments, setup);
        ExpectFailed(outcome, {c.says}, c.name);
        EXPECT_EQ(folder.Entries(), entries) << c.name;
        EXPECT_EQ(ReadBytes(oldOutput), old) << c.name;
        std::vector<std::string> inClosed;
        for (const auto& entry : std::filesystem::directory_iterator(closed)) {
            inClosed.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(inClosed, std::vector<std::string>{"old"}) << c.name;
    }
    ::chmod(closed.c_str(), 0755); // so that the scratch folder can go
}

// A tree whose mirror cannot be made is said once, before the password, and counted as the walk
// counts it (the folder and each file below it); the other inputs are coded.
TEST_F(RealFaultTest, ATreeWhoseMirrorCannotBeMadeIsSaidOnceAndTheOthersAreCoded) {
    CliSetup setup;
    if (const std::optional<std::string> whyNot = RunUnprivileged(setup, 0777)) {
        GTEST_SKIP() << *whyNot;
    }
    const std::string out = folder.File("out");
    const std::string tree = folder.File("tree");
    std::filesystem::create_directories(out + "/tree");
    std::filesystem::create_directories(tree + "/sub");
    WriteBytes(tree + "/a", plain);
    WriteBytes(tree + "/sub/b", plain);
    ::chmod(out.c_str(), 0777);
    ::chmod((out + "/tree").c_str(), 0555); // an earlier mirror, closed: nothing new goes in
    if (testing::IsRoot()) {
        ASSERT_EQ(::chown((out + "/tree").c_str(), 0, 0), 0);
    }
    const CliOutcome outcome =
        RunCli(PasswordArgs("encode", {"-o", out, "-r", tree, plainPath}), setup);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(outcome.err, "kalvero-cli: Die Datei „" + out +
                               "/tree/a“ konnte nicht angelegt werden: Zugriff "
                               "verweigert.\n"
                               "kalvero-cli: Der Ordner „" +
                               out +
                               "/tree/sub“ konnte nicht angelegt werden: "
                               "Zugriff verweigert. Was darin liegen sollte, wird nicht codiert.\n"
                               "kalvero-cli: 1 Datei verschlüsselt, 3 gescheitert.\n");
    EXPECT_TRUE(std::filesystem::exists(out + "/plain"));
    ::chmod((out + "/tree").c_str(), 0755); // so that the scratch folder can go
}

// A file the user may read but not write is an input like any other (as nobody when root,
// since root may open every file for writing).
TEST_F(RealFaultTest, AReadOnlyInputCodesAndDecodesBack) {
    CliSetup setup;
    if (const std::optional<std::string> whyNot = RunUnprivileged(setup, 0777)) {
        GTEST_SKIP() << *whyNot;
    }
    ::chmod(plainPath.c_str(), 0444);
    const std::string coded = folder.File("coded");
    const std::string back = folder.File("back");
    const CliOutcome encoded = RunCli(Args("encode", plainPath, coded), setup);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    ::chmod(coded.c_str(), 0444);
    const CliOutcome decoded = RunCli(Args("decode", coded, back), setup);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(ReadBytes(back), plain);
    EXPECT_NE(ReadBytes(coded), plain);
    ::chmod(plainPath.c_str(), 0644);
}

// ---- Inputs that are no files to code --------------------------------------------------------

std::optional<std::string> SomeBlockDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

TEST_F(RealFaultTest, AFolderOrADeviceAsInputIsRefusedAndWritesNothing) {
    const std::string output = folder.File("out");
    const ByteString old = ToByteString("old output");
    struct Case {
        std::string input;
        std::string says;
    };
    std::vector<Case> cases = {
        {folder.Path().string(), "konnte nicht gelesen werden: Das ist ein Ordner, keine Datei."},
        {"/dev/zero", "ist ein Gerät, keine gewöhnliche Datei"},
        {"/dev/null", "ist ein Gerät, keine gewöhnliche Datei"},
        {"/dev/urandom", "ist ein Gerät, keine gewöhnliche Datei"},
    };
    if (const std::optional<std::string> disk = SomeBlockDevice()) {
        cases.push_back({*disk, "ist ein Gerät, keine gewöhnliche Datei"});
    }
    CliSetup setup;
    setup.timeLimit = std::chrono::seconds(10); // /dev/zero never ends
    for (const Case& c : cases) {
        for (const bool oldOutput : {false, true}) {
            if (oldOutput) {
                WriteBytes(output, old);
            }
            const auto entries = folder.Entries();
            const CliOutcome outcome = RunCli(Args("encode", c.input, output), setup);
            ExpectFailed(outcome, {"„" + c.input + "“ " + c.says}, c.input);
            EXPECT_EQ(folder.Entries(), entries) << c.input;
            if (oldOutput) {
                EXPECT_EQ(ReadBytes(output), old) << c.input;
                std::filesystem::remove(output);
            }
        }
    }
}

// ---- An input that changes while it is read --------------------------------------------------

// Another program changes the input once kalvero-cli has read `stoppedAt` bytes of it, and
// before it reaches the end; kalvero-cli is held still meanwhile.
struct Change {
    const char* name;
    std::int64_t stoppedAt; // bytes read by then
    std::function<void(const std::string& path)> make;
};

class ChangingInputTest : public RealFaultTest {
  protected:
    // Tries longer inputs until the run is caught part way; fails the test if none is.
    // An old output, when given, is put back before every try.
    CliOutcome RunWhileChanging(const Change& change, const std::string& output,
                                const CliSetup& setup = {},
                                const std::optional<ByteString>& oldOutput = std::nullopt) {
        // From five megabytes: the codec reads some batches of blocks ahead of its coding.
        for (std::size_t blocks = 512; blocks <= 8192; blocks *= 4) {
            if (oldOutput) {
                WriteBytes(output, *oldOutput);
            }
            input = PatternBytes(blocks * B + 55, 4);
            WriteBytes(inputPath, input);
            // Timestamps are coarse: from an hour ago, any write shows.
            std::filesystem::last_write_time(
                inputPath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            // Given as standard input when the setup reads it from there.
            const std::string argument = setup.stdinPath == inputPath ? "-" : inputPath;
            CliProcess run(Args("encode", argument, output), setup);
            const std::optional<std::int64_t> position =
                run.StopAfterReading(inputPath, change.stoppedAt);
            // Caught too late when it has read to the end: it may have checked the input already.
            if (!position || *position >= static_cast<std::int64_t>(input.size())) {
                run.Continue();
                run.Wait();
                continue;
            }
            change.make(inputPath);
            changed = ReadBytes(inputPath);
            run.Continue();
            return run.Wait();
        }
        ADD_FAILURE() << change.name << ": the run always ended before the input could change";
        return {};
    }

    const std::string inputPath = folder.File("input");
    ByteString input;
    ByteString changed;
};

std::vector<Change> Changes() {
    const auto resize = [](std::int64_t length) {
        return [length](const std::string& path) { std::filesystem::resize_file(path, length); };
    };
    return {
        {"cut_behind_the_reader", 2 * B, resize(B)},
        {"cut_ahead_of_the_reader", B, resize(3 * B + 5)},
        {"emptied", B, resize(0)},
        {"grown", B,
         [](const std::string& path) {
             std::ofstream(path, std::ios::app | std::ios::binary) << "more";
         }},
        {"rewritten_in_place", B,
         [](const std::string& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(5 * B);
             file << "other";
         }},
    };
}

TEST_F(ChangingInputTest, FailsTheRunAndKeepsTheOldOutput) {
    const std::string output = folder.File("out");
    const ByteString old = ToByteString("old output");
    for (const Change& change : Changes()) {
        const CliOutcome outcome = RunWhileChanging(change, output, {}, old);
        EXPECT_EQ(outcome.exitCode, 1) << change.name << ": " << outcome.err;
        EXPECT_TRUE(Mentions(outcome.err, "kalvero-cli: Die Datei „" + inputPath +
                                              "“ wurde während des Lesens verändert"))
            << change.name << ": " << outcome.err;
        EXPECT_TRUE(Mentions(outcome.err, "verändert. Die Ausgabe wurde verworfen.\n"))
            << change.name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(output), old) << change.name;
        EXPECT_EQ(ReadBytes(inputPath), changed) << change.name << ": the program wrote to it";
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"input", "out", "plain", "pw"}))
            << change.name;
    }
}

// On standard output, or a device, what was written stays: the message says it is of no use
// instead of calling it discarded.
TEST_F(ChangingInputTest, IsNoticedOnOutputsWrittenDirectly) {
    struct Case {
        const char* name;
        std::string output;
        bool standardStreams;
        const char* says;
    };
    const Case cases[] = {
        {"standard_streams", "-", true,
         "Was in die Standardausgabe geschrieben wurde, gibt "
         "weder den alten noch den neuen Inhalt der Eingabe "
         "wieder."},
        {"device", "/dev/null", false, "Was nach „/dev/null“ geschrieben wurde, gibt weder"},
    };
    for (const Case& c : cases) {
        CliSetup setup;
        if (c.standardStreams) {
            setup.stdinPath = inputPath;
            setup.stdoutPath = folder.File("stream");
        }
        for (const Change& change : Changes()) {
            const CliOutcome outcome = RunWhileChanging(change, c.output, setup);
            EXPECT_EQ(outcome.exitCode, 1) << c.name << " " << change.name << ": " << outcome.err;
            EXPECT_TRUE(Mentions(outcome.err, "wurde während des Lesens verändert. "))
                << c.name << " " << change.name << ": " << outcome.err;
            EXPECT_TRUE(Mentions(outcome.err, c.says)) << c.name << " " << change.name;
            EXPECT_FALSE(Mentions(outcome.err, "verworfen")) << c.name << " " << change.name;
        }
    }
}

// An input left alone through the same stop and continue codes as usual.
TEST_F(ChangingInputTest, AStopWithoutAChangeCodesAsUsual) {
    const std::string output = folder.File("out");
    const CliOutcome outcome =
        RunWhileChanging({"unchanged", B, [](const std::string&) {}}, output);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string expected = folder.File("expected");
    ASSERT_EQ(RunCli(Args("encode", inputPath, expected)).exitCode, 0);
    EXPECT_EQ(ReadBytes(output), ReadBytes(expected));
}

} // namespace
} // namespace kalvero
