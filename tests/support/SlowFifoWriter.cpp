/*
 * Feeds a FIFO from a thread that starts in the constructor. Opening a FIFO for writing blocks
 * until a reader opens it, so the caller can start the reader afterwards; without one, joining
 * would wait too.
 */
#include "SlowFifoWriter.h"

#include "TestFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kalvero::testing {

SlowFifoWriter::SlowFifoWriter(std::string fifo, int pieces, std::size_t pieceLength,
                               std::chrono::milliseconds pause)
    : thread_([this, fifo = std::move(fifo), pieces, pieceLength, pause] {
          const int descriptor = ::open(fifo.c_str(), O_WRONLY);
          whole_ = descriptor >= 0;
          const ByteString part = PatternBytes(pieceLength);
          for (int i = 0; i < pieces && descriptor >= 0; ++i) {
              whole_ = whole_ && ::write(descriptor, part.data(), part.size()) ==
                                     static_cast<ssize_t>(part.size());
              // Follows each piece: 5 pieces with 100 ms take at least half a second.
              std::this_thread::sleep_for(pause);
          }
          ::close(descriptor);
      }) {}

SlowFifoWriter::~SlowFifoWriter() {
    // Join() may have joined already, and joining twice throws.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SlowFifoWriter::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return whole_;
}

} // namespace kalvero::testing
