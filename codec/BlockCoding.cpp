#include "BlockCoding.h"

#include "Keystream.h"
#include "KeystreamMixing.h"
#include "SwirlDecode.h"
#include "SwirlEncode.h"

#include <string>
#include <utility>

namespace kalvero {

ByteString BlockKey(const ByteString& password, std::int64_t blockNumber) {
    ByteString key = password;
    const std::string digits = std::to_string(blockNumber);
    key.insert(key.end(), digits.begin(), digits.end());
    return key;
}

CodedBlock CodeBlock(Direction direction, const ByteString& blockKey, ByteString text,
                     CodecObserver& observer) {
    const ColourSink sink = [&observer](const Colour& colour) { observer.ShowForeColor(colour); };
    const auto length = static_cast<std::int64_t>(text.size());
    CodedBlock block;
    if (direction == Direction::Encode) {
        block.sourceText = std::move(text);
        observer.ShowForeColor(Black);
        const ByteString swirled = SwirlEncode(block.sourceText, blockKey);
        const ByteString keystream = MakeKeystream(blockKey, length, sink);
        block.codedText = AddKeystream(keystream, swirled);
    } else {
        block.codedText = std::move(text);
        const ByteString keystream = MakeKeystream(blockKey, length, sink);
        ByteString unmixed = SubtractKeystream(keystream, block.codedText);
        observer.ShowForeColor(Black);
        block.sourceText = SwirlDecode(std::move(unmixed), blockKey);
    }
    return block;
}

} // namespace kalvero
