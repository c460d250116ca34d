// The structures the comparison runs: the library's index, the peers and the
// catalog's structures.
#include "catalog/structure_catalog.h"
#include "compare/built_structure.h"
#include "compare/mapped_structure.h"
#include "peers/stabbing_peer.h"
#include "support/clock.h"

#include <stabbing/interval_index.h>

#include <stdexcept>

namespace tamo::compare {

namespace {
// Supplies the structures a comparison can run, as entries whose build functions turn a Dataset
// into a BuiltStructure that then takes the queries. structureEntries() collects the library's
// index once per way of asking, then the available peers, then the catalog's structures.
// IndexStructure and PeerStructure work on the original coordinates, time their own building and
// reuse buffers between queries, while sortRecords() prepares records in mapped coordinates. The
// BuiltStructure methods defined here refuse range queries by throwing, and a subclass that can
// answer them overrides them.
[[noreturn]] void pointsOnly() {
  throw std::logic_error("the structure answers points only");
}
} // namespace

// The four base versions throw std::logic_error rather than return an empty answer, so a structure
// without range queries cannot pass for one that found nothing. PeerStructure overrides the two
// overlap forms and keeps the throwing counts.
void BuiltStructure::overlap(const stabbing::data::SequenceInterval &,
                             std::vector<std::uint32_t> &) {
  pointsOnly();
}

std::int64_t BuiltStructure::overlapAll(
    const std::vector<stabbing::data::SequenceInterval> &) {
  pointsOnly();
}

std::int64_t
BuiltStructure::countOverlap(const stabbing::data::SequenceInterval &) {
  pointsOnly();
}

std::int64_t BuiltStructure::countOverlapAll(
    const std::vector<stabbing::data::SequenceInterval> &) {
  pointsOnly();
}

// Sorts a copy of the mapped intervals by left end, then by right end, leaving the sequence as it
// was. Record k and ids[k] describe the same interval, which leads from an array position back to
// an id. For [4,6], [2,5], [2,9], longestFirst gives [2,9], [2,5], [4,6]; another order value
// gives [2,5], [2,9], [4,6].
SortedRecords sortRecords(const SequenceIntervals &sequence,
                          RecordOrder order) {
  std::vector<IdInterval> sorted = sequence.mapped;
  std::sort(sorted.begin(), sorted.end(),
            [order](const IdInterval &a, const IdInterval &b) {
              if (a.left != b.left)
                return a.left < b.left;
              // Identical intervals compare false both ways, as std::sort requires, and their
              // order among themselves is unspecified.
              return order == RecordOrder::longestFirst ? a.right > b.right
                                                        : a.right < b.right;
            });
  SortedRecords records;
  records.n = static_cast<std::int32_t>(sorted.size());
  records.range = sequence.map.range();
  // The bounds are the first and last index: three records give 0 and 2, an empty sequence 0 and
  // -1.
  records.array = std::make_unique<RangeArray<interval>>(0, records.n - 1);
  records.ids.reserve(sorted.size());
  for (std::int32_t k = 0; k < records.n; ++k) {
    const IdInterval &i = sorted[static_cast<std::size_t>(k)];
    interval &record = (*records.array)[k];
    // Gives the record's remaining fields their default values, since only left and right come
    // from the input.
    record = interval{};
    record.left = i.left;
    record.right = i.right;
    records.ids.push_back(i.id);
  }
  return records;
}

namespace {

/// How the index is asked for every query: one query at a time through a
/// Sequence handle, or all at once through the batch forms on some threads;
/// listing the records, or counting them.
struct IndexAsking {
  bool batch = false;
  bool count = false;
  unsigned threads = 1;
};

/// The library's index over the file's own coordinates (closed, as the
/// readers give them), asked through its public interface as a user with
/// many queries would: each sequence looked up once, or the queries given
/// as columns read where they lie, into hits reused from pass to pass.
class IndexStructure final : public BuiltStructure {
public:
  // Flattens the data set into four parallel columns, where equal positions belong to one record
  // and the code is the sequence number k. Two sequences with 2 and 1 intervals give the codes 0,
  // 0, 1.
  IndexStructure(const Dataset &dataset, IndexAsking asking) : asking_(asking) {
    std::vector<std::int64_t> begins, ends, codes, ids;
    for (std::size_t k = 0; k < dataset.sequences.size(); ++k)
      for (const IdInterval &i : dataset.sequences[k].original) {
        begins.push_back(i.left);
        ends.push_back(i.right);
        codes.push_back(static_cast<std::int64_t>(k));
        ids.push_back(i.id);
      }
    // The clock covers fromColumns() alone, so filling the columns and looking up the handles stay
    // out of buildSeconds().
    const auto start = stabbing::support::Clock::now();
    index_ = stabbing::IntervalIndex::fromColumns(stabbing::Convention::closed,
                                                  begins, ends, codes, ids);
    seconds_ = stabbing::support::secondsSince(start);
    // Needs the finished index_. Sequences without intervals get a handle too, which keeps
    // sequences_[k] in step with the data set's numbering.
    for (std::size_t k = 0; k < dataset.sequences.size(); ++k)
      sequences_.push_back(index_.sequence(static_cast<std::int64_t>(k)));
  }

  // The point's sequence number must be below the data set's sequence count, since sequences_ is
  // indexed without a check. assign() replaces whatever ids held before.
  void answer(const compare::QueryPoint &point,
              std::vector<std::uint32_t> &ids) override {
    sequences_[point.sequence].stab(point.position, found_);
    ids.assign(found_.begin(), found_.end());
  }

  // Returns the number of records found, summed over the points: one point in 3 records and one in
  // none give 3. Batch is tested first because askBatch() itself chooses between counting and
  // listing.
  std::int64_t askAll(const std::vector<compare::QueryPoint> &points) override {
    if (asking_.batch)
      return askBatch(points);
    std::int64_t reported = 0;
    if (asking_.count) {
      for (const compare::QueryPoint &point : points)
        reported += sequences_[point.sequence].countStab(point.position);
      return reported;
    }
    for (const compare::QueryPoint &point : points) {
      sequences_[point.sequence].stab(point.position, found_);
      reported += static_cast<std::int64_t>(found_.size());
    }
    return reported;
  }

  void overlap(const stabbing::data::SequenceInterval &query,
               std::vector<std::uint32_t> &ids) override {
    sequences_[query.sequence].overlap(query.left, query.right, found_);
    ids.assign(found_.begin(), found_.end());
  }

  std::int64_t overlapAll(
      const std::vector<stabbing::data::SequenceInterval> &queries) override {
    if (asking_.batch)
      return overlapBatch(queries);
    if (asking_.count)
      return countOverlapAll(queries);
    std::int64_t reported = 0;
    for (const stabbing::data::SequenceInterval &query : queries) {
      sequences_[query.sequence].overlap(query.left, query.right, found_);
      reported += static_cast<std::int64_t>(found_.size());
    }
    return reported;
  }

  bool countsOverlaps() const override { return true; }

  std::int64_t
  countOverlap(const stabbing::data::SequenceInterval &query) override {
    return sequences_[query.sequence].countOverlap(query.left, query.right);
  }

  // Goes query by query through the handles whatever asking_ says; counting in a batch is reached
  // through overlapAll().
  std::int64_t countOverlapAll(
      const std::vector<stabbing::data::SequenceInterval> &queries) override {
    std::int64_t counted = 0;
    for (const stabbing::data::SequenceInterval &query : queries)
      counted +=
          sequences_[query.sequence].countOverlap(query.left, query.right);
    return counted;
  }

  std::int64_t heldBytes() const override { return index_.heldBytes(); }
  std::vector<std::pair<std::string, std::int64_t>>
  heldBytesByPart() const override {
    const stabbing::IntervalIndex::HeldBytes b = index_.heldBytesByPart();
    return {{"nodes", b.nodes},         {"ids", b.ids},
            {"endpoints", b.endpoints}, {"tops", b.tops},
            {"lookup", b.lookup},       {"counts", b.counts},
            {"by end", b.byEnd},        {"sequences", b.sequences}};
  }
  double buildSeconds() const override { return seconds_; }

private:
  /// The points as columns of their own fields, with a stride.
  std::int64_t askBatch(const std::vector<compare::QueryPoint> &points) {
    // An empty sequences column would say "no sequences": nothing to ask.
    const std::size_t n = points.size();
    // Taking the address of points[0] below also needs at least one point.
    if (n == 0)
      return 0;
    // The columns point into the caller's vector, which must therefore stay unchanged until the
    // batch call returns.
    const stabbing::IntegerColumn positions(
        &points[0].position, n, sizeof(compare::QueryPoint), 4, true);
    const stabbing::IntegerColumn codes(&points[0].sequence, n,
                                        sizeof(compare::QueryPoint), 4, false);
    if (asking_.count) {
      // Provides one slot per point. The vector keeps its capacity, so a later pass of the same
      // size allocates nothing here.
      counts_.resize(n);
      index_.countStabBatch(positions, codes, counts_, asking_.threads);
      return sum(counts_);
    }
    index_.stabBatch(positions, codes, hits_, asking_.threads);
    return static_cast<std::int64_t>(hits_.size());
  }

  std::int64_t
  overlapBatch(const std::vector<stabbing::data::SequenceInterval> &queries) {
    const std::size_t n = queries.size();
    if (n == 0)
      return 0;
    using Query = stabbing::data::SequenceInterval;
    // The stride steps over whole queries: with a 12-byte struct, the left end of query 2 lies 24
    // bytes after that of query 0. The int32_t ends are passed with true, the uint32_t sequence
    // with false.
    const stabbing::IntegerColumn lefts(&queries[0].left, n, sizeof(Query), 4,
                                        true);
    const stabbing::IntegerColumn rights(&queries[0].right, n, sizeof(Query), 4,
                                         true);
    const stabbing::IntegerColumn codes(&queries[0].sequence, n, sizeof(Query),
                                        4, false);
    if (asking_.count) {
      counts_.resize(n);
      index_.countOverlapBatch(lefts, rights, codes, counts_, asking_.threads);
      return sum(counts_);
    }
    index_.overlapBatch(lefts, rights, codes, hits_, asking_.threads);
    return static_cast<std::int64_t>(hits_.size());
  }

  static std::int64_t sum(const std::vector<std::int64_t> &counts) {
    std::int64_t total = 0;
    for (const std::int64_t c : counts)
      total += c;
    return total;
  }

  IndexAsking asking_;
  // hits_, counts_ and found_ are overwritten by the listing and batch calls, so threads must not
  // make those calls on one object at the same time. The threads in asking_ work inside a single
  // batch call.
  stabbing::Hits hits_;
  std::vector<std::int64_t> counts_;
  stabbing::IntervalIndex index_;
  /// By the data set's sequence number, looked up once.
  std::vector<stabbing::IntervalIndex::Sequence> sequences_;
  std::vector<stabbing::RecordId> found_;
  double seconds_ = 0;
};

/// One peer structure per sequence, over the file's own coordinates.
class PeerStructure final : public BuiltStructure {
public:
  // Leaves a null part for a sequence without intervals, and the other methods test for it. With
  // three sequences of which the second is empty, parts_[1] stays null and its queries find
  // nothing.
  PeerStructure(const Dataset &dataset, const peers::PeerKind &kind) {
    parts_.resize(dataset.sequences.size());
    std::vector<peers::ClosedInterval> list;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      const auto &original = dataset.sequences[k].original;
      if (original.empty())
        continue;
      list.clear();
      for (const IdInterval &i : original)
        list.push_back({i.left, i.right, i.id});
      // Adds up the build calls only; copying the intervals into the list is not timed.
      const auto start = stabbing::support::Clock::now();
      parts_[k] = kind.build(list);
      seconds_ += stabbing::support::secondsSince(start);
    }
  }

  // Clearing first makes an unknown or empty sequence give no ids instead of those left from an
  // earlier query.
  void answer(const compare::QueryPoint &point,
              std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (point.sequence < parts_.size() && parts_[point.sequence] != nullptr)
      parts_[point.sequence]->query(point.position, ids);
  }

  std::int64_t askAll(const std::vector<compare::QueryPoint> &points) override {
    std::int64_t reported = 0;
    for (const compare::QueryPoint &point : points) {
      if (point.sequence >= parts_.size() || parts_[point.sequence] == nullptr)
        continue;
      parts_[point.sequence]->query(point.position, ids_);
      reported += static_cast<std::int64_t>(ids_.size());
    }
    return reported;
  }

  void overlap(const stabbing::data::SequenceInterval &query,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (query.sequence < parts_.size() && parts_[query.sequence] != nullptr)
      parts_[query.sequence]->overlap(query.left, query.right, ids);
  }

  std::int64_t overlapAll(
      const std::vector<stabbing::data::SequenceInterval> &queries) override {
    std::int64_t reported = 0;
    for (const stabbing::data::SequenceInterval &query : queries) {
      if (query.sequence >= parts_.size() || parts_[query.sequence] == nullptr)
        continue;
      parts_[query.sequence]->overlap(query.left, query.right, ids_);
      reported += static_cast<std::int64_t>(ids_.size());
    }
    return reported;
  }

  // Sums what the parts report; the vector of pointers and the reused ids_ are not included.
  std::int64_t heldBytes() const override {
    std::int64_t total = 0;
    for (const auto &part : parts_)
      if (part != nullptr)
        total += part->heldBytes();
    return total;
  }

  double buildSeconds() const override { return seconds_; }

private:
  std::vector<std::unique_ptr<peers::StabbingPeer>> parts_;
  std::vector<std::uint32_t> ids_;
  double seconds_ = 0;
};

} // namespace

// The entry keeps the address of kind, and its build function a reference to it, so kind must
// outlive the entry and its copies.
StructureEntry peerEntry(const peers::PeerKind &kind) {
  StructureEntry entry;
  entry.name = kind.name;
  entry.peer = &kind;
  entry.pointsOnlyBecause = kind.pointsOnlyBecause;
  entry.build = [&kind](const Dataset &dataset) {
    return std::unique_ptr<BuiltStructure>(
        std::make_unique<PeerStructure>(dataset, kind));
  };
  return entry;
}

// The entries come in a fixed order of groups: index, peers, catalog. The braces in askings follow
// IndexAsking's fields, so {true, false, 8} lists the records in batches on 8 threads.
std::vector<StructureEntry> structureEntries() {
  std::vector<StructureEntry> all;
  // The index asked each way its users ask it: the batches at 8 threads
  // too, for what threads give.
  const std::pair<std::string_view, IndexAsking> askings[] = {
      {"", {}},
      {"-count", {false, true, 1}},
      {"-batch", {true, false, 1}},
      {"-batch-8", {true, false, 8}},
      {"-count-batch", {true, true, 1}},
      {"-count-batch-8", {true, true, 8}},
  };
  for (const auto &[suffix, asking] : askings) {
    StructureEntry index;
    index.name = std::string(indexName) + std::string(suffix);
    // Captures asking by value because the askings array is gone by the time build runs.
    index.build = [asking](const Dataset &dataset) {
      return std::unique_ptr<BuiltStructure>(
          std::make_unique<IndexStructure>(dataset, asking));
    };
    all.push_back(std::move(index));
  }
  for (const peers::PeerKind &kind : peers::availablePeers())
    all.push_back(peerEntry(kind));
  // visitStructure() hands the lambda a tag object whose nested type is the structure's C++ type,
  // so mappedEntry() is instantiated for that type although the catalog is walked at run time.
  for (const CatalogEntry &catalog : structureCatalog())
    all.push_back(
        visitStructure(catalog, [](const CatalogEntry &entry, auto type) {
          return mappedEntry<typename decltype(type)::type>(entry);
        }));
  return all;
}

} // namespace tamo::compare
