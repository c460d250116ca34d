// The list of structures the comparison runs, and the peer adapter.
#include "baselines/baselines.h"
#include "compare/built_structure.h"
#include "compare/elapsed.h"
#include "compare/mapped_structure.h"
#include "peers/stabbing_peer.h"
#include "stabbing/chazelle_window_list.h"
#include "stabbing/compact_stabbing_forest.h"
#include "stabbing/stabbing_forest.h"

#include "basic/pool_allocator.h"

namespace tamo::compare {

SortedRecords sortRecords(const SequenceIntervals &sequence,
                          RecordOrder order) {
  std::vector<IdInterval> sorted = sequence.mapped;
  std::sort(sorted.begin(), sorted.end(),
            [order](const IdInterval &a, const IdInterval &b) {
              if (a.left != b.left)
                return a.left < b.left;
              return order == RecordOrder::longestFirst ? a.right > b.right
                                                        : a.right < b.right;
            });
  SortedRecords records;
  records.n = static_cast<std::int32_t>(sorted.size());
  records.range = sequence.map.range();
  records.array = std::make_unique<RangeArray<interval>>(0, records.n - 1);
  records.ids.reserve(sorted.size());
  for (std::int32_t k = 0; k < records.n; ++k) {
    const IdInterval &i = sorted[static_cast<std::size_t>(k)];
    interval &record = (*records.array)[k];
    record = interval{};
    record.left = i.left;
    record.right = i.right;
    records.ids.push_back(i.id);
  }
  return records;
}

namespace {

constexpr std::int64_t listElementBytes = static_cast<std::int64_t>(
    PoolAllocator::slotWidth(sizeof(PooledListElement<interval *>)));

std::int64_t listBytes(const PooledList<interval *> &list) {
  std::int64_t bytes = 0;
  for (const auto *e = list.head(); e != nullptr; e = e->next)
    bytes += listElementBytes;
  return bytes;
}

/// The two tables, and the pool elements still on the endpoint lists.
std::int64_t forestBytes(const StabbingForest &forest, const SortedRecords &) {
  std::int64_t bytes =
      forest.topsTable().count() * sizeof(interval *) +
      forest.endpointTable().count() *
          static_cast<std::int64_t>(sizeof(PooledList<interval *>));
  for (const auto &list : forest.endpointTable())
    bytes += listBytes(list);
  return bytes;
}

/// The two tables, the windows and their lists, and the point entries.
std::int64_t windowBytes(const ChazelleWindowList &windows,
                         const SortedRecords &) {
  constexpr auto windowElement = static_cast<std::int64_t>(
      PoolAllocator::slotWidth(sizeof(ChazelleWindowList::WindowElement)));
  std::int64_t bytes =
      windows.windowTable().count() *
          static_cast<std::int64_t>(
              sizeof(ChazelleWindowList::WindowElement *)) +
      windows.endpointTable().count() *
          static_cast<std::int64_t>(sizeof(PooledList<interval *>));
  for (const auto &list : windows.endpointTable())
    bytes += listBytes(list);
  for (const auto *w = windows.windowList().head(); w != nullptr; w = w->next)
    bytes += windowElement + listBytes(w->value.list);
  return bytes;
}

template <class S>
std::int64_t reportedBytes(const S &s, const SortedRecords &) {
  return s.heldBytes();
}

/// One peer structure per sequence, over the file's own coordinates.
class PeerStructure final : public BuiltStructure {
public:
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
      const auto start = Clock::now();
      parts_[k] = kind.build(list);
      seconds_ += secondsSince(start);
    }
  }

  void answer(const data::QueryPoint &point,
              std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (point.sequence < parts_.size() && parts_[point.sequence] != nullptr)
      parts_[point.sequence]->query(point.position, ids);
  }

  std::int64_t askAll(const std::vector<data::QueryPoint> &points) override {
    std::int64_t reported = 0;
    for (const data::QueryPoint &point : points) {
      if (point.sequence >= parts_.size() || parts_[point.sequence] == nullptr)
        continue;
      parts_[point.sequence]->query(point.position, ids_);
      reported += static_cast<std::int64_t>(ids_.size());
    }
    return reported;
  }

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

StructureEntry peerEntry(const peers::PeerKind &kind) {
  StructureEntry entry;
  entry.name = kind.name;
  entry.mapped = false;
  entry.build = [&kind](const Dataset &dataset) {
    return std::unique_ptr<BuiltStructure>(
        std::make_unique<PeerStructure>(dataset, kind));
  };
  return entry;
}

std::vector<StructureEntry> structureEntries() {
  std::vector<StructureEntry> all;
  // Baselines first: the pool keeps the blocks the two structures take, so
  // what runs after them starts with those blocks resident.
  all.push_back(mappedEntry<BackLinkedArray>(
      "back-links", RecordOrder::longestFirst,
      [](RangeArray<interval> &array, std::int32_t n, std::int32_t) {
        return std::make_unique<BackLinkedArray>(array, n);
      },
      reportedBytes<BackLinkedArray>));
  all.push_back(mappedEntry<BruteForceScan>(
      "brute-force", RecordOrder::longestFirst,
      [](RangeArray<interval> &array, std::int32_t n, std::int32_t) {
        return std::make_unique<BruteForceScan>(array, n);
      },
      reportedBytes<BruteForceScan>, true));
  for (const peers::PeerKind &kind : peers::availablePeers())
    all.push_back(peerEntry(kind));
  all.push_back(mappedEntry<StabbingForest>(
      "forest", RecordOrder::longestFirst,
      [](RangeArray<interval> &array, std::int32_t n, std::int32_t range) {
        return std::make_unique<StabbingForest>(array, n, range);
      },
      forestBytes));
  all.push_back(mappedEntry<CompactStabbingForest>(
      "compact-forest", RecordOrder::longestFirst,
      [](RangeArray<interval> &array, std::int32_t n, std::int32_t range) {
        return std::make_unique<CompactStabbingForest>(array, n, range);
      },
      reportedBytes<CompactStabbingForest>));
  for (const double delta : {2.0, 16.0})
    all.push_back(mappedEntry<ChazelleWindowList>(
        "window-" + std::to_string(static_cast<int>(delta)),
        RecordOrder::shortestFirst,
        [delta](RangeArray<interval> &array, std::int32_t n,
                std::int32_t range) {
          return std::make_unique<ChazelleWindowList>(array, n, range, delta);
        },
        windowBytes));
  return all;
}

} // namespace tamo::compare
