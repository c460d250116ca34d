// Batches in chunks, shared by threads with support::parallelFor, with the
// calling thread looking for signals between its chunks.
#include "batches.h"

#include "support/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace stabbing_python {

namespace {

/// Queries per chunk: a few hundred microseconds of work, far more than a
/// call into the library costs.
constexpr std::size_t chunkQueries = 1 << 14;
constexpr std::chrono::milliseconds signalInterval{10};

unsigned long mainThread = 0; // PyThread_get_thread_ident of Python's main

/// What a chunk throws once PyErr_CheckSignals has raised the signal's
/// Python exception on the calling thread, where it then stays set.
struct Interrupted {};

} // namespace

void rememberMainThread() {
  mainThread = py::module_::import("threading")
                   .attr("main_thread")()
                   .attr("ident")
                   .cast<unsigned long>();
}

std::size_t chunkCount(std::size_t n) {
  return (n + chunkQueries - 1) / chunkQueries;
}

void answerInChunks(std::size_t n, unsigned threads, const AnswerChunk &answer,
                    const DescribeFault &fault) {
  using Clock = std::chrono::steady_clock;
  // Only the main thread hears signals: others need not take the GIL.
  const bool hears = PyThread_get_thread_ident() == mainThread;
  const std::thread::id caller = std::this_thread::get_id();
  Clock::time_point checked = Clock::now();
  try {
    py::gil_scoped_release release;
    stabbing::support::parallelFor(
        threads, chunkCount(n), [&](std::size_t chunk) {
          const std::size_t from = chunk * chunkQueries;
          const std::size_t count = std::min(chunkQueries, n - from);
          try {
            answer(chunk, from, count);
          } catch (const std::invalid_argument &refused) {
            const std::string message = fault(from, from + count);
            throw py::value_error(message.empty() ? refused.what() : message);
          }
          if (!hears || std::this_thread::get_id() != caller ||
              Clock::now() - checked < signalInterval)
            return;
          checked = Clock::now();
          py::gil_scoped_acquire acquire;
          if (PyErr_CheckSignals() != 0)
            throw Interrupted();
        });
  } catch (...) {
    // The signal's exception, raised on this thread, wins over a fault
    // another chunk met meanwhile: Ctrl-C is never lost.
    if (PyErr_Occurred() != nullptr)
      throw py::error_already_set();
    throw;
  }
}

ChunkHits::ChunkHits(std::size_t n, unsigned threads)
    : n_(n), threads_(threads),
      inOrder_(stabbing::support::threadsFor(threads) == 1) {
  if (!inOrder_)
    chunks_.resize(chunkCount(n));
}

void ChunkHits::keep(std::size_t chunk, stabbing::Hits &&hits) {
  if (!inOrder_) {
    chunks_[chunk] = std::move(hits);
    return;
  }
  const std::size_t from = chunk * chunkQueries;
  if (chunk == 0) {
    joined_ = std::move(hits);
    if (joined_.size() > 0 && n_ > chunkQueries) {
      // As many hits per query as the first chunk found, and a tenth more.
      const double perQuery = static_cast<double>(joined_.size()) /
                              static_cast<double>(chunkQueries);
      const auto expected =
          static_cast<std::size_t>(perQuery * static_cast<double>(n_) * 1.1);
      joined_.queries.reserve(expected);
      joined_.ids.reserve(expected);
    }
    return;
  }
  const std::size_t before = joined_.size();
  joined_.queries.insert(joined_.queries.end(), hits.queries.begin(),
                         hits.queries.end());
  joined_.ids.insert(joined_.ids.end(), hits.ids.begin(), hits.ids.end());
  for (std::size_t k = before; k < joined_.queries.size(); ++k)
    joined_.queries[k] += static_cast<std::int64_t>(from);
}

py::tuple ChunkHits::join() {
  if (inOrder_ || chunks_.size() == 1) { // handed over without a copy
    stabbing::Hits &all = inOrder_ ? joined_ : chunks_[0];
    return py::make_tuple(toArray(std::move(all.queries)),
                          toArray(std::move(all.ids)));
  }
  std::vector<std::size_t> at(chunks_.size() + 1, 0);
  for (std::size_t k = 0; k < chunks_.size(); ++k)
    at[k + 1] = at[k] + chunks_[k].size();
  py::array_t<std::int64_t> queries(static_cast<py::ssize_t>(at.back()));
  py::array_t<std::int64_t> ids(static_cast<py::ssize_t>(at.back()));
  std::int64_t *const queryData = queries.mutable_data();
  std::int64_t *const idData = ids.mutable_data();
  {
    py::gil_scoped_release release;
    stabbing::support::parallelFor(
        threads_, chunks_.size(), [&](std::size_t k) {
          stabbing::Hits &hits = chunks_[k];
          const auto offset = static_cast<std::int64_t>(k * chunkQueries);
          for (std::size_t j = 0; j < hits.size(); ++j)
            queryData[at[k] + j] = hits.queries[j] + offset;
          if (hits.size() > 0)
            std::memcpy(idData + at[k], hits.ids.data(),
                        hits.size() * sizeof(std::int64_t));
          hits = {}; // given back as soon as copied
        });
  }
  return py::make_tuple(std::move(queries), std::move(ids));
}

py::tuple ChunkNearest::join() {
  std::size_t total = 0;
  for (const stabbing::NearestHits &hits : chunks_)
    total += hits.size();
  py::array_t<std::int64_t> queries(static_cast<py::ssize_t>(total));
  py::array_t<std::int64_t> ids(static_cast<py::ssize_t>(total));
  py::array_t<std::int64_t> gaps(static_cast<py::ssize_t>(total));
  std::int64_t *const queryData = queries.mutable_data();
  std::int64_t *const idData = ids.mutable_data();
  std::int64_t *const gapData = gaps.mutable_data();
  {
    py::gil_scoped_release release;
    std::size_t at = 0;
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
      stabbing::NearestHits &hits = chunks_[k];
      const auto offset = static_cast<std::int64_t>(k * chunkQueries);
      for (std::size_t j = 0; j < hits.size(); ++j, ++at) {
        queryData[at] = hits.queries[j] + offset;
        idData[at] = hits.ids[j];
        gapData[at] = hits.gaps[j];
      }
      hits = {};
    }
  }
  return py::make_tuple(std::move(queries), std::move(ids), std::move(gaps));
}

} // namespace stabbing_python
