// Each iteration codes the whole generated file, input to output, as kalvero-cli does: the
// time includes reading, the threads and writing. The password has 12 characters.
#include "WholeFileBench.h"

#include "BlockFileCodec.h"
#include "SilentObserver.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace kalvero {
namespace {

// The bench's files, removed when the program ends.
struct BenchFiles {
    std::string input;
    std::string output;
    ~BenchFiles() {
        std::remove(input.c_str());
        std::remove(output.c_str());
    }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

void Generate(const std::string& path, std::size_t mebibytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (std::size_t m = 0; m < mebibytes && out; ++m) {
        for (char& c : chunk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x >> 56);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write the bench input " + path);
    }
}

void CodeWholeFile(benchmark::State& state, Direction direction, unsigned threads,
                   std::size_t bytes) {
    const ByteString password = ToByteString("Kalvero-2000");
    SilentObserver observer;
    for (auto _ : state) {
        // A new output each time: emptying the last one would be timed with the run.
        state.PauseTiming();
        std::remove(Files().output.c_str());
        state.ResumeTiming();
        BlockFileCodec codec;
        codec.OpenInput(Files().input);
        // Written where it is, as to standard output: the flush of a new file would time the disk.
        codec.AdoptOutput(
            ::open(Files().output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
            Files().output);
        if (codec.RunBlocks(direction, password, observer, threads) != RunOutcome::Complete) {
            state.SkipWithError("the output was cut short");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["threads"] = ThreadCount(threads);
}

} // namespace

void RegisterWholeFileBenchmarks(const WholeFileSettings& settings) {
    const std::string folder = settings.folder.empty() ? "/tmp" : settings.folder;
    // The process number keeps benches that run at the same time apart.
    const std::string stem = folder + "/kalvero-bench-" + std::to_string(::getpid());
    Files().input = stem + "-input";
    Files().output = stem + "-output";
    Generate(Files().input, settings.mebibytes);
    const std::size_t bytes = settings.mebibytes << 20;
    const std::string size = std::to_string(settings.mebibytes) + "MiB";
    for (const Direction direction : {Direction::Encode, Direction::Decode}) {
        for (const unsigned threads : {1u, DefaultThreads}) {
            const std::string name = std::string("WholeFile") +
                                     (direction == Direction::Encode ? "Encode/" : "Decode/") +
                                     size + (threads == 1 ? "/threads:1" : "/threads:all");
            benchmark::RegisterBenchmark(name.c_str(), CodeWholeFile, direction, threads, bytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }
    }
}

} // namespace kalvero
