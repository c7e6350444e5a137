#include "BlockCoder.h"

#include "ComposedPasswordSwirl.h"
#include "DecimalDigits.h"
#include "Keystream.h"
#include "LaneKernels.h"
#include "PasswordTables.h"
#include "SwirlPass.h"
#include "SwirlTableStack.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace kalvero {
namespace {

constexpr std::size_t MaxTableLengths = 2;
constexpr std::size_t MaxLanes = 32; // of any kernel build

// Scratch buffers only grow: a short last block after full ones neither frees nor refills them.
// What they held is spent when they grow, so the old memory goes before the new is taken.
std::uint8_t* AtLeast(SecretBytes& buffer, std::size_t size) {
    if (buffer.size() < size) {
        SecretBytes().swap(buffer);
        buffer.resize(size);
    }
    return buffer.data();
}

// The same, from a cache line's start: rows of lanes read at random then take one line, not two.
std::uint8_t* LineAlignedAtLeast(SecretBytes& buffer, std::size_t size) {
    constexpr std::size_t Line = 64;
    std::uint8_t* const data = AtLeast(buffer, size + Line - 1);
    return data + (Line - reinterpret_cast<std::uintptr_t>(data) % Line) % Line;
}

// The kernel for the tables' position width.
void Gather(const LaneKernels& kernels, const LaneGather<std::uint16_t>& job) {
    kernels.gather16(job);
}
void Gather(const LaneKernels& kernels, const LaneGather<std::uint32_t>& job) {
    kernels.gather32(job);
}
void Scatter(const LaneKernels& kernels, const LaneScatter<std::uint16_t>& job) {
    kernels.scatter16(job);
}
void Scatter(const LaneKernels& kernels, const LaneScatter<std::uint32_t>& job) {
    kernels.scatter32(job);
}

} // namespace

class BlockCoder::Lanes {
  public:
    // With `newTables`, RecodeRun changes the password from that of `tables` to theirs.
    Lanes(std::shared_ptr<const PasswordTables> tables,
          std::shared_ptr<const PasswordTables> newTables);

    // The coder's own set-up, which ChangePassword may replace.
    void Own(std::shared_ptr<PasswordTables> tables) { own_ = std::move(tables); }
    void ChangePassword(std::span<const std::uint8_t> password);

    enum class Mode { Encode, Decode, Recode };
    void CodeRun(Mode mode, std::uint64_t firstNumber, std::span<const Block> blocks);

  private:
    using TableStack = std::variant<SwirlTableStack<std::uint16_t>, SwirlTableStack<std::uint32_t>>;
    struct LengthTables {
        std::unique_ptr<const ComposedPasswordSwirl> own; // when the run's set-up lacks the length
        TableStack text;
        TableStack stream; // the keystream's working stream, 4 * length + 21 bytes
    };
    // A password's set-up and the tables of the lengths met under it, the most recently used
    // last.
    struct PasswordLanes {
        std::shared_ptr<const PasswordTables> password;
        std::vector<LengthTables> tables;
    };

    // A stack of digit tables on the password's table, whichever its position width.
    TableStack MakeTableStack(const PositionTable& passwordTable);
    LengthTables& TablesFor(PasswordLanes& lanes, std::size_t length);
    // Takes the most scratch that lanes of `length` bytes ask for, whatever their block numbers
    // and password, so that the buffers do not grow from one set of lanes to the next.
    void ReserveScratch(std::size_t length);

    // Overwrites what the scratch holds, its storage kept.
    void WipeScratch() noexcept;

    // Blocks of one length and one digit count, at most one per lane.
    void CodeLanes(Mode mode, std::uint64_t firstNumber, std::span<const Block> blocks);
    // keystreams_ := the keystreams under `password` of the first `count` lanes, lane l's at
    // l * length.
    template <typename Index>
    void MakeKeystreams(std::span<const std::uint8_t> password, SwirlTableStack<Index>& stream,
                        std::size_t count, std::size_t length);
    // The texts of `count` lanes, interleaved in `rows` (one row of lanes per position), through
    // the password's and digits' passes but the last digit's: take(lane, matrix) is given each
    // lane's text before that pass.
    template <typename Index, typename Take>
    void SwirlLanes(SwirlTableStack<Index>& text, const std::uint8_t* rows, std::size_t count,
                    std::size_t length, Take take);
    // The reverse of the text mix and the swirl: the blocks' texts with keystreams_ subtracted,
    // unswirled; gives them interleaved, one row of lanes per position, in rows_.
    template <typename Index>
    std::uint8_t* UnswirlLanes(SwirlTableStack<Index>& text, std::span<const Block> blocks);
    // The tables of the digit prefixes of the first `count` lanes, one per run of lanes that
    // share it, each in its own slot of the stack; groups[l]: lane l's table.
    template <typename Index>
    std::size_t PrefixTables(SwirlTableStack<Index>& stack, std::size_t count, const Index** tables,
                             std::uint8_t* groups);
    // The last digit's pass of every lane over `length` bytes into lastPasses_, and the column
    // store they need; gives the padding they need.
    std::size_t LastPasses(std::size_t count, std::size_t length);
    // The lane's matrix after its last pass: the matrix itself when the pass moves nothing,
    // else passed_.
    const std::uint8_t* AfterLastPass(std::size_t lane, std::uint8_t* matrix);
    // The lane's matrix after its last pass plus its keystream, into `sum`.
    void AddAfterLastPass(std::size_t lane, std::uint8_t* matrix, std::size_t length,
                          std::uint8_t* sum);

    const LaneKernels& kernels_;
    // Before the stacks that use it.
    std::tuple<SwirlTableScratch<std::uint16_t>, SwirlTableScratch<std::uint32_t>> scratch_;
    PasswordLanes old_; // the run's password
    PasswordLanes new_; // the password a change of password codes to; none otherwise
    std::shared_ptr<PasswordTables> own_; // old_'s set-up when the coder has one of its own
    std::size_t digitCount_ = 0;
    std::vector<char> laneDigits_;            // the digits of lane l at l * digitCount_
    SecretBytes rows_;                        // the grown streams, then the texts as rows of lanes
    SecretBytes gathered_;                    // each lane's swirled stream, then its swirled text
    std::vector<SwirlPassLayout> lastPasses_; // of each lane's stream, then of its text
    SecretBytes columnStore_;
    SecretBytes passed_;
    SecretBytes keystreams_;
};

BlockCoder::Lanes::TableStack
BlockCoder::Lanes::MakeTableStack(const PositionTable& passwordTable) {
    return std::visit(
        [this](const auto& table) -> TableStack {
            using Index = typename std::decay_t<decltype(table)>::value_type;
            return SwirlTableStack<Index>(table, std::get<SwirlTableScratch<Index>>(scratch_));
        },
        passwordTable);
}

BlockCoder::Lanes::Lanes(std::shared_ptr<const PasswordTables> tables,
                         std::shared_ptr<const PasswordTables> newTables)
    : kernels_(ChosenLaneKernels()), old_{std::move(tables), {}}, new_{std::move(newTables), {}} {
    if (!old_.password) {
        throw std::invalid_argument("BlockCoder needs the password tables of its run");
    }
}

BlockCoder::Lanes::LengthTables& BlockCoder::Lanes::TablesFor(PasswordLanes& lanes,
                                                              std::size_t length) {
    std::vector<LengthTables>& tables = lanes.tables;
    const auto found = std::find_if(tables.begin(), tables.end(), [length](const auto& t) {
        return std::visit([](const auto& stack) { return stack.Length(); }, t.text) == length;
    });
    if (found != tables.end()) {
        std::rotate(found, found + 1, tables.end());
    } else {
        if (tables.size() == MaxTableLengths) {
            tables.erase(tables.begin());
        }
        const ComposedPasswordSwirl* shared = lanes.password->Find(length);
        std::unique_ptr<const ComposedPasswordSwirl> own;
        if (shared == nullptr) {
            own = std::make_unique<const ComposedPasswordSwirl>(
                ComposePasswordSwirl(lanes.password->Password(), length, 1));
            shared = own.get();
        }
        tables.push_back(LengthTables{std::move(own), MakeTableStack(shared->text),
                                      MakeTableStack(shared->stream)});
        ReserveScratch(length);
    }
    return tables.back();
}

void BlockCoder::Lanes::ReserveScratch(std::size_t length) {
    const std::size_t width = kernels_.width;
    std::size_t passwordLength = old_.password->Password().size();
    if (new_.password) {
        passwordLength = std::max(passwordLength, new_.password->Password().size());
    }
    constexpr std::size_t mostDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;
    const std::size_t streamLength = 4 * length + 21;
    const std::size_t finalLength = streamLength + passwordLength + mostDigits + 30;
    LineAlignedAtLeast(rows_, std::max(finalLength, 2 * length) * width);
    // The last pass of a lane is that of its block number's last digit.
    std::size_t streamPadding = 0;
    std::size_t textPadding = 0;
    std::size_t columnStore = 0;
    std::size_t piece = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        for (const bool stream : {true, false}) {
            const SwirlPassLayout last = MakeSwirlPassLayout(stream ? streamLength : length,
                                                             static_cast<std::uint8_t>(digit) + 1);
            if (!IsIdentity(last)) {
                std::size_t& padding = stream ? streamPadding : textPadding;
                padding = std::max(padding, LastPassPadding(last.Rows(), last.Columns()));
                columnStore =
                    std::max(columnStore, LastPassColumnStore(last.Rows(), last.Columns()));
                piece = std::max(piece, LastPassPieceBuffer(last.Rows()));
            }
        }
    }
    AtLeast(gathered_, std::max(RoundUp(streamLength + streamPadding, width),
                                RoundUp(length + textPadding, width)) *
                           width);
    AtLeast(passed_, std::max(piece, length + textPadding));
    AtLeast(columnStore_, columnStore);
    AtLeast(keystreams_, length * width);
}

void BlockCoder::Lanes::ChangePassword(std::span<const std::uint8_t> password) {
    if (!own_ || own_ != old_.password) {
        throw std::logic_error("only a coder with a set-up of its own changes its password");
    }
    old_.tables.clear(); // their tables wipe themselves as they go
    WipeScratch();
    own_->Replace(password);
}

void BlockCoder::Lanes::WipeScratch() noexcept {
    std::apply(
        [](auto&... scratch) {
            const auto wipe = [](auto& one) {
                for (auto& slot : one.slots) {
                    Wipe(slot);
                }
                Wipe(one.columns);
            };
            (wipe(scratch), ...);
        },
        scratch_);
    for (SecretBytes* buffer : {&rows_, &gathered_, &columnStore_, &passed_, &keystreams_}) {
        WipeBytes(buffer->data(), buffer->size());
    }
}

template <typename Index>
std::size_t BlockCoder::Lanes::PrefixTables(SwirlTableStack<Index>& stack, std::size_t count,
                                            const Index** tables, std::uint8_t* groups) {
    const std::size_t prefixLength = digitCount_ - 1;
    std::size_t tableCount = 0;
    for (std::size_t lane = 0; lane < kernels_.width; ++lane) {
        const char* const digits = laneDigits_.data() + lane * digitCount_;
        if (lane < count &&
            (lane == 0 || !std::equal(digits, digits + prefixLength, digits - digitCount_))) {
            tables[tableCount] =
                stack.TableInSlot(std::string_view(digits, prefixLength), tableCount);
            ++tableCount;
        }
        groups[lane] = static_cast<std::uint8_t>(tableCount - 1);
    }
    return tableCount;
}

std::size_t BlockCoder::Lanes::LastPasses(std::size_t count, std::size_t length) {
    std::size_t padding = 0;
    std::size_t columnStore = 0;
    std::size_t piece = 0;
    lastPasses_.resize(count);
    for (std::size_t lane = 0; lane < count; ++lane) {
        const char lastDigit = laneDigits_[lane * digitCount_ + digitCount_ - 1];
        const SwirlPassLayout& last = lastPasses_[lane] =
            MakeSwirlPassLayout(length, static_cast<std::uint8_t>(lastDigit) + 1);
        if (!IsIdentity(last)) {
            padding = std::max(padding, LastPassPadding(last.Rows(), last.Columns()));
            columnStore = std::max(columnStore, LastPassColumnStore(last.Rows(), last.Columns()));
            piece = std::max(piece, LastPassPieceBuffer(last.Rows()));
        }
    }
    AtLeast(columnStore_, columnStore);
    AtLeast(passed_, piece);
    return padding;
}

const std::uint8_t* BlockCoder::Lanes::AfterLastPass(std::size_t lane, std::uint8_t* matrix) {
    const SwirlPassLayout& last = lastPasses_[lane];
    if (IsIdentity(last)) {
        return matrix;
    }
    kernels_.applyLastPass(LastPass{last, matrix, columnStore_.data(), passed_.data()});
    return passed_.data();
}

void BlockCoder::Lanes::AddAfterLastPass(std::size_t lane, std::uint8_t* matrix, std::size_t length,
                                         std::uint8_t* sum) {
    const SwirlPassLayout& last = lastPasses_[lane];
    const std::uint8_t* const keystream = keystreams_.data() + lane * length;
    if (IsIdentity(last)) {
        kernels_.add(matrix, keystream, length, sum);
        return;
    }
    kernels_.addLastPass(LastPass{last, matrix, columnStore_.data(), passed_.data()}, keystream,
                         sum);
}

template <typename Index>
void BlockCoder::Lanes::MakeKeystreams(std::span<const std::uint8_t> password,
                                       SwirlTableStack<Index>& stream, std::size_t count,
                                       std::size_t length) {
    const std::size_t width = kernels_.width;
    const std::size_t keyLength = password.size() + digitCount_;
    const auto startLength =
        static_cast<std::size_t>(StartLength(static_cast<std::int64_t>(keyLength)));
    const std::size_t finalLength = 4 * length + keyLength + 51;
    const std::size_t streamLength = 4 * length + 21;

    std::uint8_t* const rows = LineAlignedAtLeast(rows_, finalLength * width);
    kernels_.grow(LaneGrowth{rows, password.data(), password.size(), laneDigits_.data(),
                             digitCount_, startLength, finalLength});

    std::uint8_t groups[MaxLanes] = {};
    const Index* tables[MaxLanes] = {};
    const std::size_t tableCount = PrefixTables(stream, count, tables, groups);
    // Each lane's last pass reads a little past its stream.
    const std::size_t padding = LastPasses(count, streamLength);
    const std::size_t stride = (streamLength + padding + width - 1) / width * width;
    AtLeast(gathered_, stride * width);
    Gather(kernels_, LaneGather<Index>{rows + (keyLength + 30) * width, streamLength, tables,
                                       groups, tableCount, count, gathered_.data(), stride});

    AtLeast(keystreams_, length * count);
    for (std::size_t lane = 0; lane < count; ++lane) {
        std::uint8_t* const matrix = gathered_.data() + lane * stride;
        std::uint8_t* const keystream = keystreams_.data() + lane * length;
        const SwirlPassLayout& last = lastPasses_[lane];
        if (IsIdentity(last)) {
            kernels_.fold(matrix, length, keystream);
        } else {
            kernels_.foldLastPass(LastPass{last, matrix, columnStore_.data(), passed_.data()},
                                  length, keystream);
        }
    }
}

template <typename Index, typename Take>
void BlockCoder::Lanes::SwirlLanes(SwirlTableStack<Index>& text, const std::uint8_t* rows,
                                   std::size_t count, std::size_t length, Take take) {
    const std::size_t width = kernels_.width;
    std::uint8_t groups[MaxLanes] = {};
    const Index* tables[MaxLanes] = {};
    const std::size_t tableCount = PrefixTables(text, count, tables, groups);
    // The gather writes whole registers: each lane's matrix is a multiple of them apart.
    const std::size_t padding = LastPasses(count, length);
    const std::size_t stride = (length + padding + width - 1) / width * width;
    std::uint8_t* const matrices = AtLeast(gathered_, stride * width);
    AtLeast(passed_, length + padding);
    Gather(kernels_,
           LaneGather<Index>{rows, length, tables, groups, tableCount, count, matrices, stride});
    for (std::size_t lane = 0; lane < count; ++lane) {
        take(lane, matrices + lane * stride);
    }
}

template <typename Index>
std::uint8_t* BlockCoder::Lanes::UnswirlLanes(SwirlTableStack<Index>& text,
                                              std::span<const Block> blocks) {
    const std::size_t width = kernels_.width;
    const std::size_t count = blocks.size();
    const std::size_t length = blocks.front().text.size();
    std::uint8_t groups[MaxLanes] = {};
    const Index* tables[MaxLanes] = {};
    const std::size_t tableCount = PrefixTables(text, count, tables, groups);
    const std::size_t padding = LastPasses(count, length);
    const std::size_t stride = (length + padding + width - 1) / width * width;
    // The grown streams and their gathered copies are spent: their buffers take the texts.
    std::uint8_t* const rows = LineAlignedAtLeast(rows_, 2 * length * width);
    std::uint8_t* const textMatrices = AtLeast(gathered_, stride * width);
    AtLeast(passed_, length + padding);
    std::uint8_t* matrices[MaxLanes] = {};
    for (std::size_t lane = 0; lane < count; ++lane) {
        matrices[lane] = textMatrices + lane * stride;
        const SwirlPassLayout& last = lastPasses_[lane];
        const bool identity = IsIdentity(last);
        std::uint8_t* const passed = identity ? matrices[lane] : passed_.data();
        const std::uint8_t* const keystream = keystreams_.data() + lane * length;
        kernels_.subtract(blocks[lane].text.data(), keystream, length, passed);
        if (!identity) {
            kernels_.undoLastPass(LastPass{last, matrices[lane], columnStore_.data(), passed});
        }
    }
    kernels_.interleave(LaneTexts{matrices, nullptr, count, length, rows});
    std::uint8_t* const plainRows = rows + length * width;
    Scatter(kernels_, LaneScatter<Index>{rows, length, tables, groups, tableCount, plainRows});
    return plainRows;
}

void BlockCoder::Lanes::CodeLanes(Mode mode, std::uint64_t firstNumber,
                                  std::span<const Block> blocks) {
    const std::size_t width = kernels_.width;
    digitCount_ = DecimalDigitCount(firstNumber);
    laneDigits_.resize(width * digitCount_);
    for (std::size_t lane = 0; lane < width; ++lane) {
        // Lanes beyond the blocks repeat the last block.
        const std::uint64_t number = firstNumber + std::min(lane, blocks.size() - 1);
        char* const digits = laneDigits_.data() + lane * digitCount_;
        std::to_chars(digits, digits + digitCount_, number);
    }
    const std::size_t count = blocks.size();
    const std::size_t length = blocks.front().text.size();
    // Every text is read before any output is written: a block may be coded in place.
    const std::uint8_t* in[MaxLanes] = {};
    std::uint8_t* out[MaxLanes] = {};
    for (std::size_t lane = 0; lane < count; ++lane) {
        in[lane] = blocks[lane].text.data();
        out[lane] = blocks[lane].out.data();
    }
    LengthTables& tables = TablesFor(old_, length);
    std::visit(
        [&](auto& stream) { MakeKeystreams(old_.password->Password(), stream, count, length); },
        tables.stream);
    if (mode == Mode::Encode) {
        // coded = the text through the password's and digits' passes, plus the keystream.
        std::uint8_t* const rows = LineAlignedAtLeast(rows_, length * width);
        kernels_.interleave(LaneTexts{in, nullptr, count, length, rows});
        std::visit(
            [&](auto& text) {
                SwirlLanes(text, rows, count, length, [&](std::size_t lane, std::uint8_t* matrix) {
                    AddAfterLastPass(lane, matrix, length, out[lane]);
                });
            },
            tables.text);
        return;
    }
    std::uint8_t* const plainRows =
        std::visit([&](auto& text) { return UnswirlLanes(text, blocks); }, tables.text);
    if (mode == Mode::Decode) {
        kernels_.deinterleave(LaneTexts{nullptr, out, count, length, plainRows});
        return;
    }
    // A change of password: the plain rows go straight into the new password's swirl, and the
    // swirled texts wait in the outputs for their keystreams, whose growth takes the buffers
    // the plain text is in.
    LengthTables& newTables = TablesFor(new_, length);
    std::visit(
        [&](auto& text) {
            SwirlLanes(text, plainRows, count, length, [&](std::size_t lane, std::uint8_t* matrix) {
                std::copy_n(AfterLastPass(lane, matrix), length, out[lane]);
            });
        },
        newTables.text);
    std::visit(
        [&](auto& stream) { MakeKeystreams(new_.password->Password(), stream, count, length); },
        newTables.stream);
    for (std::size_t lane = 0; lane < count; ++lane) {
        kernels_.add(out[lane], keystreams_.data() + lane * length, length, out[lane]);
    }
}

void BlockCoder::Lanes::CodeRun(Mode mode, std::uint64_t firstNumber,
                                std::span<const Block> blocks) {
    if (mode == Mode::Recode && !new_.password) {
        throw std::logic_error("a change of password needs the new password's tables");
    }
    if (firstNumber == 0) {
        throw std::invalid_argument("block numbers count from 1");
    }
    if (blocks.size() > std::numeric_limits<std::uint64_t>::max() - firstNumber) {
        throw std::invalid_argument("block numbers beyond 64 bits");
    }
    for (const Block& block : blocks) {
        if (block.text.empty() || block.out.size() != block.text.size()) {
            throw std::invalid_argument(
                "a block needs at least one byte and an output of its size");
        }
    }
    std::size_t first = 0;
    while (first < blocks.size()) {
        // Lanes share the length and the digit count.
        const std::uint64_t number = firstNumber + first;
        const std::size_t digits = DecimalDigitCount(number);
        std::size_t end = first + 1;
        while (end < blocks.size() && end - first < kernels_.width &&
               blocks[end].text.size() == blocks[first].text.size() &&
               DecimalDigitCount(firstNumber + end) == digits) {
            ++end;
        }
        // A full set of lanes that would end inside a run of ten block numbers ends before it
        // instead: the numbers that share all digits but the last share one swirl table, and
        // each table the lanes need costs a pass over the grown streams.
        const std::uint64_t afterLast = firstNumber + end;
        if (end - first == kernels_.width && afterLast % 10 != 0 &&
            afterLast - afterLast % 10 > number) {
            end = static_cast<std::size_t>(afterLast - afterLast % 10 - firstNumber);
        }
        CodeLanes(mode, number, blocks.subspan(first, end - first));
        first = end;
    }
}

BlockCoder::BlockCoder(std::shared_ptr<const PasswordTables> tables)
    : lanes_(std::make_unique<Lanes>(std::move(tables), nullptr)) {}

BlockCoder::BlockCoder(std::shared_ptr<const PasswordTables> tables,
                       std::shared_ptr<const PasswordTables> newTables) {
    if (!newTables) {
        throw std::invalid_argument("a change of password needs the new password's tables");
    }
    lanes_ = std::make_unique<Lanes>(std::move(tables), std::move(newTables));
}

BlockCoder::BlockCoder(ByteString password) {
    const WipedAtExit wiped(password); // the tables hold their own copy
    auto tables = std::make_shared<PasswordTables>(password, std::span<const std::size_t>{});
    lanes_ = std::make_unique<Lanes>(tables, nullptr);
    lanes_->Own(std::move(tables));
}

void BlockCoder::ChangePassword(std::span<const std::uint8_t> password) {
    lanes_->ChangePassword(password);
}

BlockCoder::~BlockCoder() = default;
BlockCoder::BlockCoder(BlockCoder&&) noexcept = default;
BlockCoder& BlockCoder::operator=(BlockCoder&&) noexcept = default;

void BlockCoder::Encode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                        std::span<std::uint8_t> out) {
    const Block block{text, out};
    lanes_->CodeRun(Lanes::Mode::Encode, blockNumber, std::span(&block, 1));
}

void BlockCoder::Decode(std::uint64_t blockNumber, std::span<const std::uint8_t> text,
                        std::span<std::uint8_t> out) {
    const Block block{text, out};
    lanes_->CodeRun(Lanes::Mode::Decode, blockNumber, std::span(&block, 1));
}

void BlockCoder::EncodeRun(std::uint64_t firstNumber, std::span<const Block> blocks) {
    lanes_->CodeRun(Lanes::Mode::Encode, firstNumber, blocks);
}

void BlockCoder::DecodeRun(std::uint64_t firstNumber, std::span<const Block> blocks) {
    lanes_->CodeRun(Lanes::Mode::Decode, firstNumber, blocks);
}

void BlockCoder::RecodeRun(std::uint64_t firstNumber, std::span<const Block> blocks) {
    lanes_->CodeRun(Lanes::Mode::Recode, firstNumber, blocks);
}

} // namespace kalvero
