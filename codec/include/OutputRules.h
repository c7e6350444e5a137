// What a front end says about a run's output: whether what stands there may be replaced, how a
// FIFO and a terminal are taken, and who hears of a hidden name the new file has for a while.
#pragma once

#include "BlockCoding.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace kalvero {

// Replace: the output takes the place of whatever stands there by then. Refuse: an existing
// regular file or block device is refused with FileError(Create, EEXIST), and one that appears
// under the name during the run fails it at its end with FileError(Rename, EEXIST).
enum class ExistingOutput { Replace, Refuse };

// WaitFor: opening a FIFO as the output waits until a reader opens it (a signal still ends the
// wait). MustBeThere: a FIFO without a reader is refused at once with FileError(NoReader), for
// a front end that cannot wait, such as a window whose events would stop.
enum class FifoReader { WaitFor, MustBeThere };

// Refuse: a terminal as the output is refused with FileError(ToTerminal), as coded bytes would
// garble it. Allow: for decoded text, which is worth reading there.
enum class TerminalOutput { Refuse, Allow };

// The rule for a terminal as the output of a run in `direction`, by name or as standard output.
TerminalOutput TerminalOutputFor(Direction direction);

// Whether `rule` refuses the output open on `descriptor`: it is a terminal and the rule Refuse.
// An output opened by name is judged so; a front end asks it of a descriptor it will hand over,
// such as standard output, before it asks for anything.
bool RefusesTerminal(TerminalOutput rule, int descriptor);

// A hidden name of the new file: the file `name` in the open folder `folder`.
struct TemporaryName {
    int folder;
    std::string name;
};

// Told the hidden name when the new file takes one (only where the file system cannot make
// unnamed files, and for the instant before a replacement is renamed into place), and nullopt
// once that name is gone. It is called with every signal held on the calling thread, so that a
// front end which removes the name on a signal registers it before any signal can come.
using HiddenNameListener = std::function<void(const std::optional<TemporaryName>&)>;

struct OutputRules {
    ExistingOutput existing = ExistingOutput::Replace;
    FifoReader reader = FifoReader::WaitFor;
    TerminalOutput terminal = TerminalOutput::Refuse;
    HiddenNameListener hiddenName; // may be empty
};

// How an output takes a symbolic link at its name. Followed: an output given by name (Open)
// replaces the file the link leads to, and the link stays. Replaced: an output made in an open
// folder (OpenAt, a run over several files into a folder) replaces the link itself.
enum class LinkAtName { Followed, Replaced };

// Whether writing to `path` would destroy something, so that it takes the user's consent: a
// regular file or a block device stands there (behind symbolic links, when `link` says they are
// followed), a symbolic link that leads nowhere or in a loop, or a link that is replaced. Nothing,
// a folder, a character device such as /dev/null and a FIFO are free. An output opened with
// ExistingOutput::Refuse refuses by the same judgement, made on what stands there by then.
bool OutputNeedsConsent(const std::string& path, LinkAtName link = LinkAtName::Followed);

// Whether an output can be made at `path`, looked at before anything is coded: its folder there
// and a folder, no folder at the name (links followed as `link` says), and a folder that takes a
// new file where the output would be one. Throws FileError(Create) naming `path`, as the run
// would later. Links at the name that lead nowhere or in a loop are left to the run, which says
// how it takes them.
void CheckOutputPlace(const std::string& path, LinkAtName link = LinkAtName::Followed);

// Whether `output` names the very file `input` names, by the files themselves (another name, a
// hard link, links followed): coding it there would replace the input by its own coded form.
// False where either cannot be looked at.
bool OutputIsTheInput(const std::string& input, const std::string& output);
// The same for the files' statuses, taken from their names or their descriptors.
bool OutputIsTheInput(const struct stat& input, const struct stat& output);

} // namespace kalvero
