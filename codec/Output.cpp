#include "Output.h"

#include "FileError.h"
#include "OutputPlace.h"
#include "SameFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kalvero {

bool OutputNeedsConsent(const std::string& path, LinkAtName link) {
    PosixFileSystem files;
    try {
        return (link == LinkAtName::Followed ? OutputPlace::Find(files, path)
                                             : OutputPlace::Entry(files, path))
            .NeedsConsent();
    } catch (const FileError& error) {
        // A link that leads nowhere or in a loop is refused by the run, with consent or without;
        // asked about, the user hears why. Any other error the run says itself.
        return error.Operation() == FileOperation::DanglingLink || error.ErrorCode() == ELOOP;
    }
}

void CheckOutputPlace(const std::string& path, LinkAtName link) {
    PosixFileSystem files;
    try {
        const OutputPlace place = link == LinkAtName::Followed ? OutputPlace::Find(files, path)
                                                               : OutputPlace::Entry(files, path);
        if (place.Existing() && S_ISDIR(place.Existing()->st_mode)) {
            throw FileError(FileOperation::Create, path, EISDIR);
        }
        // A new file is made beside what it replaces; a device or a FIFO is written as it is.
        // Only a plain refusal is said now: anything else shows when the file is made.
        if (place.Replaceable() && ::faccessat(place.Folder(), ".", W_OK | X_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EROFS)) {
            throw FileError(FileOperation::Create, path, errno);
        }
    } catch (const FileError& error) {
        if (error.Operation() != FileOperation::DanglingLink && error.ErrorCode() != ELOOP) {
            throw;
        }
    }
}

TerminalOutput TerminalOutputFor(Direction direction) {
    return direction == Direction::Decode ? TerminalOutput::Allow : TerminalOutput::Refuse;
}

bool RefusesTerminal(TerminalOutput rule, int descriptor) {
    return rule == TerminalOutput::Refuse && ::isatty(descriptor) == 1;
}

bool OutputIsTheInput(const std::string& input, const std::string& output) {
    struct stat in {};
    struct stat out {};
    return ::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
           OutputIsTheInput(in, out);
}

bool OutputIsTheInput(const struct stat& input, const struct stat& output) {
    return SameFile(input, output);
}

Output Output::Open(FileSystem& files, const std::string& path, const OutputRules& rules,
                    mode_t newFileMode) {
    return At(files, OutputPlace::Find(files, path), path, rules, newFileMode);
}

Output Output::OpenAt(FileSystem& files, int folder, const std::string& name,
                      const std::string& path, const OutputRules& rules, mode_t newFileMode) {
    return At(files, OutputPlace::At(files, folder, name, path), path, rules, newFileMode);
}

Output Output::At(FileSystem& files, OutputPlace place, const std::string& path,
                  const OutputRules& rules, mode_t newFileMode) {
    // The judgement the front end asked for its question, made again on what stands there now.
    if (rules.existing == ExistingOutput::Refuse && place.NeedsConsent()) {
        throw FileError(FileOperation::Create, path, EEXIST);
    }
    const std::optional<struct stat> found = place.Existing();
    if (place.Replaceable()) {
        return Output(ByteFile(),
                      std::make_unique<ReplacementFile>(files, std::move(place), path, newFileMode,
                                                        rules.existing, rules.hiddenName));
    }
    // A device or a FIFO: written where it is. O_NOCTTY: a terminal must not become the
    // process's controlling one.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | (place.FollowsNoLink() ? O_NOFOLLOW : 0);
    if (!found && rules.existing == ExistingOutput::Refuse) {
        flags |= O_EXCL;
    }
    // Without a reader, a FIFO opened so fails at once (ENXIO) instead of waiting.
    const bool noWait = rules.reader == FifoReader::MustBeThere;
    if (noWait) {
        flags |= O_NONBLOCK;
    }
    const int descriptor = files.OpenAt(place.Folder(), place.Name(), flags, newFileMode);
    if (descriptor < 0) {
        if (noWait && errno == ENXIO && found && S_ISFIFO(found->st_mode)) {
            throw FileError(FileOperation::NoReader, path, 0);
        }
        throw FileError(FileOperation::Create, path, errno);
    }
    ByteFile direct(files, descriptor, path);
    if (noWait) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK); // writes wait
    }
    if (RefusesTerminal(rules.terminal, descriptor)) {
        throw FileError(FileOperation::ToTerminal, path, 0);
    }
    return Output(std::move(direct), nullptr);
}

Output Output::Adopt(ByteFile file, const std::optional<struct stat>& input) {
    if (input && OutputIsTheInput(*input, file.Status())) {
        throw FileError(FileOperation::SameAsInput, file.Path(), 0);
    }
    return Output(std::move(file), nullptr);
}

// `writtenDirectly_` reads the member, not the emptied parameter, and so must stay declared after
// `replacement_`. It is stored because Keep and Discard reset the pointer.
Output::Output(ByteFile direct, std::unique_ptr<ReplacementFile> replacement)
    : direct_(std::move(direct)), replacement_(std::move(replacement)),
      writtenDirectly_(replacement_ == nullptr) {}

Output::~Output() {
    Discard();
}

// For a new file the reference ends with Keep or Discard, which destroy the ReplacementFile behind
// it.
ByteFile& Output::File() {
    return replacement_ ? replacement_->File() : direct_;
}

bool Output::IsOpen() const {
    return replacement_ != nullptr || direct_.IsOpen();
}

// False for a direct output, and for a new file at whose name nothing stood.
bool Output::Replaces(const struct stat& file) const {
    return replacement_ && replacement_->Replaced() && SameFile(*replacement_->Replaced(), file);
}

int Output::StatusAtName(struct stat& status) const {
    if (!replacement_) {
        errno = ENOENT;
        return -1;
    }
    return replacement_->StatusAtName(status);
}

// `lastCheck` is not called for a direct output, whose bytes are already where they belong.
void Output::Keep(const std::function<void()>& lastCheck) {
    if (!replacement_) {
        direct_.Close();
        return;
    }
    replacement_->Commit(lastCheck); // a failed one is discarded already
    // Reached only after a successful Commit; from then on IsOpen is false and the destructor has
    // no new file to remove.
    replacement_.reset();
}

void Output::Discard() noexcept {
    replacement_.reset(); // removes the new file
    try {
        direct_.Close();
    } catch (const FileError&) {
        // Discarded: its close error tells nothing more.
    }
}

} // namespace kalvero
