// kalvero-cli: encodes and decodes files from the command line, exactly as the window does.
#include "ErrorText.h"
#include "KalveroCli.h"
#include "PrivateMemory.h"
#include "StandardStreams.h"

#include <cstdio>
#include <exception>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Each thread's own malloc arena reserves 64 MiB of addresses, which costs nothing until an
// address-space limit counts them: then the threads share one, and a run needs only the
// memory it uses.
void ShareArenasUnderAddressLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        ::mallopt(M_ARENA_MAX, 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    kalvero::KeepMemoryPrivate();
    ShareArenasUnderAddressLimit();
    kalvero::HoldClosedStandardStreams();
    // No exception leaves here: whatever fails ends with a German message and status 1.
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return kalvero::RunKalveroCli(arguments);
    } catch (const std::bad_alloc&) {
        std::fputs("kalvero-cli: Nicht genug Arbeitsspeicher.\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kalvero-cli: %s\n", kalvero::FailureText(error).c_str());
    } catch (...) {
        std::fputs("kalvero-cli: Ein unerwarteter Fehler ist aufgetreten.\n", stderr);
    }
    return kalvero::ExitFileError;
}
