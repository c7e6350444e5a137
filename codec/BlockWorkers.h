// The second stage of a run: the threads that code its batches, each with a BlockCoder of its
// own, fed through a ring of a fixed number of batches. With one thread a batch is coded on the
// calling thread as it is handed in; with two, one worker codes and the calling thread codes the
// batches waiting for it whenever it waits for the oldest.
#pragma once

#include "BlockBatch.h"
#include "BlockCoder.h"
#include "BlockCoding.h"
#include "PasswordTables.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kalvero {

class BlockWorkers {
  public:
    // `threads` of at least 1; every coder reads the run's password set-up. With `newPassword`
    // the workers change the password: each block is decoded under `password` and encoded
    // under `newPassword` (`direction` is then Decode).
    BlockWorkers(unsigned threads, Direction direction,
                 std::shared_ptr<const PasswordTables> password,
                 std::shared_ptr<const PasswordTables> newPassword = nullptr);
    ~BlockWorkers(); // drops the batches not yet started, waits for the ones under way
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    // The batches `threads` workers hold at most, handed in but not yet released: enough that
    // every thread has one while the calling thread writes one and reads the next.
    static std::size_t BatchesInFlight(unsigned threads, bool changesPassword = false);

    bool HasRoom() const { return inFlight_ < slots_.size(); }
    // No batch is in flight.
    bool Idle() const { return inFlight_ == 0; }
    // The batch to read into next, while there is room.
    BlockBatch& Vacant();
    // Hands in the batch Vacant gave, once read, to be coded.
    void Code(BlockBatch& batch);
    // The batch handed in first of those in flight, once it is coded. A batch its worker could
    // not code is coded again here, so that the failure throws on the calling thread.
    BlockBatch& Oldest();
    // Ends the flight of the oldest batch: its place takes the next one read.
    void Release();

  private:
    struct Slot {
        BlockBatch batch;
        bool coded = false;  // under mutex_ while workers run
        bool failed = false; // its worker's coder threw
    };

    // The coder of one thread; for a change of password, one coder holds both passwords'
    // tables and shares its scratch memory between them.
    using Coder = std::optional<BlockCoder>;

    void Work();
    void Stop() noexcept; // joins the threads
    // Codes `batch` with `coder`, making it on first use.
    void CodeWith(Coder& coder, BlockBatch& batch) const;
    // The same, false if it threw.
    bool TryCode(Coder& coder, BlockBatch& batch) const noexcept;

    const Direction direction_;
    const std::shared_ptr<const PasswordTables> password_;
    const std::shared_ptr<const PasswordTables> newPassword_;
    Coder callerCoder_;
    std::vector<Slot> slots_; // a ring: inFlight_ slots from first_ on are in flight
    std::size_t first_ = 0;
    std::size_t inFlight_ = 0;
    std::mutex mutex_;
    std::condition_variable batchWaiting_;
    std::condition_variable batchCoded_;
    std::deque<Slot*> waiting_; // handed in, not yet taken by a worker
    bool stopping_ = false;
    bool callerCodes_ = false;          // the calling thread codes batches while it waits
    std::vector<std::jthread> threads_; // last: they stop before the rest goes
};

} // namespace kalvero
