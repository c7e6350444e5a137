// One full block coded per iteration: the reference functions against BlockCoder, for block
// keys of several lengths. Each iteration moves to the next block number of the same digit
// count, as a run would, so the block key keeps its length.
#include "BlockCoder.h"
#include "Cipher.h"
#include "PasswordTables.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kalvero {
namespace {

constexpr std::size_t FullBlock = 10111;

ByteString RandomBytes(std::size_t length, std::uint32_t seed) {
    std::mt19937 generator(seed);
    ByteString bytes(length);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

// Block numbers of a fixed digit count, cycling, and a password that makes the block key
// exactly keyLength bytes long.
class BlockKeys {
  public:
    explicit BlockKeys(std::int64_t keyLength)
        : digits_(keyLength > 2 ? 2 : 1),
          password_(RandomBytes(static_cast<std::size_t>(keyLength) - digits_, 7)),
          first_(digits_ == 1 ? 1 : 10), last_(digits_ == 1 ? 9 : 99), number_(first_) {}

    const ByteString& Password() const { return password_; }
    std::uint64_t Number() const { return number_; }
    ByteString Key() const { return BlockKey(password_, number_); }
    void Next() { number_ = number_ == last_ ? first_ : number_ + 1; }

  private:
    std::size_t digits_;
    ByteString password_;
    std::uint64_t first_;
    std::uint64_t last_;
    std::uint64_t number_;
};

void SetThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullBlock));
}

void ReferenceEncode(benchmark::State& state) {
    BlockKeys keys(state.range(0));
    const ByteString plain = RandomBytes(FullBlock, 1);
    for (auto _ : state) {
        const ByteString key = keys.Key();
        ByteString coded = kalvero::ReferenceEncode(plain, key);
        benchmark::DoNotOptimize(coded.data());
        keys.Next();
    }
    SetThroughput(state);
}

void ReferenceDecode(benchmark::State& state) {
    BlockKeys keys(state.range(0));
    const ByteString coded = RandomBytes(FullBlock, 2);
    for (auto _ : state) {
        const ByteString key = keys.Key();
        ByteString plain = kalvero::ReferenceDecode(coded, key);
        benchmark::DoNotOptimize(plain.data());
        keys.Next();
    }
    SetThroughput(state);
}

void FastEncode(benchmark::State& state) {
    BlockKeys keys(state.range(0));
    BlockCoder coder(keys.Password());
    const ByteString plain = RandomBytes(FullBlock, 1);
    ByteString coded(FullBlock);
    for (auto _ : state) {
        coder.Encode(keys.Number(), plain, coded);
        benchmark::DoNotOptimize(coded.data());
        keys.Next();
    }
    SetThroughput(state);
}

void FastDecode(benchmark::State& state) {
    BlockKeys keys(state.range(0));
    BlockCoder coder(keys.Password());
    const ByteString coded = RandomBytes(FullBlock, 2);
    ByteString plain(FullBlock);
    for (auto _ : state) {
        coder.Decode(keys.Number(), coded, plain);
        benchmark::DoNotOptimize(plain.data());
        keys.Next();
    }
    SetThroughput(state);
}

// Runs of 100 consecutive full blocks from block 1000 on, as a run's worker codes them: the
// argument is the password's length (1: the default password); "block" is the time per block.
void FastEncodeRun(benchmark::State& state) {
    constexpr std::size_t RunBlocks = 100;
    const ByteString password = RandomBytes(static_cast<std::size_t>(state.range(0)), 3);
    const std::size_t lengths[] = {FullBlock};
    BlockCoder coder(std::make_shared<const PasswordTables>(password, lengths));
    std::vector<ByteString> texts(RunBlocks, RandomBytes(FullBlock, 4));
    std::vector<ByteString> outs(RunBlocks, ByteString(FullBlock));
    std::vector<BlockCoder::Block> blocks;
    for (std::size_t b = 0; b < RunBlocks; ++b) {
        blocks.push_back({texts[b], outs[b]});
    }
    std::uint64_t first = 1000;
    for (auto _ : state) {
        coder.EncodeRun(first, blocks);
        benchmark::DoNotOptimize(outs.back().data());
        first = first + RunBlocks > 9999 ? 1000 : first + RunBlocks;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * RunBlocks * FullBlock));
    state.counters["block"] = benchmark::Counter(
        RunBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(FastEncodeRun)
    ->ArgName("password")
    ->Arg(1)
    ->Arg(12)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
// The same on several threads at once, each with a coder of its own as a run's workers: the CPU
// column, per run of 100 blocks on one thread, is what sharing the caches and the memory costs.
BENCHMARK(FastEncodeRun)
    ->ArgName("password")
    ->Arg(12)
    ->Threads(2)
    ->Threads(5)
    ->Threads(10)
    ->Unit(benchmark::kMillisecond);

// The argument is the block key's length in bytes.
void KeyLengths(benchmark::internal::Benchmark* b) {
    b->ArgName("key")->Arg(2)->Arg(8)->Arg(16)->Arg(64);
}

BENCHMARK(ReferenceEncode)->Apply(KeyLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(FastEncode)->Apply(KeyLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReferenceDecode)->Apply(KeyLengths)->Unit(benchmark::kMicrosecond);
BENCHMARK(FastDecode)->Apply(KeyLengths)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kalvero
