// Arbitrary password, block numbers and texts: the fast block coder, its stream growth and its
// colour list must give exactly what the reference functions give.
#include "BlockCoder.h"
#include "Cipher.h"
#include "KeystreamColours.h"
#include "StreamGrowth.h"

#include <algorithm>
#include <cstdlib>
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

ByteString KeyOf(const ByteString& password, std::uint64_t blockNumber) {
    ByteString key = password;
    const std::string digits = std::to_string(blockNumber);
    key.insert(key.end(), digits.begin(), digits.end());
    return key;
}

void Expect(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const ByteString password = input.Bytes(input.Byte() % 24 + 1);
    if (password.empty()) {
        return 0;
    }
    // Up to three blocks through one coder, which keeps tables per length between them.
    kalvero::BlockCoder coder(password);
    const int blocks = input.Byte() % 3 + 1;
    for (int b = 0; b < blocks; ++b) {
        // Block numbers from 1 up to beyond 2^32, so that keys of every digit count occur.
        static constexpr std::uint64_t scales[] = {1, 9, 99, 9999, 999999, 4294967295u};
        const std::uint64_t blockNumber = scales[input.Byte() % 6] + input.Word();
        const std::size_t length = input.Word() % longestBlock + 1;
        const ByteString text = input.Text(length);
        const ByteString key = KeyOf(password, blockNumber);
        const auto signedLength = static_cast<std::int64_t>(length);

        std::vector<kalvero::Colour> colours;
        const ByteString keystream = kalvero::MakeKeystream(
            key, signedLength, [&colours](const kalvero::Colour& c) { colours.push_back(c); });
        Expect(colours ==
               kalvero::KeystreamColours(static_cast<std::int64_t>(key.size()), signedLength));

        const ByteString grown = kalvero::GrowStream(key, signedLength, {});
        ByteString buffer;
        const auto fast = kalvero::GrowStreamInto(key, length, buffer);
        Expect(std::equal(grown.begin(), grown.end(), fast.begin(), fast.end()));

        ByteString out(length);
        coder.Encode(blockNumber, text, out);
        Expect(out == kalvero::AddKeystream(keystream, kalvero::SwirlEncode(text, key)));
        coder.Decode(blockNumber, text, out);
        Expect(out == kalvero::SwirlDecode(kalvero::SubtractKeystream(keystream, text), key));
        // In place, as the codec may call it.
        ByteString inPlace = text;
        coder.Encode(blockNumber, inPlace, inPlace);
        coder.Decode(blockNumber, inPlace, inPlace);
        Expect(inPlace == text);
    }
    return 0;
}
