#include "BlockWorkers.h"

#include <stdexcept>

namespace kalvero {

namespace {

// Block numbers that share all but their last digit make one job: the coder then reuses the
// composed swirl of those digits for every block of it.
constexpr std::int64_t JobSpan = 10;

} // namespace

BlockWorkers::BlockWorkers(unsigned threads, Direction direction, const ByteString& password)
    : direction_(direction), password_(password) {
    if (threads == 0) {
        throw std::invalid_argument("BlockWorkers needs at least one thread");
    }
    if (threads == 1) {
        callerCoder_.emplace(password_);
        return;
    }
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (...) {
        Stop(); // the threads already started
        throw;
    }
}

BlockWorkers::~BlockWorkers() {
    Stop();
}

void BlockWorkers::Stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobsWaiting_.notify_all();
    threads_.clear();
}

void BlockWorkers::Code(BlockBatch& batch) {
    if (batch.Count() == 0) {
        return;
    }
    if (callerCoder_) {
        try {
            batch.Code(*callerCoder_, direction_, 0, batch.Count());
        } catch (...) {
            batch.coding.failure = std::current_exception();
        }
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        std::size_t first = 0;
        while (first < batch.Count()) {
            const std::int64_t number = batch.FirstNumber() + static_cast<std::int64_t>(first);
            const auto toSpanEnd = static_cast<std::size_t>(JobSpan - number % JobSpan);
            const std::size_t count = std::min(toSpanEnd, batch.Count() - first);
            jobs_.push_back(Job{&batch, first, count});
            ++batch.coding.unfinishedJobs;
            first += count;
        }
    }
    jobsWaiting_.notify_all();
}

void BlockWorkers::Wait(BlockBatch& batch) {
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&batch] { return batch.coding.unfinishedJobs == 0; });
    if (batch.coding.failure) {
        std::rethrow_exception(batch.coding.failure);
    }
}

void BlockWorkers::Work() {
    std::optional<BlockCoder> coder;
    std::unique_lock lock(mutex_);
    for (;;) {
        jobsWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        const Job job = jobs_.front();
        jobs_.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!coder) {
                coder.emplace(password_);
            }
            job.batch->Code(*coder, direction_, job.first, job.count);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        BlockBatch::Coding& coding = job.batch->coding;
        if (failure && !coding.failure) {
            coding.failure = failure;
        }
        if (--coding.unfinishedJobs == 0) {
            jobDone_.notify_all();
        }
    }
}

} // namespace kalvero
