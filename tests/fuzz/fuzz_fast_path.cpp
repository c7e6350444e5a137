// Arbitrary password, block numbers and texts: the fast block coder on runs of consecutive
// blocks (and their change to a second password), the lane growth of every kernel build the
// processor runs, and the colour list must give exactly what the reference functions give.
#include "BlockCoder.h"
#include "Cipher.h"
#include "KeystreamColours.h"
#include "LaneKernels.h"
#include "PasswordTables.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using kalvero::ByteString;

// The codec's block length: the longest text the coder is given.
constexpr std::size_t longestBlock = 10111;

// Takes bytes from the front of the fuzzer's input; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::size_t Word() { return static_cast<std::size_t>(Byte()) << 8 | Byte(); }
    ByteString Bytes(std::size_t count) {
        count = std::min(count, size_ - position_);
        ByteString bytes(data_ + position_, data_ + position_ + count);
        position_ += count;
        return bytes;
    }
    // `length` bytes: the rest of the input repeated, so that a short input fills a whole block.
    ByteString Text(std::size_t length) const {
        ByteString text(length);
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = position_ < size_ ? data_[position_ + i % (size_ - position_)]
                                        : static_cast<std::uint8_t>(i * 7);
        }
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

void Expect(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Lane l grows the stream of block firstNumber + l; the first and the last lane against the
// reference.
void ExpectLaneGrowth(const kalvero::LaneKernels& kernels, const ByteString& password,
                      std::uint64_t firstNumber, std::size_t length) {
    const std::size_t width = kernels.width;
    const std::size_t digitCount = std::to_string(firstNumber).size();
    if (std::to_string(firstNumber + width - 1).size() != digitCount) {
        return; // the lanes of one growth share the key length
    }
    std::string digits;
    for (std::size_t lane = 0; lane < width; ++lane) {
        digits += std::to_string(firstNumber + lane);
    }
    const std::size_t keyLength = password.size() + digitCount;
    const std::size_t finalLength = 4 * length + keyLength + 51;
    ByteString rows(finalLength * width);
    kernels.grow(kalvero::LaneGrowth{
        rows.data(), password.data(), password.size(), digits.data(), digitCount,
        static_cast<std::size_t>(kalvero::StartLength(static_cast<std::int64_t>(keyLength))),
        finalLength});
    for (const std::size_t lane : {std::size_t{0}, width - 1}) {
        const ByteString grown = kalvero::GrowStream(
            kalvero::BlockKey(password, firstNumber + lane), static_cast<std::int64_t>(length), {});
        for (std::size_t n = 0; n < finalLength; ++n) {
            Expect(rows[n * width + lane] == grown[n]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const ByteString password = input.Bytes(input.Byte() % 24 + 1);
    if (password.empty()) {
        return 0;
    }
    // Block numbers from 1 up to beyond 2^32, so that keys of every digit count occur.
    static constexpr std::uint64_t scales[] = {1, 9, 99, 9999, 999999, 4294967295u};
    const std::uint64_t firstNumber = scales[input.Byte() % 6] + input.Word();
    // Up to 40 blocks, more than the lanes of one growth; the reference bounds their bytes.
    const std::size_t count = input.Byte() % 40 + 1;
    const std::size_t length = std::min(input.Word() % (60000 / count) + 1, longestBlock);
    const std::size_t lastLength = input.Byte() % 2 == 0 ? length : input.Word() % length + 1;

    for (const kalvero::LaneKernels* kernels :
         {&kalvero::PortableLaneKernels(), &kalvero::ChosenLaneKernels()}) {
        ExpectLaneGrowth(*kernels, password, firstNumber, std::min<std::size_t>(length, 300));
    }

    std::vector<ByteString> texts;
    std::vector<ByteString> outs;
    for (std::size_t b = 0; b < count; ++b) {
        texts.push_back(input.Text(b + 1 == count ? lastLength : length));
        outs.emplace_back(texts.back().size());
    }
    std::vector<kalvero::BlockCoder::Block> blocks;
    for (std::size_t b = 0; b < count; ++b) {
        blocks.push_back({texts[b], outs[b]});
    }
    const std::size_t lengths[] = {length};
    kalvero::BlockCoder coder(std::make_shared<const kalvero::PasswordTables>(password, lengths));
    coder.EncodeRun(firstNumber, blocks);
    std::vector<ByteString> keystreams;
    for (std::size_t b = 0; b < count; ++b) {
        const ByteString key = kalvero::BlockKey(password, firstNumber + b);
        const auto signedLength = static_cast<std::int64_t>(texts[b].size());
        std::vector<kalvero::Colour> colours;
        keystreams.push_back(kalvero::MakeKeystream(
            key, signedLength, [&colours](const kalvero::Colour& c) { colours.push_back(c); }));
        Expect(colours ==
               kalvero::KeystreamColours(static_cast<std::int64_t>(key.size()), signedLength));
        Expect(outs[b] ==
               kalvero::AddKeystream(keystreams[b], kalvero::SwirlEncode(texts[b], key)));
    }
    coder.DecodeRun(firstNumber, blocks);
    for (std::size_t b = 0; b < count; ++b) {
        const ByteString key = kalvero::BlockKey(password, firstNumber + b);
        Expect(outs[b] ==
               kalvero::SwirlDecode(kalvero::SubtractKeystream(keystreams[b], texts[b]), key));
    }
    // A change of password on the coded blocks, in place, by one coder holding both passwords.
    const ByteString newPassword = input.Bytes(input.Byte() % 24 + 1);
    if (!newPassword.empty()) {
        std::vector<ByteString> recoded;
        for (std::size_t b = 0; b < count; ++b) {
            const ByteString key = kalvero::BlockKey(password, firstNumber + b);
            recoded.push_back(
                kalvero::AddKeystream(keystreams[b], kalvero::SwirlEncode(texts[b], key)));
        }
        std::vector<kalvero::BlockCoder::Block> inPlace;
        for (ByteString& block : recoded) {
            inPlace.push_back({block, block});
        }
        kalvero::BlockCoder recoder(
            std::make_shared<const kalvero::PasswordTables>(password, lengths),
            std::make_shared<const kalvero::PasswordTables>(newPassword, lengths));
        recoder.RecodeRun(firstNumber, inPlace);
        for (std::size_t b = 0; b < count; ++b) {
            Expect(recoded[b] == kalvero::ReferenceEncode(
                                     texts[b], kalvero::BlockKey(newPassword, firstNumber + b)));
        }
    }
    // Block by block and in place, as a caller may code them.
    ByteString inPlace = texts.front();
    coder.Encode(firstNumber, inPlace, inPlace);
    coder.Decode(firstNumber, inPlace, inPlace);
    Expect(inPlace == texts.front());
    return 0;
}
