#include "SeveralFilesPlan.h"

#include "ErrorText.h"
#include "FileError.h"
#include "SameFile.h"
#include "TreeEntry.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

namespace {

// The names in the open `folder`, "." and ".." left out; false with errno set on failure.
bool ListNames(int folder, std::vector<std::string>& names) {
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* const entries = own < 0 ? nullptr : ::fdopendir(own);
    if (entries == nullptr) {
        const int error = errno;
        if (own >= 0) {
            ::close(own);
        }
        errno = error;
        return false;
    }
    ::rewinddir(entries);
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(entries);
    errno = error;
    return error == 0;
}

// Whether `inner` is `outer` or lies anywhere below it, by walking up from `inner` through
// "..", so that no spelling of either name deceives.
bool LiesInside(const std::string& inner, const std::string& outer) {
    struct stat top {};
    if (::stat(outer.c_str(), &top) != 0) {
        return false;
    }
    FileDescriptor folder(::open(inner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (;;) {
        struct stat here {};
        if (folder.Get() < 0 || ::fstat(folder.Get(), &here) != 0) {
            return false;
        }
        if (SameFile(here, top)) {
            return true;
        }
        FileDescriptor parent(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (parent.Get() < 0 || ::fstat(parent.Get(), &above) != 0 || SameFile(above, here)) {
            return false; // the root
        }
        folder = std::move(parent);
    }
}

// Where a name leads: its folder's identity and its last part, so that "a", "./a" and a
// path through a link to the folder are one place. A hard link is a place of its own.
struct Place {
    FileId folder; // none for a folder that cannot be looked at: then `name` is the whole path
    std::string name;
    friend auto operator<=>(const Place&, const Place&) = default;
};

Place PlaceOf(const std::string& named) {
    struct stat own {};
    std::error_code ignored;
    const std::string path = ::lstat(named.c_str(), &own) == 0 && S_ISLNK(own.st_mode)
                                 ? std::filesystem::canonical(named, ignored).string()
                                 : named;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return {FileId{}, path};
    }
    return {IdOf(status), path.substr(slash == std::string::npos ? 0 : slash + 1)};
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
    Lister(const SeveralFilesRequest& request, const PlanNote& note)
        : request_(request), inPlace_(!request.outputFolder), note_(note) {
        plan_.severalFiles = true;
    }

    FilePlan Take() && {
        for (const std::string& input : request_.inputs) {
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
        note_(Remark::Skip, Quoted(path) + " ist " + what + " und wird übersprungen.");
        ++plan_.skipped;
    }

    void Failed(const std::string& message) {
        note_(Remark::Error, message);
        ++plan_.failed;
    }

    void AddFile(const std::string& input, const std::string& output, std::size_t parent,
                 const std::string& name, const struct stat& status) {
        if (inPlace_) {
            // A second name for the same place would code the file twice over.
            if (const auto [earlier, fresh] = places_.emplace(PlaceOf(input), input); !fresh) {
                Skip(input, "dieselbe Datei wie " + Quoted(earlier->second));
                return;
            }
            if (status.st_nlink > 1) {
                LinkedFile& linked = linked_[IdOf(status)];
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
        plan_.steps.push_back({PlannedStep::Kind::File, input, output, size, 0, parent, name,
                               inPlace_ ? "" : LastPart(output), IdOf(status)});
    }

    std::size_t AddFolder(const std::string& input, const std::string& output, std::size_t parent,
                          const std::string& name, const std::string& outputName,
                          const struct stat& status) {
        plan_.steps.push_back({PlannedStep::Kind::Folder, input, output, -1, status.st_mode & 0777,
                               parent, name, outputName, IdOf(status)});
        return plan_.steps.size() - 1;
    }

    // A name given, followed if it is a link: in place, the file it leads to
    // is coded and the link kept.
    void TakeOperand(const std::string& input) {
        struct stat status {};
        const bool inPlace = inPlace_;
        if (::stat(input.c_str(), &status) != 0) {
            Failed(GermanErrorText(FileOperation::Open, input, errno));
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            if (!request_.recursive) {
                Failed(Quoted(input) + " ist ein Ordner; Ordner werden nur mit -r codiert.");
                return;
            }
            if (!inPlace && LiesInside(*request_.outputFolder, input)) {
                throw PlanRefused("Der Ausgabeordner " + Quoted(*request_.outputFolder) +
                                  " liegt im Eingabeordner " + Quoted(input) + ".");
            }
            const FileDescriptor folder(::open(input.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.IsOpen() || ::fstat(folder.Get(), &status) != 0) {
                Failed(GermanFolderErrorText(FileOperation::Read, input, errno));
                return;
            }
            std::string mirror = input;
            std::string name;
            if (!inPlace) {
                name = LastPart(input);
                if (name == "." || name == "..") {
                    std::error_code ignored;
                    name = LastPart(std::filesystem::canonical(input, ignored).string());
                }
                // The mirror of "/" is the output folder itself.
                mirror =
                    name.empty() ? *request_.outputFolder : Joined(*request_.outputFolder, name);
            }
            TakeFolder(folder.Get(),
                       AddFolder(input, mirror, PlannedStep::Named, "", name, status));
            return;
        }
        if (inPlace && !S_ISREG(status.st_mode)) {
            Failed(Quoted(input) + " ist keine gewöhnliche Datei und wird nicht codiert.");
            return;
        }
        AddFile(input, inPlace ? input : Joined(*request_.outputFolder, LastPart(input)),
                PlannedStep::Named, "", status);
    }

    // Every entry of the open `folder` (the step `step`), in the order of their names, each
    // looked at where it lies without following a link.
    void TakeFolder(int folder, std::size_t step) {
        const std::string path = plan_.steps[step].input;
        const std::string mirror = plan_.steps[step].output;
        std::vector<std::string> names;
        if (!ListNames(folder, names)) {
            Failed(GermanFolderErrorText(FileOperation::Read, path, errno));
            return;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string entry = Joined(path, name);
            const std::string output = inPlace_ ? entry : Joined(mirror, name);
            struct stat status {};
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                Failed(GermanErrorText(FileOperation::Open, entry, errno));
            } else if (S_ISLNK(status.st_mode)) {
                Skip(entry, "eine symbolische Verknüpfung");
            } else if (S_ISDIR(status.st_mode)) {
                const FileDescriptor inner = OpenListedFolder(folder, name, IdOf(status));
                if (!inner.IsOpen()) {
                    Failed(errno == ESTALE
                               ? ChangedEntryText(entry)
                               : GermanFolderErrorText(FileOperation::Read, entry, errno));
                    continue;
                }
                TakeFolder(inner.Get(), AddFolder(entry, output, step, name, name, status));
            } else if (S_ISREG(status.st_mode)) {
                AddFile(entry, output, step, name, status);
            } else {
                Skip(entry, "keine gewöhnliche Datei");
            }
        }
    }

    const SeveralFilesRequest& request_;
    const bool inPlace_;
    const PlanNote& note_;
    FilePlan plan_;
    std::map<std::string, std::string> outputs_; // output -> the input it codes
    std::map<Place, std::string> places_;        // in place: PlaceOf(file) -> its first name
    struct LinkedFile {
        nlink_t links = 0;
        std::int64_t listed = 0;
        std::string name; // the first listed
    };
    std::map<FileId, LinkedFile> linked_; // in place, files of several names
};

} // namespace

FilePlan PlanSeveralFiles(const SeveralFilesRequest& request, const PlanNote& note) {
    return Lister(request, note).Take();
}

} // namespace kalvero
