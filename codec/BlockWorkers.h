// The threads that code the blocks of a run, each with a BlockCoder of its own. With one thread
// the blocks are coded on the calling thread as they are handed in.
#pragma once

#include "BlockBatch.h"
#include "BlockCoder.h"
#include "BlockCoding.h"
#include "ByteString.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kalvero {

class BlockWorkers {
  public:
    // `threads` of at least 1; the password must not be empty.
    BlockWorkers(unsigned threads, Direction direction, const ByteString& password);
    ~BlockWorkers(); // drops the jobs not yet started, waits for the ones under way
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    // Codes the blocks of `batch`, which must stay in place until Wait has returned for it.
    void Code(BlockBatch& batch);
    // Returns once every block of `batch` is coded; rethrows the first failure among them.
    void Wait(BlockBatch& batch);

  private:
    struct Job {
        BlockBatch* batch;
        std::size_t first;
        std::size_t count;
    };

    void Work();
    void Stop() noexcept; // joins the threads

    const Direction direction_;
    const ByteString password_;
    std::optional<BlockCoder> callerCoder_; // one thread: the caller's own
    std::mutex mutex_;
    std::condition_variable jobsWaiting_;
    std::condition_variable jobDone_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_; // last: they stop before the rest goes
};

} // namespace kalvero
