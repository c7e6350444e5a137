#include "BlockWorkers.h"

#include "SignalsHeld.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kalvero {

std::size_t BlockWorkers::BatchesInFlight(unsigned threads, bool changesPassword) {
    // With one thread, coding and writing take turns. Half as many again as the workers: a
    // worker done early finds the next batch read while the calling thread waits on the oldest.
    // A change of password codes each batch twice, while its reading and writing take as long
    // as ever: the calling thread keeps ahead with one batch for each worker, and the memory
    // saved holds the second password's tables.
    // The bound keeps a run's memory within a few tens of megabytes however many threads it has.
    const std::size_t spare = changesPassword ? 0 : threads / 2;
    return threads == 1 ? 1 : std::min<std::size_t>(threads + 1 + spare, 64);
}

BlockWorkers::BlockWorkers(unsigned threads, Direction direction,
                           std::shared_ptr<const PasswordTables> password,
                           std::shared_ptr<const PasswordTables> newPassword)
    : direction_(direction), password_(std::move(password)), newPassword_(std::move(newPassword)) {
    if (threads == 0) {
        throw std::invalid_argument("BlockWorkers needs at least one thread");
    }
    slots_ = std::vector<Slot>(BatchesInFlight(threads, newPassword_ != nullptr));
    if (threads == 1) {
        return;
    }
    // The workers start with every signal held, so that a signal is always handled on the
    // calling thread, where the front end expects it.
    const SignalsHeld held;
    // On two processors a second worker would take turns with the first and with the calling
    // thread, each turn costing the other's cached memory: one worker codes, and the calling
    // thread codes too while it waits for a batch.
    callerCodes_ = threads == 2;
    const unsigned workers = callerCodes_ ? 1 : threads;
    try {
        threads_.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (const std::exception&) {
        // No more threads (a process limit, no memory): the run goes on with those it has, or
        // on the calling thread alone.
    }
}

BlockWorkers::~BlockWorkers() {
    Stop();
}

void BlockWorkers::Stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    batchWaiting_.notify_all();
    threads_.clear();
}

void BlockWorkers::CodeWith(Coder& coder, BlockBatch& batch) const {
    if (!newPassword_) {
        if (!coder) {
            coder.emplace(password_);
        }
        batch.Code(*coder, direction_);
        return;
    }
    if (!coder) {
        coder.emplace(password_, newPassword_);
    }
    batch.Recode(*coder);
}

bool BlockWorkers::TryCode(Coder& coder, BlockBatch& batch) const noexcept {
    try {
        CodeWith(coder, batch);
        return true;
    } catch (...) {
        return false; // Oldest codes it again and lets the failure throw there
    }
}

BlockBatch& BlockWorkers::Vacant() {
    if (!HasRoom()) {
        throw std::logic_error("every batch is in flight");
    }
    return slots_[(first_ + inFlight_) % slots_.size()].batch;
}

void BlockWorkers::Code(BlockBatch& batch) {
    Slot& slot = slots_[(first_ + inFlight_) % slots_.size()];
    if (&batch != &slot.batch) {
        throw std::logic_error("a batch is handed in where Vacant gave it");
    }
    ++inFlight_;
    if (threads_.empty()) {
        CodeWith(callerCoder_, batch);
        slot.coded = true;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        slot.coded = false;
        slot.failed = false;
        waiting_.push_back(&slot);
    }
    batchWaiting_.notify_one();
}

BlockBatch& BlockWorkers::Oldest() {
    if (Idle()) {
        throw std::logic_error("no batch is in flight");
    }
    Slot& slot = slots_[first_];
    bool failed = false;
    {
        std::unique_lock lock(mutex_);
        while (!slot.coded) {
            if (callerCodes_ && !waiting_.empty()) {
                Slot& next = *waiting_.front();
                waiting_.pop_front();
                lock.unlock();
                const bool nextFailed = !TryCode(callerCoder_, next.batch);
                lock.lock();
                next.coded = true;
                next.failed = nextFailed;
            } else {
                batchCoded_.wait(lock);
            }
        }
        failed = slot.failed;
    }
    if (failed) {
        CodeWith(callerCoder_, slot.batch);
    }
    return slot.batch;
}

void BlockWorkers::Release() {
    if (Idle()) {
        throw std::logic_error("no batch is in flight");
    }
    first_ = (first_ + 1) % slots_.size();
    --inFlight_;
}

void BlockWorkers::Work() {
    Coder coder;
    std::unique_lock lock(mutex_);
    for (;;) {
        batchWaiting_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        Slot& slot = *waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        const bool failed = !TryCode(coder, slot.batch);
        lock.lock();
        slot.coded = true;
        slot.failed = failed;
        batchCoded_.notify_all();
    }
}

} // namespace kalvero
