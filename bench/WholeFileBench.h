// Whole files through the block file codec, on one thread and on the default threads.
#pragma once

#include <cstddef>
#include <string>

namespace kalvero {

struct WholeFileSettings {
    std::size_t mebibytes = 256; // the generated input's size
    std::string folder;          // where the input and output files go
};

// Generates the input file and registers the benchmarks; the file is removed at exit.
void RegisterWholeFileBenchmarks(const WholeFileSettings& settings);

} // namespace kalvero
