#include "OutputChecks.h"

#include "OutputRules.h"
#include "VisibleText.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kalvero {

namespace {

// Whether `path` is the terminal standard error shows, by its own name or as /dev/tty. Only
// looked up, not opened: opening some devices has effects of its own.
bool NamesTheErrorTerminal(const std::string& path) {
    struct stat named {};
    struct stat error {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode) ||
        ::fstat(STDERR_FILENO, &error) != 0 || ::isatty(STDERR_FILENO) != 1) {
        return false;
    }
    const dev_t controllingTerminal = makedev(5, 0); // /dev/tty
    return named.st_rdev == error.st_rdev || named.st_rdev == controllingTerminal;
}

} // namespace

bool IsItsOwnInput(const CommandLine& line, const PlannedStep& step) {
    return !line.inPlace && step.input != "-" && step.output != "-" &&
           OutputIsTheInput(step.input, step.output);
}

std::string OwnInputText(const PlannedStep& step) {
    return Quoted(step.output) + " ist die Eingabe selbst; dafür gibt es --in-place.";
}

bool OnTheScreen(const std::string& output) {
    return output == "-" ? ::isatty(STDOUT_FILENO) == 1 : NamesTheErrorTerminal(output);
}

} // namespace kalvero
