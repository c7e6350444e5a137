#include "BlockWorkers.h"

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <stdexcept>
#include <utility>

namespace kalvero {

std::size_t BlockWorkers::BatchesInFlight(unsigned threads) {
    // With one thread, reading, coding and writing take turns. The bound keeps a run's memory
    // within a few tens of megabytes however many threads it has.
    return threads == 1 ? 1 : std::min<std::size_t>(threads + 1 + threads / 4, 48);
}

BlockWorkers::BlockWorkers(unsigned threads, Direction direction,
                           std::shared_ptr<const PasswordTables> password, BatchReader& reader)
    : direction_(direction), password_(std::move(password)), reader_(reader) {
    if (threads == 0) {
        throw std::invalid_argument("BlockWorkers needs at least one thread");
    }
    slots_ = std::vector<Slot>(BatchesInFlight(threads));
    if (threads == 1) {
        callerCoder_.emplace(password_);
        return;
    }
    // The workers start with every signal held, so that a signal is always handled on the
    // calling thread, where the front end expects it.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        threads_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (const std::exception&) {
        // No more threads (a process limit, no memory): the run goes on with those it has, or
        // on the calling thread alone.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BlockWorkers::~BlockWorkers() {
    Stop();
}

void BlockWorkers::Stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    threads_.clear();
}

BlockCoder& BlockWorkers::CallerCoder() {
    if (!callerCoder_) {
        callerCoder_.emplace(password_);
    }
    return *callerCoder_;
}

bool BlockWorkers::MayClaim() const {
    return !reading_ && inFlight_ < slots_.size() && reader_.MayRead(inFlight_ == 0);
}

BlockWorkers::Slot* BlockWorkers::WaitingBatch() {
    for (std::size_t i = 0; i < inFlight_; ++i) {
        Slot& slot = slots_[(first_ + i) % slots_.size()];
        if (slot.stage == Stage::Read) {
            return &slot;
        }
    }
    return nullptr;
}

bool BlockWorkers::ClaimAndRead(std::unique_lock<std::mutex>& lock, Slot*& slot) {
    slot = &slots_[(first_ + inFlight_) % slots_.size()];
    ++inFlight_;
    reading_ = true;
    slot->stage = Stage::Reading;
    slot->failed = false;
    slot->thrown = nullptr;
    lock.unlock();
    bool read = true;
    try {
        read = reader_.Read(slot->batch);
    } catch (...) {
        slot->thrown = std::current_exception(); // Oldest throws it on the calling thread
    }
    lock.lock();
    reading_ = false;
    if (!read) {
        --inFlight_; // the run failed meanwhile: nothing more is read
    }
    return read;
}

BlockBatch& BlockWorkers::Oldest() {
    if (threads_.empty()) {
        Slot& slot = slots_[first_];
        if (inFlight_ != 0 || !reader_.MayRead(true) || !reader_.Read(slot.batch)) {
            throw std::logic_error("no batch is in flight or to be read");
        }
        ++inFlight_;
        slot.batch.Code(CallerCoder(), direction_);
        return slot.batch;
    }
    std::unique_lock lock(mutex_);
    while (inFlight_ == 0 || slots_[first_].stage != Stage::Coded) {
        if (MayClaim()) {
            // Waiting anyway: the read ahead is done here while the workers code.
            Slot* slot = nullptr;
            if (ClaimAndRead(lock, slot)) {
                slot->stage = slot->thrown ? Stage::Coded : Stage::Read;
                work_.notify_one();
            }
            continue;
        }
        if (inFlight_ == 0 && !reading_) {
            throw std::logic_error("no batch is in flight or to be read");
        }
        batchCoded_.wait(lock);
    }
    Slot& slot = slots_[first_];
    const bool failed = slot.failed;
    const std::exception_ptr thrown = slot.thrown;
    lock.unlock();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    if (failed) {
        slot.batch.Code(CallerCoder(), direction_);
    }
    return slot.batch;
}

void BlockWorkers::Release() {
    {
        const std::lock_guard lock(mutex_);
        if (inFlight_ == 0) {
            throw std::logic_error("no batch is in flight");
        }
        first_ = (first_ + 1) % slots_.size();
        --inFlight_;
    }
    work_.notify_one();
}

void BlockWorkers::Work() {
    std::optional<BlockCoder> coder;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || WaitingBatch() != nullptr || MayClaim(); });
        if (stopping_) {
            return;
        }
        Slot* slot = WaitingBatch();
        if (slot == nullptr) {
            // No batch read ahead: this worker reads its own.
            const bool read = ClaimAndRead(lock, slot);
            batchCoded_.notify_one(); // the calling thread may read the next one
            if (!read) {
                continue;
            }
            work_.notify_one(); // so may another worker
            if (slot->thrown) {
                slot->stage = Stage::Coded;
                batchCoded_.notify_one();
                continue;
            }
        }
        slot->stage = Stage::Coding;
        lock.unlock();
        bool failed = false;
        try {
            if (!coder) {
                coder.emplace(password_);
            }
            slot->batch.Code(*coder, direction_);
        } catch (...) {
            failed = true; // Oldest codes it again and lets the failure throw there
        }
        lock.lock();
        slot->stage = Stage::Coded;
        slot->failed = failed;
        batchCoded_.notify_one();
    }
}

} // namespace kalvero
