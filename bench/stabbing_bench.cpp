// The benchmark suite: construction and queries of both stabbing structures
// and the compact forest, two baselines and the floor, on the driver's
// workloads; and the query throughput of one shared structure over threads.
#include "baselines/baselines.h"
#include "bench_workloads.h"

#include "basic/pool_allocator.h"
#include "basic/pooled_slist.h"
#include "basic/window.h"
#include "stabbing/chazelle_window_list.h"
#include "stabbing/compact_stabbing_forest.h"
#include "stabbing/stabbing_forest.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tamo::bench {
namespace {

/// One measured structure behind a common face: built over a working copy,
/// asked for one point at a time.
class Subject {
public:
  virtual ~Subject() = default;
  virtual void query(std::size_t slot, std::int32_t q,
                     std::vector<interval *> &results,
                     std::int64_t &inspections) = 0;
  /// The answers the floor stores, if this is the floor.
  virtual std::size_t pointLimit() const { return SIZE_MAX; }
  virtual std::int64_t arrayBytes() const = 0;
};

template <class Structure> class Counting : public Subject {
public:
  template <class... Args>
  Counting(std::int64_t bytes, Args &&...args)
      : structure(std::forward<Args>(args)...), bytes(bytes) {}
  void query(std::size_t, std::int32_t q, std::vector<interval *> &results,
             std::int64_t &inspections) override {
    structure.query(q, results, false, inspections);
  }
  std::int64_t arrayBytes() const override {
    if constexpr (requires { structure.heldBytes(); })
      return structure.heldBytes();
    else
      return bytes;
  }
  Structure structure;
  std::int64_t bytes;
};

template <class Structure> class Baseline : public Subject {
public:
  template <class... Args>
  explicit Baseline(Args &&...args) : structure(std::forward<Args>(args)...) {}
  void query(std::size_t, std::int32_t q, std::vector<interval *> &results,
             std::int64_t &) override {
    structure.query(q, results);
  }
  std::int64_t arrayBytes() const override { return structure.heldBytes(); }
  Structure structure;
};

class Floor : public Subject {
public:
  Floor(RangeArray<interval> &intervals, std::int32_t n,
        const std::vector<std::int32_t> &points)
      : answers(points, maxFloorReferences,
                [scan = BackLinkedArray(intervals, n)](
                    std::int32_t q, std::vector<interval *> &results) {
                  scan.query(q, results);
                }) {}
  void query(std::size_t slot, std::int32_t, std::vector<interval *> &results,
             std::int64_t &) override {
    answers.query(slot, results);
  }
  std::size_t pointLimit() const override { return answers.pointCount(); }
  std::int64_t arrayBytes() const override { return answers.heldBytes(); }

  /// 512 MiB of stored answers at the most.
  static constexpr std::size_t maxFloorReferences =
      (std::size_t{512} << 20) / sizeof(interval *);

private:
  PrecomputedAnswers answers;
};

using Factory = std::function<std::unique_ptr<Subject>(
    RangeArray<interval> &, const Workload &,
    const std::vector<std::int32_t> &)>;

struct Candidate {
  std::string name;
  bool forestOrder; // IntervalComparerInv rather than IntervalComparer
  Factory make;
  /// Only the forest writes into the records (their link fields); the
  /// others can be built again over the same records as they are.
  bool writesLinks() const { return name == "forest"; }
  /// The structures: their destruction is real work, timed with the
  /// queries by the benchmark, so it is kept out of the construction span
  /// (for the compact forest too, to measure it as the forest is measured).
  /// For the baselines it is a few frees, and pausing the clock would cost
  /// far more than their construction.
  bool isStructure() const {
    return writesLinks() || name == "compact-forest" ||
           name.rfind("window", 0) == 0;
  }
};

std::int64_t tableBytes(std::int32_t range, std::size_t entryBytes) {
  return static_cast<std::int64_t>(range + 1) *
         static_cast<std::int64_t>(sizeof(PooledList<interval *>) + entryBytes);
}

std::vector<Candidate> candidates() {
  std::vector<Candidate> all;
  all.push_back({"forest", true, [](auto &array, const Workload &w, auto &) {
                   return std::make_unique<Counting<StabbingForest>>(
                       tableBytes(w.range, sizeof(interval *)), array, w.n,
                       w.range);
                 }});
  all.push_back(
      {"compact-forest", true, [](auto &array, const Workload &w, auto &) {
         return std::make_unique<Counting<CompactStabbingForest>>(0, array, w.n,
                                                                  w.range);
       }});
  for (double delta : {1.5, 2.0, 4.0, 16.0}) {
    std::string name =
        "window-" +
        std::string(delta == 1.5 ? "1.5" : std::to_string(int(delta)));
    all.push_back(
        {name, false, [delta](auto &array, const Workload &w, auto &) {
           return std::make_unique<Counting<ChazelleWindowList>>(
               tableBytes(w.range, sizeof(ChazelleWindowList::WindowElement *)),
               array, w.n, w.range, delta);
         }});
  }
  all.push_back(
      {"brute-force", true, [](auto &array, const Workload &w, auto &) {
         return std::make_unique<Baseline<BruteForceScan>>(array, w.n);
       }});
  all.push_back(
      {"back-links", true, [](auto &array, const Workload &w, auto &) {
         return std::make_unique<Baseline<BackLinkedArray>>(array, w.n);
       }});
  all.push_back(
      {"floor", true, [](auto &array, const Workload &w, auto &points) {
         return std::make_unique<Floor>(array, w.n, points);
       }});
  return all;
}

/// Takes every free element of a size class, so that what a build then
/// takes from the pool shows as new blocks.
std::vector<void *> drain(std::size_t size) {
  std::vector<void *> taken;
  while (PoolAllocator::freeListHead(size) != nullptr)
    taken.push_back(PoolAllocator::allocate(size));
  return taken;
}

/// Array storage plus the pool blocks the build takes.
std::int64_t heldBytes(const Candidate &c, const Workload &w) {
  auto array = copyFor(w, c.forestOrder);
  constexpr std::size_t listElement = sizeof(PooledListElement<interval *>);
  constexpr std::size_t windowElement = sizeof(PooledSListElement<Window>);
  std::vector<void *> lists = drain(listElement);
  std::vector<void *> windows = drain(windowElement);
  const std::int64_t blocksBefore = PoolAllocator::blockCount();
  std::int64_t bytes;
  {
    const auto subject = c.make(*array, w, w.queries);
    bytes = subject->arrayBytes() +
            (PoolAllocator::blockCount() - blocksBefore) *
                static_cast<std::int64_t>(PoolAllocator::blockSize);
  }
  for (void *e : lists)
    PoolAllocator::deallocate(e, listElement);
  for (void *e : windows)
    PoolAllocator::deallocate(e, windowElement);
  return bytes;
}

/// Google Benchmark calls a benchmark function several times while it settles
/// the iteration count; what a function prepares is kept for its next call.
struct Prepared {
  std::string key;
  std::unique_ptr<RangeArray<interval>> array;
  std::vector<std::int32_t> points;
  std::unique_ptr<Subject> subject;
  std::int64_t bytes = 0;
};

Prepared &prepared(const std::string &key) {
  static Prepared last;
  if (last.key != key) {
    last.subject.reset(); // before the array it refers to
    last = Prepared{};
    last.key = key;
  }
  return last;
}

void buildBenchmark(benchmark::State &state, const Candidate &c,
                    Lengths lengths, std::int32_t n) {
  const Workload &w = workloadFor(lengths, n);
  Prepared &p = prepared("build/" + c.name + "/" + std::to_string(n) + "/" +
                         nameOf(lengths));
  if (p.array == nullptr) {
    p.bytes = heldBytes(c, w);
    p.array = copyFor(w, c.forestOrder);
  }
  const std::int64_t bytes = p.bytes;
  const auto &pristine = p.array;
  RangeArray<interval> array(0, n - 1);
  std::copy(pristine->begin(), pristine->end(), array.begin());
  for (auto _ : state) {
    if (c.writesLinks()) {
      state.PauseTiming();
      std::copy(pristine->begin(), pristine->end(), array.begin());
      state.ResumeTiming();
    }
    auto subject = c.make(array, w, w.queries);
    benchmark::DoNotOptimize(subject.get());
    if (c.isStructure()) {
      state.PauseTiming();
      subject.reset();
      state.ResumeTiming();
    }
  }
  using benchmark::Counter;
  state.counters["time_per_n_plus_range"] =
      Counter(static_cast<double>(state.iterations()) * (n + w.range),
              Counter::kIsRate | Counter::kInvert);
  state.counters["bytes"] = Counter(static_cast<double>(bytes));
}

void queryBenchmark(benchmark::State &state, const Candidate &c,
                    Lengths lengths, std::int32_t n, QueryOrder order) {
  const Workload &w = workloadFor(lengths, n);
  Prepared &p =
      prepared("query/" + c.name + "/" + std::to_string(n) + "/" +
               nameOf(lengths) + (order == QueryOrder::random ? "/r" : "/a"));
  if (p.subject == nullptr) {
    p.points = queriesIn(w, lengths, order);
    p.array = copyFor(w, c.forestOrder);
    p.subject = c.make(*p.array, w, p.points);
  }
  const std::vector<std::int32_t> &points = p.points;
  Subject *subject = p.subject.get();
  // The floor stores every point's answer of a batch (its budget is sized
  // for the batch sizes used here), so all subjects ask the same points.
  const std::size_t count = std::min(points.size(), subject->pointLimit());
  std::vector<interval *> results;
  std::int64_t inspections = 0;
  std::int64_t reported = 0;
  for (auto _ : state) {
    for (std::size_t slot = 0; slot < count; ++slot) {
      subject->query(slot, points[slot], results, inspections);
      reported += static_cast<std::int64_t>(results.size());
      benchmark::DoNotOptimize(results.data());
    }
  }
  using benchmark::Counter;
  const double asked =
      static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["reported_per_query"] =
      Counter(static_cast<double>(reported) / asked);
  state.counters["inspections_per_query"] =
      Counter(static_cast<double>(inspections) / asked);
  state.counters["time_per_query"] =
      Counter(asked, Counter::kIsRate | Counter::kInvert);
  state.counters["time_per_result"] = Counter(
      static_cast<double>(reported), Counter::kIsRate | Counter::kInvert);
  state.counters["query_points"] = Counter(static_cast<double>(count));
}

/// Why a combination is not measured, or null. Every window list measured
/// here holds at most about 1.3 GiB (factor 1.5, exponential lengths, 10^7
/// intervals), so none is left out for memory.
const char *leftOutBecause(const Candidate &c, Lengths lengths,
                           std::int32_t n) {
  if (c.name != "brute-force")
    return nullptr;
  if (n >= 10000000)
    return "a batch of 10^4 scans over 10^7 intervals takes minutes";
  if (n >= 1000000 &&
      (lengths == Lengths::spanning || lengths == Lengths::identical))
    return "a batch of 10^4 scans over 10^6 intervals takes ten seconds; "
           "the exponential workload measures it at this size";
  return nullptr;
}

/// The query batch of one exponential workload split into equal slices, one
/// per thread, all asking one structure built once. Only structures whose
/// queries write nothing can be shared so.
void throughputBenchmark(benchmark::State &state, const Candidate &c,
                         std::int32_t n) {
  static std::mutex preparing;
  Subject *subject;
  const std::vector<std::int32_t> *points;
  {
    const std::lock_guard<std::mutex> lock(preparing);
    Prepared &p = prepared("throughput/" + c.name + "/" + std::to_string(n));
    if (p.subject == nullptr) {
      const Workload &w = workloadFor(Lengths::exponential, n);
      p.points = queriesIn(w, Lengths::exponential, QueryOrder::random);
      p.array = copyFor(w, c.forestOrder);
      p.subject = c.make(*p.array, w, p.points);
    }
    subject = p.subject.get();
    points = &p.points;
  }
  const auto threads = static_cast<std::size_t>(state.threads());
  const auto thread = static_cast<std::size_t>(state.thread_index());
  const std::size_t first = points->size() * thread / threads;
  const std::size_t last = points->size() * (thread + 1) / threads;
  std::vector<interval *> results;
  std::int64_t inspections = 0;
  for (auto _ : state) {
    for (std::size_t slot = first; slot < last; ++slot) {
      subject->query(slot, (*points)[slot], results, inspections);
      benchmark::DoNotOptimize(results.data());
    }
  }
  // Summed over the threads and divided by the wall time.
  state.counters["queries_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) *
                             static_cast<double>(last - first),
                         benchmark::Counter::kIsRate);
}

/// Why a structure is not in the throughput benchmark, or null.
const char *notSharedBecause(const Candidate &c) {
  if (c.name == "forest")
    return "its queries share one work stack kept in the structure";
  if (c.name.rfind("window", 0) == 0)
    return "its queries mark the reported intervals in the records";
  return nullptr;
}

void registerThroughput(const std::vector<Candidate> &all) {
  std::vector<int> threadCounts{1, 2, 4, 8};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 0 && std::find(threadCounts.begin(), threadCounts.end(), cores) ==
                       threadCounts.end())
    threadCounts.push_back(cores);
  for (const Candidate &c : all) {
    if (const char *reason = notSharedBecause(c)) {
      std::fprintf(stderr, "left out: throughput/exponential/%s: %s\n",
                   c.name.c_str(), reason);
      continue;
    }
    if (c.name != "compact-forest" && c.name != "back-links")
      continue;
    for (std::int32_t n : {1000000, 10000000})
      for (int threads : threadCounts)
        benchmark::RegisterBenchmark(
            ("throughput/exponential/" + c.name + "/" + std::to_string(n))
                .c_str(),
            throughputBenchmark, c, n)
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
  }
}

void registerAll() {
  const std::vector<Candidate> all = candidates();
  for (Lengths lengths :
       {Lengths::uniform, Lengths::exponential, Lengths::spanning,
        Lengths::nested, Lengths::identical}) {
    const std::string workload = nameOf(lengths);
    std::vector<std::int32_t> sizes{1000, 10000, 100000, 1000000};
    if (lengths == Lengths::exponential)
      sizes.push_back(10000000);
    for (std::int32_t n : sizes) {
      for (const Candidate &c : all) {
        const std::string suffix =
            workload + "/" + c.name + "/" + std::to_string(n);
        if (const char *reason = leftOutBecause(c, lengths, n)) {
          std::fprintf(stderr, "left out: %s: %s\n", suffix.c_str(), reason);
          continue;
        }
        if (c.name != "floor")
          benchmark::RegisterBenchmark(("build/" + suffix).c_str(),
                                       buildBenchmark, c, lengths, n)
              ->Unit(benchmark::kMicrosecond)
              ->MinTime(1.0);
        for (QueryOrder order : {QueryOrder::random, QueryOrder::ascending}) {
          const char *orderName =
              order == QueryOrder::random ? "random" : "ascending";
          benchmark::RegisterBenchmark(("query/" + workload + "/" + orderName +
                                        "/" + c.name + "/" + std::to_string(n))
                                           .c_str(),
                                       queryBenchmark, c, lengths, n, order)
              ->Unit(benchmark::kMillisecond)
              ->MinTime(0.5);
        }
      }
    }
  }
  registerThroughput(all);
}

} // namespace
} // namespace tamo::bench

int main(int argc, char **argv) {
  tamo::bench::registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
