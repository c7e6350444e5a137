// kalvero-bench: the Google Benchmark flags, plus --file-mib=N (the whole-file input's size,
// 256 by default; 1024 for a 1 GiB file) and --file-dir=PATH (where it goes, /tmp by default).
#include "WholeFileBench.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    kalvero::WholeFileSettings settings;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--file-mib=")) {
            settings.mebibytes = std::stoul(argument.substr(std::strlen("--file-mib=")));
        } else if (argument.starts_with("--file-dir=")) {
            settings.folder = argument.substr(std::strlen("--file-dir="));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    try {
        kalvero::RegisterWholeFileBenchmarks(settings);
    } catch (const std::exception& error) {
        std::cerr << "kalvero-bench: " << error.what() << '\n';
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
