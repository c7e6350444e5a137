#include "FileList.h"

#include "BlockFileCodec.h"
#include "ErrorText.h"
#include "FileError.h"
#include "KalveroCli.h"
#include "ProgressLine.h"
#include "SignalCleanup.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

namespace {

// A descriptor of a folder, opened only to find its place in the tree.
class FolderHandle {
  public:
    FolderHandle(int at, const char* path)
        : descriptor_(::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FolderHandle(FolderHandle&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int Descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `inner` is `outer` or lies anywhere below it, by walking up from `inner` through
// "..", so that no spelling of either name deceives.
bool LiesInside(const std::string& inner, const std::string& outer) {
    struct stat top {};
    if (::stat(outer.c_str(), &top) != 0) {
        return false;
    }
    FolderHandle folder(AT_FDCWD, inner.c_str());
    for (;;) {
        struct stat here {};
        if (folder.Descriptor() < 0 || ::fstat(folder.Descriptor(), &here) != 0) {
            return false;
        }
        if (SameFile(here, top)) {
            return true;
        }
        FolderHandle parent(folder.Descriptor(), "..");
        struct stat above {};
        if (parent.Descriptor() < 0 || ::fstat(parent.Descriptor(), &above) != 0 ||
            SameFile(above, here)) {
            return false; // the root
        }
        folder = std::move(parent);
    }
}

// Where a name leads: its folder's identity and its last part, so that "a", "./a" and a
// path through a link to the folder are one place. A hard link is a place of its own.
std::string PlaceOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return path;
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "/" +
           path.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The last part of a name as given: "a/b/" and "a/b" both give "b"; "/" gives "".
std::string LastPart(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    if (path == "/") {
        return "";
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Lister {
  public:
    explicit Lister(const CommandLine& line) : line_(line) {}

    FileList Take() && {
        for (const std::string& input : line_.inputs) {
            TakeOperand(input);
        }
        // The coded file takes the name's place: names of the file that are not coded with
        // it keep what it holds now.
        for (const auto& [identity, linked] : linked_) {
            if (linked.listed < static_cast<std::int64_t>(linked.links)) {
                Say("Die Datei " + Quoted(linked.name) +
                    " hat weitere harte Verknüpfungen; dort bleibt der alte Inhalt stehen.");
            }
        }
        return std::move(list_);
    }

  private:
    void Skip(const std::string& path, const std::string& what) {
        Say(Quoted(path) + " ist " + what + " und wird übersprungen.");
        ++list_.skipped;
    }

    void Failed(const std::string& message) {
        Say(message);
        ++list_.failed;
    }

    void AddFile(const std::string& input, const std::string& output, const struct stat& status) {
        if (line_.inPlace) {
            // A second name for the same place would code the file twice over.
            if (const auto [earlier, fresh] = places_.emplace(PlaceOf(input), input); !fresh) {
                Skip(input, "dieselbe Datei wie " + Quoted(earlier->second));
                return;
            }
            if (status.st_nlink > 1) {
                LinkedFile& linked = linked_[{status.st_dev, status.st_ino}];
                linked.links = status.st_nlink;
                ++linked.listed;
                if (linked.name.empty()) {
                    linked.name = input;
                }
            }
        } else if (const auto [earlier, fresh] = outputs_.emplace(output, input); !fresh) {
            Failed(Quoted(input) + " ergäbe dieselbe Ausgabe " + Quoted(output) + " wie " +
                   Quoted(earlier->second) + " und wird nicht codiert.");
            return;
        }
        const std::int64_t size = S_ISREG(status.st_mode) ? status.st_size : -1;
        list_.steps.push_back({ListedStep::Kind::File, input, output, size, 0});
    }

    std::string OutputFor(const std::string& input, const std::string& folder) const {
        return line_.inPlace ? input : Joined(folder, LastPart(input));
    }

    // A name from the command line: followed if it is a link, when written to a folder.
    void TakeOperand(const std::string& input) {
        struct stat status {};
        const bool inPlace = line_.inPlace;
        if ((inPlace ? ::lstat(input.c_str(), &status) : ::stat(input.c_str(), &status)) != 0) {
            Failed(GermanErrorText(FileOperation::Open, input, errno));
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!line_.recursive) {
                Failed(Quoted(input) + " ist ein Ordner; Ordner werden nur mit -r codiert.");
                return;
            }
            if (!inPlace && LiesInside(*line_.outputFolder, input)) {
                throw UsageError("Der Ausgabeordner " + Quoted(*line_.outputFolder) +
                                 " liegt im Eingabeordner " + Quoted(input) + ".");
            }
            std::string mirror;
            if (!inPlace) {
                mirror = *line_.outputFolder;
                std::string name = LastPart(input);
                if (name == "." || name == "..") {
                    std::error_code ignored;
                    name = LastPart(std::filesystem::canonical(input, ignored).string());
                }
                if (!name.empty()) {
                    mirror = Joined(mirror, name);
                    list_.steps.push_back(
                        {ListedStep::Kind::Folder, input, mirror, -1, status.st_mode & 0777});
                }
            }
            TakeFolder(input, mirror);
            return;
        }
        if (inPlace && S_ISLNK(status.st_mode)) {
            // Replacing the link would leave the file it points to as it was.
            Skip(input, "eine symbolische Verknüpfung");
            return;
        }
        if (inPlace && !S_ISREG(status.st_mode)) {
            Skip(input, "keine gewöhnliche Datei");
            return;
        }
        AddFile(input, OutputFor(input, *line_.outputFolder), status);
    }

    // Every entry below a folder, in the order of their names; `mirror` is its output folder.
    void TakeFolder(const std::string& folder, const std::string& mirror) {
        std::error_code error;
        std::vector<std::string> names;
        for (std::filesystem::directory_iterator entries(folder, error), end;
             !error && entries != end; entries.increment(error)) {
            names.push_back(entries->path().filename().string());
        }
        if (error) {
            Failed(GermanErrorText(FileOperation::Read, folder, error.value()));
            return;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = Joined(folder, name);
            const std::string output = line_.inPlace ? path : Joined(mirror, name);
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) {
                Failed(GermanErrorText(FileOperation::Open, path, errno));
            } else if (S_ISLNK(status.st_mode)) {
                Skip(path, "eine symbolische Verknüpfung");
            } else if (S_ISDIR(status.st_mode)) {
                if (!line_.inPlace) {
                    list_.steps.push_back(
                        {ListedStep::Kind::Folder, path, output, -1, status.st_mode & 0777});
                }
                TakeFolder(path, output);
            } else if (S_ISREG(status.st_mode)) {
                AddFile(path, output, status);
            } else {
                Skip(path, "keine gewöhnliche Datei");
            }
        }
    }

    const CommandLine& line_;
    FileList list_;
    std::map<std::string, std::string> outputs_; // output -> the input it codes
    std::map<std::string, std::string> places_;  // in place: PlaceOf(file) -> its first name
    struct LinkedFile {
        nlink_t links = 0;
        std::int64_t listed = 0;
        std::string name; // the first listed
    };
    std::map<std::pair<dev_t, ino_t>, LinkedFile> linked_; // in place, files of several names
};

// The mirror of an input folder: made with at most the input folder's permissions, or taken
// if it is a folder already (a link there could lead the outputs elsewhere).
bool MakeFolder(const ListedStep& step, ProgressLine& progress) {
    if (::mkdir(step.output.c_str(), step.mode) == 0) {
        return true;
    }
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::lstat(step.output.c_str(), &existing) == 0 &&
        S_ISDIR(existing.st_mode)) {
        return true;
    }
    progress.Clear();
    Say(GermanErrorText(FileOperation::Create, step.output, error == EEXIST ? ENOTDIR : error) +
        " Was darin liegen sollte, wird nicht codiert.");
    return false;
}

// The file's name on the progress line: its last part, cut to a width that fits a line.
std::string ShownName(const std::string& path) {
    constexpr std::size_t longest = 32;
    std::string name = VisibleText(LastPart(path));
    std::size_t characters = 0;
    std::size_t cut = name.size();
    for (std::size_t i = name.size(); i > 0; --i) {
        if ((static_cast<unsigned char>(name[i - 1]) & 0xC0) != 0x80 && ++characters == longest) {
            cut = i - 1;
            break;
        }
    }
    return characters < longest ? name : "…" + name.substr(cut);
}

std::string Summary(Direction direction, int done, int skipped, int failed) {
    std::string text = std::to_string(done) + (done == 1 ? " Datei " : " Dateien ") +
                       (direction == Direction::Encode ? "verschlüsselt" : "entschlüsselt");
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " übersprungen";
    }
    if (failed > 0) {
        text += ", " + std::to_string(failed) + " gescheitert";
    }
    return text + ".";
}

} // namespace

FileList ListFiles(const CommandLine& line) {
    if (line.outputFolder) {
        struct stat status {};
        if (::stat(line.outputFolder->c_str(), &status) != 0) {
            throw FileError(FileOperation::Open, *line.outputFolder, errno);
        }
        if (!S_ISDIR(status.st_mode)) {
            throw FileError(FileOperation::Open, *line.outputFolder, ENOTDIR);
        }
    }
    return Lister(line).Take();
}

int CodeFileList(const CommandLine& line) {
    FileList list = ListFiles(line);
    int skipped = list.skipped;
    int failed = list.failed;
    int done = 0;
    const auto files = std::count_if(list.steps.begin(), list.steps.end(), [](const auto& s) {
        return s.kind == ListedStep::Kind::File;
    });
    if (files > 0) {
        IgnoreWriteSignals();
        SignalCleanup cleanup;
        const std::optional<ByteString> password = RunPassword(line, cleanup);
        if (!password) {
            return ExitUsage;
        }
        std::int64_t whole = 0; // unknown (-1) once a file's size is
        for (const ListedStep& step : list.steps) {
            if (step.kind == ListedStep::Kind::File) {
                whole = whole < 0 || step.size < 0 ? -1 : whole + step.size;
            }
        }
        ProgressLine progress(STDERR_FILENO, !line.quiet && ::isatty(STDERR_FILENO), cleanup,
                              static_cast<int>(files), whole);
        int number = 0;
        std::int64_t before = 0;
        // Mirrors that could not be made: nothing is written below them, lest a link that
        // stands there lead the outputs elsewhere.
        std::vector<std::string> lost;
        for (const ListedStep& step : list.steps) {
            const bool below = std::any_of(lost.begin(), lost.end(), [&](const std::string& l) {
                return step.output.starts_with(l + "/");
            });
            if (step.kind == ListedStep::Kind::Folder) {
                if (!below && !MakeFolder(step, progress)) {
                    lost.push_back(step.output);
                    ++failed;
                }
                continue;
            }
            progress.NextFile(++number, ShownName(step.input), before);
            before += std::max<std::int64_t>(step.size, 0);
            if (below) {
                ++failed;
                continue;
            }
            // In place, the file itself is to be replaced: no question.
            const Overwrite overwrite = line.inPlace
                                            ? Overwrite::Allowed
                                            : MayOverwrite(step.output, line.force, &progress);
            switch (overwrite) {
            case Overwrite::Free:
            case Overwrite::Allowed:
                break;
            case Overwrite::Declined:
                Say("Die Datei " + Quoted(step.output) + " wurde nicht überschrieben.");
                ++skipped;
                continue;
            case Overwrite::NoOneToAsk:
                progress.Clear();
                Say("Die Datei " + Quoted(step.output) +
                    " existiert schon; mit -f wird sie ersetzt.");
                ++failed;
                continue;
            }
            const FileRun run{line.direction, step.input, step.output,
                              line.threads.value_or(AllHardwareThreads), Replacing(overwrite)};
            if (CodeOneFile(run, *password, progress, cleanup) == ExitDone) {
                ++done;
            } else {
                ++failed;
            }
        }
    }
    Say(Summary(line.direction, done, skipped, failed));
    return failed > 0 ? ExitFileError : ExitDone;
}

} // namespace kalvero
