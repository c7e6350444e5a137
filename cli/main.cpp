// kalvero-cli: encodes and decodes files from the command line, exactly as the window does.
#include "KalveroCli.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kalvero::RunKalveroCli(arguments);
}
