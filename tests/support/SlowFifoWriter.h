// A writer that feeds a FIFO a few pieces with pauses between them, so that a run reading it
// lasts long enough to show its progress line.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace kalvero::testing {

class SlowFifoWriter {
  public:
    // Opens `fifo` for writing (waiting for its reader) and writes `pieces` pieces of
    // PatternBytes(pieceLength), `pause` after each.
    SlowFifoWriter(std::string fifo, int pieces, std::size_t pieceLength,
                   std::chrono::milliseconds pause);
    ~SlowFifoWriter(); // joins
    SlowFifoWriter(const SlowFifoWriter&) = delete;
    SlowFifoWriter& operator=(const SlowFifoWriter&) = delete;

    // Waits for the writer; whether every piece was written whole.
    bool Join();

  private:
    std::thread thread_;
    bool whole_ = true;
};

} // namespace kalvero::testing
