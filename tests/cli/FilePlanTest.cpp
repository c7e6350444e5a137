// The plan of a run, made without coding anything: which steps, in which order, with which
// notes.
#include "FilePlan.h"

#include "FileError.h"
#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kalvero {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

// in/a (3 bytes), in/sub/b (1 byte), in/empty/, in/link -> a, in/fifo; out/.
class FilePlanTest : public ::testing::Test {
  protected:
    // Makes every kind of entry the planner must tell apart: files, a filled and an empty folder,
    // a symbolic link and a FIFO. Nothing here is opened for coding.
    void SetUp() override {
        fs::create_directories(in + "/sub");
        fs::create_directories(in + "/empty");
        fs::create_directories(out);
        WriteBytes(in + "/a", PatternBytes(3));
        WriteBytes(in + "/sub/b", PatternBytes(1));
        // A relative target is resolved from the link's own folder, so this link leads to in/a.
        fs::create_symlink("a", in + "/link");
        ASSERT_EQ(::mkfifo((in + "/fifo").c_str(), 0600), 0);
        // Sets the mode whatever the umask is, so that a test can expect the fixed number 0700,
        // which Steps() prints in decimal as 448.
        ASSERT_EQ(::chmod((in + "/sub").c_str(), 0700), 0);
    }

    // Takes the arguments without the command, parses them as the program would and collects each
    // note's text. The notes pile up over several calls, so a test that plans more than once
    // clears them in between or checks their sum. A UsageError from parsing or planning passes
    // through to the caller.
    FilePlan Plan(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "encode");
        return PlanFiles(ParseCommandLine(arguments),
                         [this](Remark, const std::string& note) { notes.push_back(note); });
    }

    // "F input -> output (size)" or "D input -> output (mode)" for each step.
    static std::vector<std::string> Steps(const FilePlan& plan) {
        std::vector<std::string> steps;
        for (const PlannedStep& step : plan.steps) {
            const bool folder = step.kind == PlannedStep::Kind::Folder;
            steps.push_back(std::string(folder ? "D " : "F ") + step.input + " -> " + step.output +
                            " (" +
                            (folder ? std::to_string(step.mode) : std::to_string(step.size)) + ")");
        }
        return steps;
    }

    // Reads the mode from the disk, since that of a newly created folder depends on the umask. The
    // mask 0777 drops the file type bits.
    static std::string Mode(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return std::to_string(status.st_mode & 0777);
    }

    // Must stay declared before in and out, which are initialised from it in the order of
    // declaration.
    ScratchFolder folder;
    const std::string in = folder.File("in");
    const std::string out = folder.File("out");
    std::vector<std::string> notes;
};

TEST_F(FilePlanTest, TheTwoNameFormIsOneStepOfTheNamesAsGiven) {
    // The input "missing" does not exist and its output is a folder, yet the step is planned as
    // given: this form leaves such errors to the run itself. Even in/a, which has 3 bytes, gets
    // the size -1.
    for (const auto& [input, output] : {std::pair<std::string, std::string>{"-", "-"},
                                        {in + "/a", folder.File("new")},
                                        {"missing", in}}) {
        const FilePlan plan = Plan({input, output});
        EXPECT_FALSE(plan.severalFiles);
        EXPECT_EQ(Steps(plan), std::vector<std::string>{"F " + input + " -> " + output + " (-1)"});
        EXPECT_EQ(plan.skipped + plan.failed, 0);
    }
    EXPECT_EQ(notes, std::vector<std::string>{});
}

TEST_F(FilePlanTest, ATreeIsMirroredInTheOrderOfItsNamesAndMakesNothing) {
    const FilePlan plan = Plan({"-r", "-o", out, in});
    EXPECT_TRUE(plan.severalFiles);
    // A folder comes before its contents, so it can be made before anything is put into it. The
    // name of the input folder is kept below the output: in/a goes to out/in/a.
    EXPECT_EQ(Steps(plan),
              (std::vector<std::string>{
                  "D " + in + " -> " + out + "/in (" + Mode(in) + ")",
                  "F " + in + "/a -> " + out + "/in/a (3)",
                  "D " + in + "/empty -> " + out + "/in/empty (" + Mode(in + "/empty") + ")",
                  "D " + in + "/sub -> " + out + "/in/sub (" + std::to_string(0700) + ")",
                  "F " + in + "/sub/b -> " + out + "/in/sub/b (1)",
              }));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "„" + in + "/fifo“ ist keine gewöhnliche Datei und wird übersprungen.",
                         "„" + in +
                             "/link“ ist eine symbolische Verknüpfung und wird "
                             "übersprungen.",
                     }));
    // The FIFO and the link count as skipped, not as failed.
    EXPECT_EQ(plan.skipped, 2);
    EXPECT_EQ(plan.failed, 0);
    EXPECT_TRUE(fs::is_empty(out));
}

// A file named again in place is only skipped, but two inputs that would write one output are a
// failure, even if they are the same file, as in/a and in/sub/../a are.
TEST_F(FilePlanTest, EachFileIsPlannedOnceAndEachOutputTakesOneInput) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> steps;
        int skipped;
        int failed;
        std::string note; // a part of the one note
    };
    const Case cases[] = {
        {"in_place_the_same_file_twice",
         {"--in-place", in + "/a", in + "/./a"},
         {"F " + in + "/a -> " + in + "/a (3)"},
         1,
         0,
         "„" + in + "/./a“ ist dieselbe Datei wie „" + in + "/a“"},
        {"in_place_a_tree_and_a_file_in_it",
         {"-r", "--in-place", in + "/sub", in + "/sub/b"},
         {"D " + in + "/sub -> " + in + "/sub (" + std::to_string(0700) + ")",
          "F " + in + "/sub/b -> " + in + "/sub/b (1)"},
         1,
         0,
         "dieselbe Datei wie"},
        {"to_a_folder_two_inputs_of_one_name",
         {"-o", out, in + "/a", in + "/sub/../a"},
         {"F " + in + "/a -> " + out + "/a (3)"},
         0,
         1,
         "ergäbe dieselbe Ausgabe „" + out + "/a“"},
        {"a_folder_without_r",
         {"-o", out, in},
         {},
         0,
         1,
         "„" + in + "“ ist ein Ordner; Ordner werden nur mit -r codiert."},
    };
    for (const Case& c : cases) {
        notes.clear();
        const FilePlan plan = Plan(c.arguments);
        EXPECT_EQ(Steps(plan), c.steps) << c.name;
        EXPECT_EQ(plan.skipped, c.skipped) << c.name;
        EXPECT_EQ(plan.failed, c.failed) << c.name;
        // Stops here unless there is exactly one note, because the next line reads notes[0].
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_NE(notes[0].find(c.note), std::string::npos) << c.name << ": " << notes[0];
    }
}

// The second case names an existing file as the output folder. In the third the output lies inside
// the tree being read.
TEST_F(FilePlanTest, AnOutputFolderThatIsMissingOrInsideAnInputTreeEndsThePlan) {
    EXPECT_THROW(Plan({"-o", folder.File("nowhere"), in + "/a"}), UsageError);
    EXPECT_THROW(Plan({"-o", in + "/a", in + "/sub/b"}), UsageError);
    EXPECT_THROW(Plan({"-r", "-o", in + "/sub", in}), UsageError);
}

} // namespace
} // namespace kalvero
