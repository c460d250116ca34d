// Answering a batch a chunk at a time, so that Ctrl-C is heard while a long
// batch runs and the threads share the work by chunks; and the hits of the
// chunks joined into the batch's.
#ifndef STABBING_PYTHON_BATCHES_H
#define STABBING_PYTHON_BATCHES_H

#include "arrays.h"

#include <stabbing/interval_index.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace stabbing_python {

/// Answers the queries from .. from + count - 1, chunk number `chunk`, on
/// one thread; called without the GIL, from any thread.
using AnswerChunk =
    std::function<void(std::size_t chunk, std::size_t from, std::size_t count)>;
/// The message, in Python's words, of the fault among queries from .. to - 1
/// that the library refused; "" keeps the library's. Called without the GIL.
using DescribeFault =
    std::function<std::string(std::size_t from, std::size_t to)>;

/// Notes which thread is Python's main thread, the one signals are heard
/// on; called once, when the module is imported (with the GIL).
void rememberMainThread();

/// The chunks a batch of n queries is cut into.
std::size_t chunkCount(std::size_t n);

/// Answers a batch of n queries by chunks of a few thousand queries, taken
/// in turn by `threads` threads (0: one per usable processor), with the GIL
/// released. Between its chunks the calling thread, when it is Python's main
/// thread, takes the GIL back every 10 ms to check for signals: Ctrl-C stops
/// the batch within a chunk's time and raises KeyboardInterrupt. The library's
/// std::invalid_argument becomes a ValueError with fault's message; the
/// earliest fault is the one raised. Threads that take the next chunk when free
/// balance uneven work better than equal slices, and no thread waits at a
/// barrier between chunks. Call with the GIL held.
void answerInChunks(std::size_t n, unsigned threads, const AnswerChunk &answer,
                    const DescribeFault &fault);

/// The hits of a batch answered in chunks, joined into two arrays with the
/// query numbers moved by where each chunk starts: those the library gives
/// for the whole batch at once. On one thread the chunks come in order and
/// are appended as they come (to arrays sized from the first chunks' hits
/// per query), so their memory is reused while it is warm; on several, each
/// chunk's are kept apart, then copied by the threads, which costs the hits
/// twice while joining, as the library's own batches do.
class ChunkHits {
public:
  ChunkHits(std::size_t n, unsigned threads);
  /// The hits of one chunk; any thread, each chunk once.
  void keep(std::size_t chunk, stabbing::Hits &&hits);
  /// (query_index, id) as two int64 arrays. Call with the GIL held.
  py::tuple join();

private:
  std::size_t n_;
  unsigned threads_;
  bool inOrder_;
  std::vector<stabbing::Hits> chunks_; // on several threads
  stabbing::Hits joined_;              // on one
};

/// The hits of a batch of nearest queries answered in chunks, each chunk
/// kept apart (from any thread), then joined into three arrays with the
/// query numbers moved by where each chunk starts, as ChunkHits does.
class ChunkNearest {
public:
  explicit ChunkNearest(std::size_t n) : chunks_(chunkCount(n)) {}
  /// The hits of one chunk; any thread, each chunk once.
  void keep(std::size_t chunk, stabbing::NearestHits &&hits) {
    chunks_[chunk] = std::move(hits);
  }
  /// (query_index, id, gap) as three int64 arrays. Call with the GIL held.
  py::tuple join();

private:
  std::vector<stabbing::NearestHits> chunks_;
};

} // namespace stabbing_python

#endif
