// The second stage of a run: the threads that code its batches, each with a BlockCoder of its
// own, in a ring of a fixed number of batches. Whichever thread is free reads the next batch: the
// calling thread while it waits for the oldest one, a worker that finds no batch read for it.
// The reads take turns, in block order. With one thread a batch is read and coded on the
// calling thread when it is asked for.
#pragma once

#include "BatchReader.h"
#include "BlockBatch.h"
#include "BlockCoder.h"
#include "BlockCoding.h"
#include "PasswordTables.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kalvero {

class BlockWorkers {
  public:
    // `threads` of at least 1; every coder reads the run's password set-up; the batches are read
    // through `reader`, which must outlive the workers.
    BlockWorkers(unsigned threads, Direction direction,
                 std::shared_ptr<const PasswordTables> password, BatchReader& reader);
    ~BlockWorkers(); // drops the batches not yet started, waits for the ones under way
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    // The batches `threads` workers hold at most, read but not yet released: enough that every
    // thread has one while the calling thread writes one and the next is read.
    static std::size_t BatchesInFlight(unsigned threads);

    // The batch read first of those in flight, once it is coded; the caller asks for it only
    // while the reader has more to give. A batch its worker could not code is coded again here,
    // and a read that threw throws again here, so that a failure throws on the calling thread.
    BlockBatch& Oldest();
    // Ends the flight of the oldest batch: its place takes the next one read.
    void Release();

  private:
    enum class Stage { Reading, Read, Coding, Coded };
    struct Slot {
        BlockBatch batch;
        Stage stage = Stage::Reading; // under mutex_ while workers run
        bool failed = false;          // its worker's coder threw
        std::exception_ptr thrown;    // its read threw
    };

    void Work();
    void Stop() noexcept; // joins the threads
    BlockCoder& CallerCoder();
    // Under mutex_: the next place of the ring may be taken and read into.
    bool MayClaim() const;
    // Under mutex_: the first batch read and not yet taken by a worker, or null.
    Slot* WaitingBatch();
    // Takes the next place of the ring and reads into it, unlocking `lock` meanwhile. Gives
    // false when the run failed before the read, and leaves the place free again.
    bool ClaimAndRead(std::unique_lock<std::mutex>& lock, Slot*& slot);

    const Direction direction_;
    const std::shared_ptr<const PasswordTables> password_;
    BatchReader& reader_;
    std::optional<BlockCoder> callerCoder_;
    std::vector<Slot> slots_; // a ring: inFlight_ slots from first_ on are in flight
    std::size_t first_ = 0;
    std::size_t inFlight_ = 0;
    bool reading_ = false; // a thread is reading into the last slot in flight
    std::mutex mutex_;
    std::condition_variable work_;       // a batch was read, or the next one may be
    std::condition_variable batchCoded_; // the calling thread's
    bool stopping_ = false;
    std::vector<std::jthread> threads_; // last: they stop before the rest goes
};

} // namespace kalvero
