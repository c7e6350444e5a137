// The output layer against what may happen at an output's place: a name taken while the run
// goes on, file systems without unnamed files or without renameat2's flags, an old file's owner,
// bits and attributes, symbolic links, a folder moved during the run or deeper than PATH_MAX,
// standard output that is the input, a terminal, and inputs that tell no size.
#include "BlockFileCodec.h"
#include "FaultyFileSystem.h"
#include "OutputRules.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kalvero {
namespace {

using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RecordingObserver;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;
constexpr uid_t Nobody = 65534;

// How the file system makes the new file: unnamed (O_TMPFILE), or named where it cannot; and
// how a named one takes a name that must be free: by a rename that never replaces, by a second
// link, or (with neither) by a plain rename once the name is seen free.
enum class NewFile { Unnamed, Named, NamedWithoutRenameFlags, NamedWithoutLinks };

const char* NameOf(NewFile kind) {
    switch (kind) {
    case NewFile::Unnamed:
        return "unnamed";
    case NewFile::Named:
        return "named";
    case NewFile::NamedWithoutRenameFlags:
        return "named_without_rename_flags";
    case NewFile::NamedWithoutLinks:
        return "named_without_links";
    }
    return "";
}

constexpr NewFile AllKinds[] = {NewFile::Unnamed, NewFile::Named, NewFile::NamedWithoutRenameFlags,
                                NewFile::NamedWithoutLinks};

void Prepare(FaultyFileSystem& files, NewFile kind) {
    if (kind != NewFile::Unnamed) {
        files.RefuseUnnamedFiles();
    }
    if (kind == NewFile::NamedWithoutRenameFlags || kind == NewFile::NamedWithoutLinks) {
        files.RefuseRenameFlags();
    }
    if (kind == NewFile::NamedWithoutLinks) {
        files.RefuseLinks();
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(n));
}

// An access list in the kernel's form: the owner rw, user nobody rw, the owning group nothing,
// mask rw, others nothing. Without it the group bits (the mask) would open the file to the group.
std::string AccessList() {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, 0xFFFFFFFF},
                             {0x02, 6, Nobody},
                             {0x04, 0, 0xFFFFFFFF},
                             {0x10, 6, 0xFFFFFFFF},
                             {0x20, 0, 0xFFFFFFFF}};
    const std::uint32_t version = 2;
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

// A file capability (cap_net_raw, effective) in the kernel's form.
std::string Capability() {
    const std::uint32_t words[] = {0x02000001, 1u << 13, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

class OutputLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(plainPath, plain);
        BlockFileCodec codec;
        codec.OpenInput(plainPath);
        codec.CreateOutput(expectedPath);
        ASSERT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete);
        coded = ReadBytes(expectedPath);
        std::filesystem::remove(expectedPath);
    }

    // Codes the input to `output`; the error when the run fails.
    std::optional<FileError> Run(FileSystem& files, const std::string& output,
                                 ExistingOutput existing) {
        BlockFileCodec codec(files);
        try {
            codec.OpenInput(plainPath);
            OutputRules rules;
            rules.existing = existing;
            codec.CreateOutput(output, rules);
            EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer, 2),
                      RunOutcome::Complete);
        } catch (const FileError& error) {
            return error;
        }
        return std::nullopt;
    }

    ScratchFolder folder;
    const std::string plainPath = folder.File("plain");
    const std::string outputPath = folder.File("out");
    const std::string expectedPath = folder.File("expected");
    const ByteString password = ToByteString("geheim");
    const ByteString plain = PatternBytes(3 * B + 17, 5);
    ByteString coded;
    RecordingObserver observer;
};

// ---- The final step --------------------------------------------------------------------------

// A file that appears under the output's name while the run goes on (another program, a second
// run) is replaced only with consent; without, the run fails and takes nothing away.
TEST_F(OutputLayerTest, TheFinalStepReplacesOnlyWithConsent) {
    const ByteString other = ToByteString("another program's file");
    for (const NewFile kind : AllKinds) {
        for (const ExistingOutput existing : {ExistingOutput::Refuse, ExistingOutput::Replace}) {
            for (const bool appears : {false, true}) {
                const std::string name =
                    std::string(NameOf(kind)) +
                    (existing == ExistingOutput::Refuse ? " refuse" : " replace") +
                    (appears ? " name taken" : " name free");
                std::filesystem::remove(outputPath);
                FaultyFileSystem files;
                Prepare(files, kind);
                std::optional<mode_t> hiddenMode;
                files.OnSync([&] {
                    for (const std::string& entry : folder.Entries()) {
                        if (entry.starts_with(".kalvero-")) {
                            hiddenMode = ModeOf(folder.File(entry));
                        }
                    }
                    if (appears) {
                        WriteBytes(outputPath, other);
                    }
                });
                const std::optional<FileError> error = Run(files, outputPath, existing);
                const bool refused = appears && existing == ExistingOutput::Refuse;
                if (refused) {
                    ASSERT_TRUE(error) << name;
                    EXPECT_EQ(error->Operation(), FileOperation::Rename) << name;
                    EXPECT_EQ(error->ErrorCode(), EEXIST) << name;
                    EXPECT_EQ(error->Path(), outputPath) << name;
                    EXPECT_EQ(ReadBytes(outputPath), other) << name;
                } else {
                    EXPECT_FALSE(error) << name << ": " << error->what();
                    EXPECT_EQ(ReadBytes(outputPath), coded) << name;
                }
                EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out", "plain"})) << name;
                EXPECT_EQ(files.OpenDescriptors(), 0u) << name;
                // A named new file is closed to others while it is incomplete.
                EXPECT_EQ(hiddenMode,
                          kind == NewFile::Unnamed ? std::nullopt : std::optional<mode_t>(0600))
                    << name;
            }
        }
    }
}

// A failure at any step of putting the file in place leaves the old file and nothing else. An
// unnamed file for a free name is linked there at once: it has no hidden name to rename.
// A front end that removes a hidden name on a signal hears of each one while it stands and while
// no signal can come, and hears that it is gone; an unnamed file for a free name has none.
TEST_F(OutputLayerTest, EveryHiddenNameIsToldWhileSignalsAreHeld) {
    struct Told {
        std::optional<std::string> name;
        bool present;     // the name stood in the folder when it was told
        bool signalsHeld; // SIGINT and SIGTERM could not come meanwhile
    };
    for (const NewFile kind : AllKinds) {
        for (const bool replacing : {false, true}) {
            for (const bool fails : {false, true}) {
                const std::string name = std::string(NameOf(kind)) +
                                         (replacing ? " replacing" : " new") +
                                         (fails ? " failing" : "");
                std::filesystem::remove(outputPath);
                if (replacing) {
                    WriteBytes(outputPath, ToByteString("old"));
                }
                FaultyFileSystem files;
                Prepare(files, kind);
                if (fails) {
                    files.FailReadAt(B + 5, EIO);
                }
                std::vector<Told> told;
                OutputRules rules;
                rules.existing = replacing ? ExistingOutput::Replace : ExistingOutput::Refuse;
                rules.hiddenName = [&](const std::optional<TemporaryName>& hidden) {
                    sigset_t mask;
                    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                    struct stat status {};
                    told.push_back(
                        {hidden ? std::optional<std::string>(hidden->name) : std::nullopt,
                         hidden && ::fstatat(hidden->folder, hidden->name.c_str(), &status,
                                             AT_SYMLINK_NOFOLLOW) == 0,
                         sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1});
                };
                BlockFileCodec codec(files);
                codec.OpenInput(plainPath);
                codec.CreateOutput(outputPath, rules);
                if (fails) {
                    EXPECT_THROW((void)codec.RunBlocks(Direction::Encode, password, observer),
                                 FileError)
                        << name;
                } else {
                    EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer),
                              RunOutcome::Complete)
                        << name;
                }
                // Named all along, or named for the instant of a rename over an old file.
                const bool hidden = kind != NewFile::Unnamed || (replacing && !fails);
                ASSERT_EQ(told.size(), hidden ? 2u : 0u) << name;
                if (hidden) {
                    ASSERT_TRUE(told[0].name) << name;
                    EXPECT_TRUE(told[0].name->starts_with(".kalvero-")) << name;
                    EXPECT_TRUE(told[0].present) << name;
                    EXPECT_FALSE(told[1].name) << name;
                    EXPECT_TRUE(told[0].signalsHeld && told[1].signalsHeld) << name;
                }
                EXPECT_EQ(folder.Entries(), replacing || !fails
                                                ? (std::vector<std::string>{"out", "plain"})
                                                : (std::vector<std::string>{"plain"}))
                    << name;
            }
        }
    }
}

TEST_F(OutputLayerTest, AFailureWhilePuttingInPlaceLeavesTheOldFile) {
    struct Case {
        const char* name;
        NewFile kind;
        testing::Call call;
        int errorCode;
        int from = 1; // the first of the calls that fail
    };
    const Case cases[] = {
        {"link_unnamed", NewFile::Unnamed, testing::Call::Link, EMLINK},
        {"rename_unnamed", NewFile::Unnamed, testing::Call::Rename, EIO},
        {"rename_named", NewFile::Named, testing::Call::Rename, EIO},
        {"link_without_rename_flags", NewFile::NamedWithoutRenameFlags, testing::Call::Link, EIO},
        // The rename that never replaces is refused; the plain one after it fails.
        {"plain_rename_without_links", NewFile::NamedWithoutLinks, testing::Call::Rename, EIO, 2},
    };
    const ByteString old = ToByteString("old");
    for (const Case& c : cases) {
        for (const ExistingOutput existing : {ExistingOutput::Refuse, ExistingOutput::Replace}) {
            if (c.kind != NewFile::Unnamed && c.kind != NewFile::Named &&
                existing == ExistingOutput::Replace) {
                continue; // replacing needs no flags
            }
            const bool hasOld = existing == ExistingOutput::Replace;
            std::filesystem::remove(outputPath);
            if (hasOld) {
                WriteBytes(outputPath, old);
            }
            FaultyFileSystem files;
            Prepare(files, c.kind);
            // Every link fails: an unnamed file has two ways to be linked.
            files.FailFrom(c.call, c.from, c.errorCode);
            const std::optional<FileError> error = Run(files, outputPath, existing);
            if (c.kind == NewFile::Unnamed && !hasOld && c.call == testing::Call::Rename) {
                EXPECT_FALSE(error) << c.name << ": " << error->what();
                EXPECT_EQ(files.Count(testing::Call::Rename), 0) << c.name;
                EXPECT_EQ(ReadBytes(outputPath), coded) << c.name;
                continue;
            }
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->Operation(), FileOperation::Rename) << c.name;
            EXPECT_EQ(folder.Entries(), hasOld ? (std::vector<std::string>{"out", "plain"})
                                               : (std::vector<std::string>{"plain"}))
                << c.name;
            if (hasOld) {
                EXPECT_EQ(ReadBytes(outputPath), old) << c.name;
            }
            EXPECT_EQ(files.OpenDescriptors(), 0u) << c.name;
        }
    }
}

// ---- Durability and the last look at the input ---------------------------------------------

FileId IdentityOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return IdOf(status);
}

// The new name is an entry of its folder: the folder is flushed after the last link or rename,
// before the run ends, so that a power cut after a success keeps the new file. Where the folder
// cannot be flushed the run fails, though the new file is in place.
TEST_F(OutputLayerTest, TheOutputsFolderIsFlushedAfterItTakesTheName) {
    const std::string other = folder.File("other");
    std::filesystem::create_directory(other);
    struct Case {
        const char* name;
        bool replacing;
        bool behindLink; // the output's name is a link to a file in `other`
    };
    const Case cases[] = {
        {"new_name", false, false}, {"replacing", true, false}, {"link_elsewhere", true, true}};
    for (const NewFile kind : AllKinds) {
        for (const Case& c : cases) {
            for (const bool syncFails : {false, true}) {
                const std::string name = std::string(NameOf(kind)) + " " + c.name +
                                         (syncFails ? " folder flush fails" : "");
                std::filesystem::remove(outputPath);
                std::filesystem::remove(other + "/target");
                const std::string written = c.behindLink ? other + "/target" : outputPath;
                if (c.replacing) {
                    WriteBytes(written, ToByteString("old"));
                }
                if (c.behindLink) {
                    std::filesystem::create_symlink("other/target", outputPath);
                }
                FaultyFileSystem files;
                Prepare(files, kind);
                if (syncFails) {
                    files.FailAt(testing::Call::SyncFolder, 1, EIO);
                }
                const std::optional<FileError> error =
                    Run(files, outputPath,
                        c.replacing ? ExistingOutput::Replace : ExistingOutput::Refuse);
                if (syncFails) {
                    ASSERT_TRUE(error) << name;
                    EXPECT_EQ(error->Operation(), FileOperation::SyncFolder) << name;
                    EXPECT_EQ(error->ErrorCode(), EIO) << name;
                    EXPECT_EQ(error->Path(), outputPath) << name;
                } else {
                    EXPECT_FALSE(error) << name << ": " << error->what();
                }
                EXPECT_EQ(ReadBytes(written), coded) << name;
                const std::vector<testing::Call>& calls = files.Calls();
                const auto lastName =
                    std::find_if(calls.rbegin(), calls.rend(), [](testing::Call call) {
                        return call == testing::Call::Link || call == testing::Call::Rename;
                    });
                const auto flush =
                    std::find(calls.rbegin(), calls.rend(), testing::Call::SyncFolder);
                ASSERT_NE(lastName, calls.rend()) << name;
                ASSERT_NE(flush, calls.rend()) << name;
                EXPECT_LT(flush, lastName) << name << ": the folder was flushed before the name";
                EXPECT_EQ(files.Count(testing::Call::SyncFolder), 1) << name;
                ASSERT_EQ(files.SyncedFolders().size(), 1u) << name;
                EXPECT_EQ(files.SyncedFolders()[0],
                          IdentityOf(c.behindLink ? other : folder.Path().string()))
                    << name;
                EXPECT_EQ(files.OpenDescriptors(), 0u) << name;
            }
        }
    }
}

// A line appended to the input, or a newer version saved over its name, while the new output is
// flushed: the file fails, the changed file stays as it is, and no old content takes its name.
TEST_F(OutputLayerTest, AnInputChangedDuringTheFinalFlushFailsTheFile) {
    const ByteString old = ToByteString("old output");
    const ByteString line = ToByteString("one more line\n");
    ByteString appended = plain;
    appended.insert(appended.end(), line.begin(), line.end());
    const ByteString newer = ToByteString("saved anew by an editor");
    struct Change {
        const char* name;
        std::function<void()> make;
        ByteString after; // the input then
    };
    const Change changes[] = {
        {"line_appended",
         [&] { std::ofstream(plainPath, std::ios::app | std::ios::binary) << "one more line\n"; },
         appended},
        {"saved_anew",
         [&] {
             WriteBytes(folder.File("plain.new"), newer);
             std::filesystem::rename(folder.File("plain.new"), plainPath);
         },
         newer},
    };
    // InPlaceByDescriptor: the input is handed over open, as a tree walk opens it.
    enum class Target { NewName, OtherFile, InPlace, InPlaceByDescriptor };
    for (const NewFile kind : {NewFile::Unnamed, NewFile::Named}) {
        for (const Change& change : changes) {
            for (const Target target : {Target::NewName, Target::OtherFile, Target::InPlace,
                                        Target::InPlaceByDescriptor}) {
                const std::string name = std::string(NameOf(kind)) + " " + change.name + " " +
                                         std::to_string(static_cast<int>(target));
                WriteBytes(plainPath, plain);
                std::filesystem::remove(outputPath);
                if (target == Target::OtherFile) {
                    WriteBytes(outputPath, old);
                }
                const bool inPlace =
                    target == Target::InPlace || target == Target::InPlaceByDescriptor;
                const std::string output = inPlace ? plainPath : outputPath;
                FaultyFileSystem files;
                Prepare(files, kind);
                files.OnSync(change.make);
                std::optional<FileError> error;
                if (target == Target::InPlaceByDescriptor) {
                    BlockFileCodec codec(files);
                    try {
                        codec.AdoptInput(files.Open(plainPath, O_RDONLY, 0), plainPath);
                        codec.CreateOutput(output);
                        (void)codec.RunBlocks(Direction::Encode, password, observer);
                    } catch (const FileError& failure) {
                        error = failure;
                    }
                } else {
                    error = Run(files, output,
                                target == Target::NewName ? ExistingOutput::Refuse
                                                          : ExistingOutput::Replace);
                }
                ASSERT_TRUE(error) << name;
                EXPECT_EQ(error->Operation(), FileOperation::Changed) << name;
                EXPECT_EQ(error->Path(), plainPath) << name;
                EXPECT_EQ(ReadBytes(plainPath), change.after) << name;
                if (target == Target::NewName) {
                    EXPECT_FALSE(std::filesystem::exists(outputPath)) << name;
                } else if (target == Target::OtherFile) {
                    EXPECT_EQ(ReadBytes(outputPath), old) << name;
                }
                EXPECT_EQ(folder.Entries(), target == Target::OtherFile
                                                ? (std::vector<std::string>{"out", "plain"})
                                                : (std::vector<std::string>{"plain"}))
                    << name;
                EXPECT_EQ(files.OpenDescriptors(), 0u) << name;
            }
        }
    }
}

// ---- What the new file shows ----------------------------------------------------------------

class UmaskSet {
  public:
    explicit UmaskSet(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskSet() { ::umask(previous_); }

  private:
    mode_t previous_;
};

TEST_F(OutputLayerTest, ANewOutputShowsNoMoreThanTheInput) {
    struct Case {
        mode_t input;
        mode_t umask;
        mode_t output;
    };
    const Case cases[] = {
        {0600, 022, 0600}, {0644, 077, 0600}, {0640, 022, 0640},
        {0666, 002, 0664}, {0755, 022, 0755}, {04755, 0, 0755},
    };
    for (const Case& c : cases) {
        for (const NewFile kind : {NewFile::Unnamed, NewFile::Named}) {
            const std::string name = std::string(NameOf(kind)) + " input 0" +
                                     std::to_string(c.input) + " umask " + std::to_string(c.umask);
            std::filesystem::remove(outputPath);
            ASSERT_EQ(::chmod(plainPath.c_str(), c.input), 0);
            FaultyFileSystem files;
            Prepare(files, kind);
            const UmaskSet mask(c.umask);
            const std::optional<FileError> error = Run(files, outputPath, ExistingOutput::Refuse);
            EXPECT_FALSE(error) << name << ": " << error->what();
            EXPECT_EQ(ModeOf(outputPath), c.output) << name;
        }
    }
    ::chmod(plainPath.c_str(), 0644);
}

// The replacement keeps the old file's owner and group (as root), its permission bits without
// setuid, setgid and sticky, and its extended attributes with the access list, but never a file
// capability.
TEST_F(OutputLayerTest, AReplacementKeepsTheOldFilesOwnerBitsAndAttributes) {
    const bool root = ::geteuid() == 0;
    const mode_t modes[] = {0600, 0640, 04755, 02770, 01666, 06711};
    for (const NewFile kind : AllKinds) {
        for (const mode_t mode : modes) {
            const std::string name = std::string(NameOf(kind)) + " mode 0" + std::to_string(mode);
            std::filesystem::remove(outputPath);
            WriteBytes(outputPath, ToByteString("old"));
            ASSERT_EQ(::lsetxattr(outputPath.c_str(), "user.note", "kept", 4, 0), 0);
            const std::string acl = AccessList();
            const bool hasAcl = ::lsetxattr(outputPath.c_str(), "system.posix_acl_access",
                                            acl.data(), acl.size(), 0) == 0;
            const bool hasCapability =
                root && ::lsetxattr(outputPath.c_str(), "security.capability", Capability().data(),
                                    Capability().size(), 0) == 0;
            if (root) {
                ASSERT_EQ(::chown(outputPath.c_str(), Nobody, Nobody), 0);
            }
            ASSERT_EQ(::chmod(outputPath.c_str(), mode), 0); // after chown, which drops setuid
            const std::optional<std::string> oldAcl =
                Attribute(outputPath, "system.posix_acl_access");

            FaultyFileSystem files;
            Prepare(files, kind);
            const std::optional<FileError> error = Run(files, outputPath, ExistingOutput::Replace);
            ASSERT_FALSE(error) << name << ": " << error->what();
            EXPECT_EQ(ReadBytes(outputPath), coded) << name;
            EXPECT_EQ(ModeOf(outputPath), mode & 0777) << name;
            EXPECT_EQ(Attribute(outputPath, "user.note"), std::optional<std::string>("kept"))
                << name;
            if (hasAcl) {
                EXPECT_EQ(Attribute(outputPath, "system.posix_acl_access"), oldAcl) << name;
            }
            if (hasCapability) {
                EXPECT_EQ(Attribute(outputPath, "security.capability"), std::nullopt) << name;
            }
            if (root) {
                struct stat status {};
                ASSERT_EQ(::lstat(outputPath.c_str(), &status), 0);
                EXPECT_EQ(status.st_uid, Nobody) << name;
                EXPECT_EQ(status.st_gid, Nobody) << name;
            }
        }
    }
}

// The new file is made in the output's folder and takes that folder's default access list; an
// old file without an access list of its own is replaced by one without it too.
TEST_F(OutputLayerTest, AReplacementTakesNoAccessListTheOldFileLacked) {
    const std::string acl = AccessList();
    const std::string inner = folder.File("shared");
    std::filesystem::create_directory(inner);
    if (::lsetxattr(inner.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    }
    const std::string output = inner + "/out";
    for (const NewFile kind : AllKinds) {
        WriteBytes(output, ToByteString("old"));
        ::lremovexattr(output.c_str(), "system.posix_acl_access"); // given by the folder
        ASSERT_EQ(Attribute(output, "system.posix_acl_access"), std::nullopt);
        ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
        FaultyFileSystem files;
        Prepare(files, kind);
        const std::optional<FileError> error = Run(files, output, ExistingOutput::Replace);
        ASSERT_FALSE(error) << NameOf(kind) << ": " << error->what();
        EXPECT_EQ(ReadBytes(output), coded) << NameOf(kind);
        EXPECT_EQ(Attribute(output, "system.posix_acl_access"), std::nullopt) << NameOf(kind);
        EXPECT_EQ(ModeOf(output), 0640u) << NameOf(kind);
    }
}

// An access list that cannot be carried over fails the run: the group bits alone would open
// the file wider.
TEST_F(OutputLayerTest, AnAccessListThatCannotBeKeptFailsTheRun) {
    WriteBytes(outputPath, ToByteString("old"));
    const std::string acl = AccessList();
    if (::lsetxattr(outputPath.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) !=
        0) {
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    }
    FaultyFileSystem files;
    files.FailAt(testing::Call::SetAttribute, 1, EPERM);
    const std::optional<FileError> error = Run(files, outputPath, ExistingOutput::Replace);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Operation(), FileOperation::Permissions);
    EXPECT_EQ(ReadBytes(outputPath), ToByteString("old"));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out", "plain"}));
}

// ---- Symbolic links and folders --------------------------------------------------------------

TEST_F(OutputLayerTest, ALinkIsFollowedAndKeptButNotIntoNothing) {
    const std::string other = folder.File("other");
    std::filesystem::create_directory(other);
    const std::string target = other + "/target";
    struct Case {
        const char* name;
        std::function<void()> make; // makes outputPath
        std::optional<FileOperation> fails;
        int errorCode;
    };
    const Case cases[] = {
        {"link_to_a_file",
         [&] {
             WriteBytes(target, ToByteString("old"));
             std::filesystem::create_symlink("other/target", outputPath);
         },
         std::nullopt, 0},
        {"chain_of_links",
         [&] {
             WriteBytes(target, ToByteString("old"));
             std::filesystem::create_symlink("target", other + "/step");
             std::filesystem::create_symlink(other + "/step", outputPath);
         },
         std::nullopt, 0},
        {"dangling_link", [&] { std::filesystem::create_symlink("other/target", outputPath); },
         FileOperation::DanglingLink, ENOENT},
        {"link_into_a_missing_folder",
         [&] { std::filesystem::create_symlink("nowhere/target", outputPath); },
         FileOperation::DanglingLink, ENOENT},
        {"looping_link", [&] { std::filesystem::create_symlink("out", outputPath); },
         FileOperation::Create, ELOOP},
    };
    for (const Case& c : cases) {
        for (const ExistingOutput existing : {ExistingOutput::Replace, ExistingOutput::Refuse}) {
            std::filesystem::remove(outputPath);
            std::filesystem::remove(other + "/step");
            std::filesystem::remove(target);
            c.make();
            EXPECT_TRUE(OutputNeedsConsent(outputPath)) << c.name;
            FaultyFileSystem files;
            const std::optional<FileError> error = Run(files, outputPath, existing);
            EXPECT_TRUE(std::filesystem::is_symlink(outputPath)) << c.name;
            EXPECT_EQ(files.OpenDescriptors(), 0u) << c.name;
            if (c.fails) {
                ASSERT_TRUE(error) << c.name;
                EXPECT_EQ(error->Operation(), *c.fails) << c.name;
                EXPECT_EQ(error->ErrorCode(), c.errorCode) << c.name;
                EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
            } else if (existing == ExistingOutput::Refuse) {
                ASSERT_TRUE(error) << c.name;
                EXPECT_EQ(error->ErrorCode(), EEXIST) << c.name;
                EXPECT_EQ(ReadBytes(target), ToByteString("old")) << c.name;
            } else {
                EXPECT_FALSE(error) << c.name << ": " << error->what();
                EXPECT_EQ(ReadBytes(target), coded) << c.name;
            }
        }
    }
}

// Found from its folder's descriptor, the output's name is taken as it stands: a link there is
// replaced with consent and refused without, and what it leads to stays as it was.
TEST_F(OutputLayerTest, AnOutputInAnOpenFolderReplacesALinkThereInsteadOfFollowingIt) {
    const std::string target = folder.File("target");
    struct Case {
        const char* name;
        std::function<void()> make; // makes outputPath
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a_file", [&] { WriteBytes(outputPath, ToByteString("old")); }},
        {"a_link_to_a_file", [&] { std::filesystem::create_symlink(target, outputPath); }},
        {"a_dangling_link", [&] { std::filesystem::create_symlink("nowhere", outputPath); }},
    };
    const int open = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    for (const Case& c : cases) {
        for (const ExistingOutput existing : {ExistingOutput::Replace, ExistingOutput::Refuse}) {
            std::filesystem::remove(outputPath);
            WriteBytes(target, ToByteString("target"));
            c.make();
            const bool taken = std::filesystem::exists(std::filesystem::symlink_status(outputPath));
            FaultyFileSystem files;
            BlockFileCodec codec(files);
            std::optional<FileError> error;
            try {
                codec.OpenInput(plainPath);
                OutputRules rules;
                rules.existing = existing;
                codec.CreateOutputAt(open, "out", outputPath, rules);
                EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer),
                          RunOutcome::Complete);
            } catch (const FileError& caught) {
                error = caught;
            }
            EXPECT_EQ(ReadBytes(target), ToByteString("target")) << c.name;
            if (taken && existing == ExistingOutput::Refuse) {
                ASSERT_TRUE(error) << c.name;
                EXPECT_EQ(error->ErrorCode(), EEXIST) << c.name;
            } else {
                EXPECT_FALSE(error) << c.name << ": " << error->what();
                EXPECT_FALSE(std::filesystem::is_symlink(outputPath)) << c.name;
                EXPECT_EQ(ReadBytes(outputPath), coded) << c.name;
            }
        }
    }
    ::close(open);
}

TEST(OutputNeedsConsentTest, CountsWhatWritingWouldDestroy) {
    ScratchFolder folder;
    WriteBytes(folder.File("file"), ToByteString("x"));
    std::filesystem::create_symlink("file", folder.File("link"));
    std::filesystem::create_symlink("missing", folder.File("dangling"));
    std::filesystem::create_symlink("loop", folder.File("loop"));
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", folder.File("null-link"));
    const std::pair<std::string, bool> cases[] = {
        {folder.File("file"), true},       {folder.File("link"), true},
        {folder.File("dangling"), true},   {folder.File("loop"), true},
        {folder.File("missing"), false},   {folder.File("fifo"), false},
        {folder.File("null-link"), false}, {"/dev/null", false},
        {folder.Path().string(), false},
    };
    for (const auto& [path, exists] : cases) {
        EXPECT_EQ(OutputNeedsConsent(path), exists) << path;
    }
    // As an entry of an open folder a link is itself replaced, whatever it leads to.
    const std::pair<std::string, bool> entries[] = {
        {"file", true},     {"link", true},  {"dangling", true},  {"loop", true},
        {"missing", false}, {"fifo", false}, {"null-link", true},
    };
    for (const auto& [name, exists] : entries) {
        EXPECT_EQ(OutputNeedsConsent(folder.File(name), LinkAtName::Replaced), exists) << name;
    }
    EXPECT_FALSE(OutputNeedsConsent(folder.File("missing/file"), LinkAtName::Replaced));
}

// The folder the output goes to moves while the run goes on: the output still lands in it, and
// nothing is left anywhere.
TEST_F(OutputLayerTest, AFolderMovedDuringTheRunGetsTheOutput) {
    for (const NewFile kind : AllKinds) {
        const std::string before = folder.File("before");
        const std::string after = folder.File("after");
        std::filesystem::remove_all(after);
        std::filesystem::create_directory(before);
        FaultyFileSystem files;
        Prepare(files, kind);
        files.OnSync([&] { std::filesystem::rename(before, after); });
        const std::optional<FileError> error = Run(files, before + "/out", ExistingOutput::Refuse);
        EXPECT_FALSE(error) << NameOf(kind) << ": " << error->what();
        EXPECT_EQ(ReadBytes(after + "/out"), coded) << NameOf(kind);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(after),
                                std::filesystem::directory_iterator()),
                  1)
            << NameOf(kind);
        EXPECT_FALSE(std::filesystem::exists(before)) << NameOf(kind);
    }
}

// A folder deeper than PATH_MAX, reached through the working folder: a new output, a
// replaced one and one behind a link work alike.
TEST_F(OutputLayerTest, AFolderDeeperThanPathMaxTakesNewAndReplacedOutputs) {
    const std::string step(200, 'd');
    const std::filesystem::path start = std::filesystem::current_path();
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    int depth = 0;
    for (; depth * (step.size() + 1) < 2 * PATH_MAX; ++depth) {
        ASSERT_EQ(::mkdir(step.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(step.c_str()), 0);
    }
    ASSERT_EQ(::symlink("target", "link"), 0);
    WriteBytes("target", ToByteString("old"));
    struct Case {
        const char* output;
        ExistingOutput existing;
        const char* written;
    };
    const Case cases[] = {{"new", ExistingOutput::Refuse, "new"},
                          {"target", ExistingOutput::Replace, "target"},
                          {"link", ExistingOutput::Replace, "target"}};
    for (const Case& c : cases) {
        FaultyFileSystem files;
        const std::optional<FileError> error = Run(files, c.output, c.existing);
        EXPECT_FALSE(error) << c.output << ": " << error->what();
        EXPECT_EQ(ReadBytes(c.written), coded) << c.output;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    // Removed from the inside out: the whole path is too long for one call.
    for (const char* name : {"link", "target", "new"}) {
        ::unlink(name);
    }
    for (; depth > 0; --depth) {
        ASSERT_EQ(::chdir(".."), 0);
        ::rmdir(step.c_str());
    }
    ASSERT_EQ(::chdir(start.c_str()), 0);
}

// ---- Outputs that are no place to write ------------------------------------------------------

TEST_F(OutputLayerTest, StandardOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
    for (const int flags : {O_WRONLY, O_WRONLY | O_APPEND, O_RDWR}) {
        const int descriptor = ::open(plainPath.c_str(), flags);
        ASSERT_GE(descriptor, 0);
        BlockFileCodec codec;
        codec.OpenInput(plainPath);
        try {
            codec.AdoptOutput(descriptor, "Standardausgabe");
            ADD_FAILURE() << "taken with flags " << flags;
        } catch (const FileError& error) {
            EXPECT_EQ(error.Operation(), FileOperation::SameAsInput);
            EXPECT_EQ(error.Path(), "Standardausgabe");
        }
        EXPECT_EQ(ReadBytes(plainPath), plain);
    }
    // As the input too, through another descriptor of the same file.
    BlockFileCodec codec;
    codec.AdoptInput(::open(plainPath.c_str(), O_RDONLY), "Standardeingabe");
    EXPECT_THROW(
        codec.AdoptOutput(::open(plainPath.c_str(), O_WRONLY | O_APPEND), "Standardausgabe"),
        FileError);
    EXPECT_EQ(ReadBytes(plainPath), plain);
}

TEST_F(OutputLayerTest, ATerminalAsOutputIsRefused) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo terminal";
    }
    const std::string terminal = ::ptsname(master);
    FaultyFileSystem files;
    const std::optional<FileError> error = Run(files, terminal, ExistingOutput::Replace);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Operation(), FileOperation::ToTerminal);
    EXPECT_EQ(files.OpenDescriptors(), 0u);
    ::close(master);
}

// The same judgement for a descriptor a front end hands over: only a terminal, only under Refuse.
TEST_F(OutputLayerTest, RefusesTerminalJudgesATerminalByItsRule) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo terminal";
    }
    const int terminal = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe), 0);
    const int file = ::open(folder.File("plain").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(terminal, 0);
    ASSERT_GE(file, 0);
    const struct {
        const char* name;
        int descriptor;
        TerminalOutput rule;
        bool refused;
    } cases[] = {
        {"terminal, refused", terminal, TerminalOutput::Refuse, true},
        {"terminal, allowed", terminal, TerminalOutput::Allow, false},
        {"pipe", pipe[1], TerminalOutput::Refuse, false},
        {"file", file, TerminalOutput::Refuse, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusesTerminal(c.rule, c.descriptor), c.refused) << c.name;
    }
    for (const int descriptor : {terminal, pipe[0], pipe[1], file, master}) {
        ::close(descriptor);
    }
}

// What a failed run leaves where its output was to go depends on how the output was written: a
// front end asks, also once the files are closed.
TEST_F(OutputLayerTest, TellsWhetherTheOutputIsWrittenWhereItIs) {
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // so that opening it waits not
    ASSERT_GE(reader, 0);
    struct Case {
        const char* name;
        std::string output;
        bool adopted; // given as an open descriptor, as standard output is
        bool direct;
    };
    const Case cases[] = {
        {"new_file", outputPath, false, false},
        {"existing_file", outputPath, false, false},
        {"file_written_in_place", outputPath, true, true},
        {"fifo", fifo, false, true},
        {"character_device", "/dev/null", false, true},
        {"standard_output", "/dev/null", true, true},
        {"folder_that_cannot_be_written", folder.Path().string(), false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(outputPath);
        if (std::string(c.name) == "existing_file") {
            WriteBytes(outputPath, ToByteString("old"));
        }
        BlockFileCodec codec;
        codec.OpenInput(plainPath);
        // A codec that wrote directly before must not answer for the next output.
        codec.AdoptOutput(::open("/dev/null", O_WRONLY), "null");
        codec.CloseFiles();
        try {
            codec.OpenInput(plainPath);
            if (c.adopted) {
                codec.AdoptOutput(::open(c.output.c_str(), O_WRONLY | O_CREAT, 0600),
                                  "Standardausgabe");
            } else {
                codec.CreateOutput(c.output);
            }
        } catch (const FileError&) {
        }
        EXPECT_EQ(codec.OutputWrittenDirectly(), c.direct) << c.name;
        codec.CloseFiles();
        EXPECT_EQ(codec.OutputWrittenDirectly(), c.direct) << c.name << ", once closed";
    }
    ::close(reader);
}

// Files of /proc and /sys say they are empty; they are read as streams, to their real end.
TEST_F(OutputLayerTest, FilesThatTellNoSizeAreReadAsStreams) {
    for (const char* input : {"/proc/version", "/proc/self/mounts", "/sys/kernel/uevent_seqnum"}) {
        if (::access(input, R_OK) != 0) {
            continue;
        }
        BlockFileCodec codec;
        codec.OpenInput(input);
        EXPECT_EQ(codec.FileSize(), -1) << input;
        codec.CreateOutput(outputPath);
        EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete)
            << input;
        EXPECT_GT(ReadBytes(outputPath).size(), 0u) << input;
        std::filesystem::remove(outputPath);
    }
}

} // namespace
} // namespace kalvero
