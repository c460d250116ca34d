// The benchmark suite: construction and queries of every structure of the
// catalog, the library's interval index and the floor on the driver's
// workloads; and the query throughput of one shared structure over threads.
#include "bench_workloads.h"
#include "index_builds.h"

#include "baselines/baselines.h"
#include "catalog/structure_catalog.h"

#include <stabbing/interval_index.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tamo::bench {
namespace {

/// What a query benchmark keeps between its calls, owned through this face;
/// the timed loops call the concrete subject directly.
class Subject {
public:
  virtual ~Subject() = default;
};

/// A catalog structure S over a working copy of the workload's records.
template <class S> class CatalogSubject final : public Subject {
public:
  using Results = std::vector<interval *>;
  CatalogSubject(const CatalogEntry &entry, const Workload &w)
      : records(copyFor(w, entry.order)),
        structure(makeStructure<S>(entry, *records, w.n, w.range)) {}
  ~CatalogSubject() override { structure.reset(); } // before its records

  std::size_t pointLimit() const { return SIZE_MAX; }
  void query(std::size_t, std::int32_t q, Results &results,
             std::int64_t &inspections) const {
    askStructure(*structure, q, results, false, inspections);
  }

private:
  std::unique_ptr<RangeArray<interval>> records;
  std::unique_ptr<S> structure;
};

/// The workload as one sequence of closed intervals for the public index,
/// read where the records lie; ids are the records' positions.
stabbing::IntervalIndex indexOver(const Workload &w) {
  const auto left = stabbing::IntegerColumn(
      &w.intervals[0].left, w.intervals.size(), sizeof(interval), 4, true);
  const auto right = stabbing::IntegerColumn(
      &w.intervals[0].right, w.intervals.size(), sizeof(interval), 4, true);
  return stabbing::IntervalIndex::fromColumns(stabbing::Convention::closed,
                                              left, right);
}

/// The library's interval index, asked through its public interface.
class IndexSubject final : public Subject {
public:
  using Results = std::vector<stabbing::RecordId>;
  explicit IndexSubject(const Workload &w) : index(indexOver(w)) {}

  std::size_t pointLimit() const { return SIZE_MAX; }
  void query(std::size_t, std::int32_t q, Results &results,
             std::int64_t &) const {
    index.stab(0, q, results);
  }

private:
  stabbing::IntervalIndex index;
};

/// The floor: nothing can report k intervals faster than writing k
/// references, so it copies answers computed ahead.
class FloorSubject final : public Subject {
public:
  using Results = std::vector<interval *>;
  FloorSubject(const Workload &w, const std::vector<std::int32_t> &points)
      : records(copyFor(w, RecordOrder::longestFirst)),
        answers(points, maxFloorReferences,
                [scan = BackLinkedArray(*records, w.n)](
                    std::int32_t q, std::vector<interval *> &results) {
                  scan.query(q, results);
                }) {}

  std::size_t pointLimit() const { return answers.pointCount(); }
  void query(std::size_t slot, std::int32_t, Results &results,
             std::int64_t &) const {
    answers.query(slot, results);
  }

  /// 512 MiB of stored answers at the most.
  static constexpr std::size_t maxFloorReferences =
      (std::size_t{512} << 20) / sizeof(interval *);

private:
  std::unique_ptr<RangeArray<interval>> records;
  PrecomputedAnswers answers;
};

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
    last.subject.reset();
    last = Prepared{};
    last.key = key;
  }
  return last;
}

void setBuildCounters(benchmark::State &state, const Workload &w,
                      std::int64_t bytes) {
  using benchmark::Counter;
  state.counters["time_per_n_plus_range"] =
      Counter(static_cast<double>(state.iterations()) * (w.n + w.range),
              Counter::kIsRate | Counter::kInvert);
  state.counters["bytes"] = Counter(static_cast<double>(bytes));
}

/// Builds S over the same records again and again. A structure's destruction
/// is real work, timed with the queries by the benchmark, so it is kept out
/// of this span; for a baseline it is a few frees, and pausing the clock
/// would cost far more than its construction.
template <class S>
void buildCatalogStructure(benchmark::State &state, const CatalogEntry &entry,
                           Lengths lengths, std::int32_t n) {
  const Workload &w = workloadFor(lengths, n);
  Prepared &p = prepared("build/" + std::string(entry.name) + "/" +
                         std::to_string(n) + "/" + nameOf(lengths));
  if (p.array == nullptr) {
    p.array = copyFor(w, entry.order);
    RangeArray<interval> scratch(0, n - 1);
    std::copy(p.array->begin(), p.array->end(), scratch.begin());
    p.bytes = makeStructure<S>(entry, scratch, n, w.range)->heldBytes();
  }
  const auto &pristine = p.array;
  RangeArray<interval> array(0, n - 1);
  std::copy(pristine->begin(), pristine->end(), array.begin());
  for (auto _ : state) {
    if (entry.writesRecords) {
      state.PauseTiming();
      std::copy(pristine->begin(), pristine->end(), array.begin());
      state.ResumeTiming();
    }
    auto structure = makeStructure<S>(entry, array, n, w.range);
    benchmark::DoNotOptimize(structure.get());
    if (!entry.baseline) {
      state.PauseTiming();
      structure.reset();
      state.ResumeTiming();
    }
  }
  setBuildCounters(state, w, p.bytes);
}

/// Builds the public index from the workload's records as they lie.
void buildIndex(benchmark::State &state, Lengths lengths, std::int32_t n) {
  const Workload &w = workloadFor(lengths, n);
  const std::int64_t bytes =
      timeIndexBuilds(state, [&w] { return indexOver(w); });
  setBuildCounters(state, w, bytes);
}

/// Makes the subject of a query benchmark over workload w and its points.
template <class Subject>
using MakeSubject = std::function<std::unique_ptr<Subject>(
    const Workload &, const std::vector<std::int32_t> &)>;

template <class Subject>
void queryBenchmark(benchmark::State &state, const std::string &name,
                    const MakeSubject<Subject> &make, Lengths lengths,
                    std::int32_t n, QueryOrder order) {
  const Workload &w = workloadFor(lengths, n);
  Prepared &p =
      prepared("query/" + name + "/" + std::to_string(n) + "/" +
               nameOf(lengths) + (order == QueryOrder::random ? "/r" : "/a"));
  if (p.subject == nullptr) {
    p.points = queriesIn(w, lengths, order);
    p.subject = make(w, p.points);
  }
  const std::vector<std::int32_t> &points = p.points;
  const auto &subject = static_cast<const Subject &>(*p.subject);
  // The floor stores every point's answer of a batch (its budget is sized
  // for the batch sizes used here), so all subjects ask the same points.
  const std::size_t count = std::min(points.size(), subject.pointLimit());
  typename Subject::Results results;
  std::int64_t inspections = 0;
  std::int64_t reported = 0;
  for (auto _ : state) {
    for (std::size_t slot = 0; slot < count; ++slot) {
      subject.query(slot, points[slot], results, inspections);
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

/// The query batch of one exponential workload split into equal slices, one
/// per thread, all asking one subject built once.
template <class Subject>
void throughputBenchmark(benchmark::State &state, const std::string &name,
                         const MakeSubject<Subject> &make, std::int32_t n) {
  static std::mutex preparing;
  const Subject *subject;
  const std::vector<std::int32_t> *points;
  {
    const std::lock_guard<std::mutex> lock(preparing);
    Prepared &p = prepared("throughput/" + name + "/" + std::to_string(n));
    if (p.subject == nullptr) {
      const Workload &w = workloadFor(Lengths::exponential, n);
      p.points = queriesIn(w, Lengths::exponential, QueryOrder::random);
      p.subject = make(w, p.points);
    }
    subject = static_cast<const Subject *>(p.subject.get());
    points = &p.points;
  }
  const auto threads = static_cast<std::size_t>(state.threads());
  const auto thread = static_cast<std::size_t>(state.thread_index());
  const std::size_t first = points->size() * thread / threads;
  const std::size_t last = points->size() * (thread + 1) / threads;
  typename Subject::Results results;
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

/// One measured row name with the benchmarks it takes part in.
struct Candidate {
  std::string name;
  bool scansEverything = false;
  /// Why it is not in the throughput benchmark; empty when it is.
  std::string notShared;
  std::function<void(benchmark::State &, Lengths, std::int32_t)> build;
  std::function<void(benchmark::State &, Lengths, std::int32_t, QueryOrder)>
      query;
  std::function<void(benchmark::State &, std::int32_t)> throughput;
};

template <class Subject>
void setQueries(Candidate &c, MakeSubject<Subject> make) {
  c.query = [name = c.name, make](benchmark::State &state, Lengths lengths,
                                  std::int32_t n, QueryOrder order) {
    queryBenchmark<Subject>(state, name, make, lengths, n, order);
  };
  c.throughput = [name = c.name, make](benchmark::State &state,
                                       std::int32_t n) {
    throughputBenchmark<Subject>(state, name, make, n);
  };
}

/// The catalog's structures, the library's index beside the compact forest,
/// and the floor last.
std::vector<Candidate> candidates() {
  std::vector<Candidate> all;
  for (const CatalogEntry &entry : structureCatalog())
    visitStructure(entry, [&all](const CatalogEntry &e, auto type) {
      using S = typename decltype(type)::type;
      Candidate c;
      c.name = std::string(e.name);
      c.scansEverything = e.scansEverything;
      c.notShared = std::string(e.serialBecause);
      c.build = [&e](benchmark::State &state, Lengths lengths, std::int32_t n) {
        buildCatalogStructure<S>(state, e, lengths, n);
      };
      setQueries<CatalogSubject<S>>(
          c, [&e](const Workload &w, const std::vector<std::int32_t> &) {
            return std::make_unique<CatalogSubject<S>>(e, w);
          });
      all.push_back(std::move(c));
      if (e.id == StructureId::compactForest) {
        Candidate index;
        index.name = std::string(indexName);
        index.build = buildIndex;
        setQueries<IndexSubject>(
            index, [](const Workload &w, const std::vector<std::int32_t> &) {
              return std::make_unique<IndexSubject>(w);
            });
        all.push_back(std::move(index));
      }
    });
  Candidate floor;
  floor.name = "floor";
  floor.notShared = "it stores the answers of the points it was built for";
  setQueries<FloorSubject>(
      floor, [](const Workload &w, const std::vector<std::int32_t> &points) {
        return std::make_unique<FloorSubject>(w, points);
      });
  all.push_back(std::move(floor));
  return all;
}

/// Why a combination is not measured, or null. Every window list measured
/// here holds at most about 1.3 GiB (factor 1.5, exponential lengths, 10^7
/// intervals), so none is left out for memory.
const char *leftOutBecause(const Candidate &c, Lengths lengths,
                           std::int32_t n) {
  if (!c.scansEverything)
    return nullptr;
  if (n >= 10000000)
    return "a batch of 10^4 scans over 10^7 intervals takes minutes";
  if (n >= 1000000 &&
      (lengths == Lengths::spanning || lengths == Lengths::identical))
    return "a batch of 10^4 scans over 10^6 intervals takes ten seconds; "
           "the exponential workload measures it at this size";
  return nullptr;
}

void registerThroughput(const std::vector<Candidate> &all) {
  std::vector<int> threadCounts{1, 2, 4, 8};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 0 && std::find(threadCounts.begin(), threadCounts.end(), cores) ==
                       threadCounts.end())
    threadCounts.push_back(cores);
  for (const Candidate &c : all) {
    if (!c.notShared.empty()) {
      std::fprintf(stderr, "left out: throughput/exponential/%s: %s\n",
                   c.name.c_str(), c.notShared.c_str());
      continue;
    }
    if (c.scansEverything)
      continue; // a scan's throughput says nothing new
    for (std::int32_t n : {1000000, 10000000})
      for (int threads : threadCounts)
        benchmark::RegisterBenchmark(
            ("throughput/exponential/" + c.name + "/" + std::to_string(n))
                .c_str(),
            [&c, n](benchmark::State &state) { c.throughput(state, n); })
            ->Threads(threads)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
  }
}

void registerAll() {
  static const std::vector<Candidate> all = candidates();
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
        if (c.build)
          benchmark::RegisterBenchmark(
              ("build/" + suffix).c_str(),
              [&c, lengths, n](benchmark::State &s) { c.build(s, lengths, n); })
              ->Unit(benchmark::kMicrosecond)
              ->MinTime(1.0);
        for (QueryOrder order : {QueryOrder::random, QueryOrder::ascending}) {
          const char *orderName =
              order == QueryOrder::random ? "random" : "ascending";
          benchmark::RegisterBenchmark(
              ("query/" + workload + "/" + orderName + "/" + c.name + "/" +
               std::to_string(n))
                  .c_str(),
              [&c, lengths, n, order](benchmark::State &s) {
                c.query(s, lengths, n, order);
              })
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
