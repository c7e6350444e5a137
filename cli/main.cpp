// kalvero-cli: encodes and decodes files from the command line, exactly as the window does.
#include "ErrorText.h"
#include "KalveroCli.h"
#include "PrivateMemory.h"
#include "StandardStreams.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    kalvero::KeepMemoryPrivate();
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
