// Arbitrary file contents and passwords through the block file codec on real files, the way the
// front ends run it: decoding the coded file gives the plain file back, in every output mode, in
// place, on one thread or several, from a file or a pipe fed in pieces, with the reports a front
// end relies on.
#include "BlockFileCodec.h"
#include "Cipher.h"
#include "DefaultPassword.h"
#include "PasswordEncoding.h"
#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kalvero::ByteString;

void Expect(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Checks the reports of one run as they come.
class CheckingObserver final : public kalvero::CodecObserver {
  public:
    void ShowProgress(int percent) override {
        Expect(percent >= last_ && percent <= 100);
        last_ = percent;
        ++reads_;
    }
    void ShowForeColor(const kalvero::Colour&) override {}
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override {
        Expect(sourceText.size() == codedText.size() && !sourceText.empty());
        Expect(sourceText.size() <= static_cast<std::size_t>(kalvero::BlockSize));
        bytes_ += sourceText.size();
    }
    void ProcessEvents() override { ++events_; }

    // Every byte shown, one read more than there are blocks, and 100 at the end.
    void ExpectWholeRun(std::size_t length) const {
        const std::size_t blocks = (length + kalvero::BlockSize - 1) / kalvero::BlockSize;
        Expect(bytes_ == length && reads_ == blocks + 1 && events_ == blocks + 1 && last_ == 100);
    }

  private:
    int last_ = 0;
    std::size_t reads_ = 0;
    std::size_t events_ = 0;
    std::size_t bytes_ = 0;
};

struct Setup {
    bool direct; // written where it is (an output other than the input), else replaced
    unsigned threads;
    // When not empty, the input comes through a pipe, written in pieces of these sizes in turn,
    // as standard input from a slow producer.
    std::vector<std::size_t> pieces;
};

// Feeds a file's bytes into a pipe from a thread of its own; the codec owns the reading end.
class PipeFeeder {
  public:
    PipeFeeder(const std::string& path, const std::vector<std::size_t>& pieces) {
        int ends[2] = {-1, -1};
        Expect(::pipe(ends) == 0);
        readEnd_ = ends[0];
        writer_ = std::thread([bytes = kalvero::testing::ReadBytes(path), pieces, end = ends[1]] {
            std::size_t done = 0;
            for (std::size_t i = 0; done < bytes.size(); ++i) {
                const std::size_t piece = std::min(pieces[i % pieces.size()], bytes.size() - done);
                Expect(::write(end, bytes.data() + done, piece) == static_cast<ssize_t>(piece));
                done += piece;
            }
            ::close(end);
        });
    }
    ~PipeFeeder() { writer_.join(); }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    int ReadEnd() const { return readEnd_; }

  private:
    int readEnd_;
    std::thread writer_;
};

void Run(kalvero::Direction direction, const ByteString& password, const std::string& in,
         const std::string& out, const Setup& setup, std::size_t length) {
    kalvero::BlockFileCodec codec;
    std::optional<PipeFeeder> feeder;
    if (setup.pieces.empty()) {
        codec.OpenInput(in);
        // An empty file tells no size and is read like a stream.
        Expect(codec.FileSize() == (length == 0 ? -1 : static_cast<std::int64_t>(length)));
    } else {
        feeder.emplace(in, setup.pieces);
        codec.AdoptInput(feeder->ReadEnd(), "pipe");
        Expect(codec.FileSize() == -1);
    }
    std::optional<kalvero::TemporaryName> hiddenName;
    // The input itself as the output is always coded through a replacement.
    if (setup.direct && out != in) {
        codec.AdoptOutput(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), out);
    } else {
        kalvero::OutputRules rules;
        rules.hiddenName = [&](const std::optional<kalvero::TemporaryName>& name) {
            hiddenName = name;
        };
        codec.CreateOutput(out, rules);
    }
    CheckingObserver observer;
    Expect(codec.RunBlocks(direction, password, observer, setup.threads) ==
           kalvero::RunOutcome::Complete);
    Expect(!hiddenName);
    observer.ExpectWholeRun(length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folder the runs write into, made once and removed when the fuzzer ends.
    static const kalvero::testing::ScratchFolder scratch;
    if (size < 4) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const std::size_t passwordLength = std::min<std::size_t>(data[1] % 40, size - 4);
    // Up to three blocks and a bit, from the rest of the input repeated.
    const std::size_t length =
        (static_cast<std::size_t>(data[2]) << 8 | data[3]) % (3 * kalvero::BlockSize + 2);
    const std::uint8_t* rest = data + 4 + passwordLength;
    const std::size_t restSize = size - 4 - passwordLength;

    ByteString password(data + 4, data + 4 + passwordLength);
    if ((flags & 4) != 0) {
        // As typed in UTF-8; text that Windows-1252 cannot hold must be refused, never crash.
        try {
            password = kalvero::PasswordBytes(std::string(password.begin(), password.end()));
        } catch (const kalvero::PasswordError&) {
        }
    }
    ByteString plain(length);
    for (std::size_t i = 0; i < length; ++i) {
        plain[i] = restSize > 0 ? rest[i % restSize] : static_cast<std::uint8_t>(i);
    }

    // One thread codes and writes in turns; three hand blocks on between workers.
    Setup setup{(flags & 1) == 0, (flags & 8) != 0 ? 3u : 1u, {}};
    if ((flags & 16) != 0) {
        // Piece sizes from the password bytes: from one byte to beyond a block.
        for (std::size_t i = 0; i < std::max<std::size_t>(passwordLength, 1); ++i) {
            const std::size_t seed = i < passwordLength ? data[4 + i] : 0;
            setup.pieces.push_back(seed * seed * 37 % (kalvero::BlockSize + 500) + 1);
        }
    }
    // The decoding and in-place runs read the files themselves.
    Setup fromFile = setup;
    fromFile.pieces.clear();
    const std::string plainPath = scratch.File("plain");
    const std::string codedPath = scratch.File("coded");
    const std::string backPath = scratch.File("back");
    kalvero::testing::WriteBytes(plainPath, plain);
    Run(kalvero::Direction::Encode, password, plainPath, codedPath, setup, length);
    const ByteString coded = kalvero::testing::ReadBytes(codedPath);
    Expect(coded.size() == length);

    // The first block is the reference cipher's under password + "1".
    if (length > 0) {
        const ByteString key =
            kalvero::BlockKey(password.empty() ? kalvero::DefaultPassword() : password, 1);
        const std::size_t first = std::min<std::size_t>(length, kalvero::BlockSize);
        const ByteString block(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(first));
        const ByteString expected = kalvero::ReferenceEncode(block, key);
        Expect(std::equal(expected.begin(), expected.end(), coded.begin()));
    }

    Run(kalvero::Direction::Decode, password, codedPath, backPath, fromFile, length);
    Expect(kalvero::testing::ReadBytes(backPath) == plain);

    if ((flags & 2) != 0) {
        // Output and input the same file: coded through a replacement, never lost.
        Run(kalvero::Direction::Encode, password, plainPath, plainPath, fromFile, length);
        Expect(kalvero::testing::ReadBytes(plainPath) == coded);
        Run(kalvero::Direction::Decode, password, plainPath, plainPath, fromFile, length);
        Expect(kalvero::testing::ReadBytes(plainPath) == plain);
    }
    return 0;
}
