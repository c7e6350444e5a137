// Every piece of memory a run gives back is free of its password and of its plain text: this
// executable looks into each block released through operator delete while a run goes on.
#include "BlockCoding.h"
#include "KalveroCli.h"
#include "TestFiles.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view passwordMark = "Merkwort-im-Speicher-7f3a";
constexpr std::string_view plainMark = "KLARTEXT-MARKE-42";

std::atomic<bool> watching{false};
std::atomic<int> releasedWithPassword{0};
std::atomic<int> releasedWithPlainText{0};

bool Holds(const void* block, std::size_t size, std::string_view mark) {
    return ::memmem(block, size, mark.data(), mark.size()) != nullptr;
}

void Release(void* block) noexcept {
    if (block != nullptr && watching.load(std::memory_order_relaxed)) {
        const std::size_t size = ::malloc_usable_size(block);
        if (Holds(block, size, passwordMark)) {
            releasedWithPassword.fetch_add(1);
        }
        if (Holds(block, size, plainMark)) {
            releasedWithPlainText.fetch_add(1);
        }
    }
    std::free(block);
}

// Zeroed, so that what a released block holds was written during its life, not left there by
// an earlier one.
void* Take(std::size_t size) noexcept {
    return std::calloc(1, size == 0 ? 1 : size);
}

void* TakeOrThrow(std::size_t size) {
    if (void* block = Take(size)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

// Every allocation of this process through the plain forms of new goes to calloc, so that the
// matching delete can look into the block before it is freed.
void* operator new(std::size_t size) {
    return TakeOrThrow(size);
}
void* operator new[](std::size_t size) {
    return TakeOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}

namespace kalvero {
namespace {

using testing::ScratchFolder;

struct WipeCase {
    const char* name;
    std::vector<std::string> options;
};

class WipedMemoryTest : public ::testing::TestWithParam<WipeCase> {};

int RunWatched(const std::vector<std::string>& arguments) {
    releasedWithPassword = 0;
    releasedWithPlainText = 0;
    watching = true;
    const int status = RunKalveroCli(arguments);
    watching = false;
    return status;
}

TEST_P(WipedMemoryTest, NoReleasedBlockHoldsThePasswordOrThePlainText) {
    const WipeCase& c = GetParam();
    ScratchFolder folder;
    testing::WriteBytes(folder.File("pw"), ToByteString(std::string(passwordMark) + "\n"));
    std::string plain;
    while (plain.size() < 3 * BlockSize + 1234) {
        plain += plainMark;
    }
    testing::WriteBytes(folder.File("plain"), ToByteString(plain));

    for (const char* direction : {"encode", "decode"}) {
        std::vector<std::string> arguments = {direction, "-q", "-f", "--password-file",
                                              folder.File("pw")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const bool encoding = std::string_view(direction) == "encode";
        arguments.push_back(folder.File(encoding ? "plain" : "coded"));
        arguments.push_back(folder.File(encoding ? "coded" : "decoded"));
        ASSERT_EQ(RunWatched(arguments), 0) << c.name << " " << direction;
        EXPECT_EQ(releasedWithPassword.load(), 0) << c.name << " " << direction;
        EXPECT_EQ(releasedWithPlainText.load(), 0) << c.name << " " << direction;
    }
    EXPECT_EQ(testing::ReadBytes(folder.File("decoded")), ToByteString(plain)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Runs, WipedMemoryTest,
                         ::testing::Values(WipeCase{"one thread", {"--threads", "1"}},
                                           WipeCase{"four threads", {"--threads", "4"}}),
                         [](const auto& info) {
                             return info.index == 0 ? "OneThread" : "FourThreads";
                         });

// The check itself: a block released with the marks in it is seen.
TEST(WipedMemory, TheWatchSeesAReleasedCopy) {
    auto* copy = new std::string(std::string(passwordMark) + std::string(plainMark));
    releasedWithPassword = 0;
    releasedWithPlainText = 0;
    watching = true;
    delete copy;
    watching = false;
    EXPECT_EQ(releasedWithPassword.load(), 1);
    EXPECT_EQ(releasedWithPlainText.load(), 1);
}

} // namespace
} // namespace kalvero
