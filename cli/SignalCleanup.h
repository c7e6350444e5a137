// What kalvero-cli undoes when a signal that ends it arrives (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGIO, SIGSTKFLT and the
// real-time signals): a named temporary output file is removed, the terminal's echo comes
// back, the progress line is cleared, a run over several files says how far it got; then the
// process ends by that signal as it would have
// without a handler. A signal that was ignored when the program
// started (nohup, a parent that ignores SIGINT) stays ignored.
#pragma once

#include "SameFile.h"

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

namespace kalvero {

// The file a run over several files is coding, as the handler tells whether its output took its
// place before the signal came: the entry `name` of `folder` (with AT_FDCWD a path, links
// followed) leads to the very file the run made (`made`, once the run has made it). Else it is
// what stood there before (`existed`, `before`), or something another program put there.
struct FileInHand {
    int folder = -1;
    std::string name;
    bool followLinks = false;
    bool existed = false;
    FileId before;
    bool madeKnown = false;
    FileId made;
    std::string doneLine;        // said when its output is in place
    std::string interruptedLine; // said when what stood there still does
    std::string notOursLine;     // said when the name leads to a file of another
};

// Installs the handlers for its lifetime; only one may exist at a time. A handler can reach
// only static storage, so the registrations live there: the one piece of global state.
class SignalCleanup {
  public:
    SignalCleanup();
    ~SignalCleanup(); // puts back the actions found at start
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    // The file `name` in the open folder `folder`, which must stay open while registered.
    void RegisterTemporaryFile(int folder, const std::string& name);
    void ForgetTemporaryFile();
    void RegisterTerminal(int descriptor, const termios& saved);
    void ForgetTerminal();
    // A progress line is shown (or gone); `blanks` > 0: it is cleared by overwriting that many
    // characters with spaces, for a terminal that takes no escape sequences.
    void SetProgressLineShown(bool shown, std::size_t blanks = 0);
    // What a run over several files says when a signal ends it: `finished`, the lines of the
    // files coded so far, then the file in hand (nullptr: none), and `nothingYet` when neither
    // has a file to name. The caller's storage, unchanged while registered.
    void SetRunReport(std::string_view finished, const FileInHand* inHand,
                      std::string_view nothingYet);
    void ForgetRunReport();
};

} // namespace kalvero
