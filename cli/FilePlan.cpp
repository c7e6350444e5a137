#include "FilePlan.h"

#include "ErrorText.h"
#include "FileError.h"
#include "SameFile.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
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
    Lister(const CommandLine& line, const PlanNote& note) : line_(line), note_(note) {
        plan_.severalFiles = true;
    }

    FilePlan Take() && {
        for (const std::string& input : line_.inputs) {
            TakeOperand(input);
        }
        // The coded file takes the name's place: names of the file that are not coded with
        // it keep what it holds now.
        for (const auto& [identity, linked] : linked_) {
            if (linked.listed < static_cast<std::int64_t>(linked.links)) {
                note_(Remark::Note,
                      "Die Datei " + Quoted(linked.name) +
                          " hat weitere harte Verknüpfungen; dort bleibt der alte Inhalt stehen.");
            }
        }
        return std::move(plan_);
    }

  private:
    void Skip(const std::string& path, const std::string& what) {
        note_(Remark::Note, Quoted(path) + " ist " + what + " und wird übersprungen.");
        ++plan_.skipped;
    }

    void Failed(const std::string& message) {
        note_(Remark::Error, message);
        ++plan_.failed;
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
        plan_.steps.push_back({PlannedStep::Kind::File, input, output, size, 0});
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
                    plan_.steps.push_back(
                        {PlannedStep::Kind::Folder, input, mirror, -1, status.st_mode & 0777});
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
            Failed(GermanFolderErrorText(FileOperation::Read, folder, error.value()));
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
                    plan_.steps.push_back(
                        {PlannedStep::Kind::Folder, path, output, -1, status.st_mode & 0777});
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
    const PlanNote& note_;
    FilePlan plan_;
    std::map<std::string, std::string> outputs_; // output -> the input it codes
    std::map<std::string, std::string> places_;  // in place: PlaceOf(file) -> its first name
    struct LinkedFile {
        nlink_t links = 0;
        std::int64_t listed = 0;
        std::string name; // the first listed
    };
    std::map<std::pair<dev_t, ino_t>, LinkedFile> linked_; // in place, files of several names
};

} // namespace

FilePlan PlanFiles(const CommandLine& line, const PlanNote& note) {
    if (!line.CodesSeveralFiles()) {
        FilePlan plan;
        plan.steps.push_back({PlannedStep::Kind::File, line.input, line.output, -1, 0});
        return plan;
    }
    if (line.outputFolder) {
        // The folder is part of the command: one that is not there is a wrong call.
        struct stat status {};
        if (::stat(line.outputFolder->c_str(), &status) != 0) {
            if (errno == ENOENT) {
                throw UsageError("Der Ordner " + Quoted(*line.outputFolder) + " existiert nicht.");
            }
            note(Remark::Error,
                 GermanFolderErrorText(FileOperation::Open, *line.outputFolder, errno));
            FilePlan nothing;
            nothing.severalFiles = true;
            nothing.failed = 1;
            return nothing;
        }
        if (!S_ISDIR(status.st_mode)) {
            throw UsageError(Quoted(*line.outputFolder) + " ist kein Ordner.");
        }
    }
    return Lister(line, note).Take();
}

} // namespace kalvero
