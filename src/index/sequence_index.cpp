// Construction and counting of one sequence's index.
#include "index/sequence_index.h"

#include <algorithm>

namespace tamo::index_internal {

SequenceIndex::SequenceIndex(std::vector<IndexRecord> records)
    : n_(static_cast<std::int32_t>(records.size())) {
  keys_.reserve(2 * records.size());
  for (const IndexRecord &r : records) {
    keys_.push_back(r.begin);
    keys_.push_back(r.end);
  }
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  keys_.shrink_to_fit();

  struct Ranked {
    std::int32_t left, right;
    RecordId id;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(records.size());
  for (const IndexRecord &r : records)
    ranked.push_back({rankOf(r.begin), rankOf(r.end) - 1, r.id});
  records = {};
  std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
    return a.left != b.left ? a.left < b.left : a.right > b.right;
  });

  records_ = std::make_unique<RangeArray<interval>>(0, n_ - 1);
  ids_.reserve(ranked.size());
  sortedRights_.reserve(ranked.size());
  for (std::int32_t k = 0; k < n_; ++k) {
    const Ranked &r = ranked[static_cast<std::size_t>(k)];
    interval &record = (*records_)[k];
    record = interval{};
    record.left = r.left;
    record.right = r.right;
    ids_.push_back(r.id);
    sortedRights_.push_back(r.right);
  }
  std::sort(sortedRights_.begin(), sortedRights_.end());
  const auto range =
      static_cast<std::int32_t>(keys_.empty() ? 0 : keys_.size() - 1);
  forest_ = std::make_unique<CompactStabbingForest>(*records_, n_, range);
}

SequenceIndex::SequenceIndex(SequenceIndex &&) noexcept = default;
SequenceIndex &SequenceIndex::operator=(SequenceIndex &&) noexcept = default;
SequenceIndex::~SequenceIndex() = default;

std::int32_t SequenceIndex::rankOf(std::int64_t x) const {
  return static_cast<std::int32_t>(
      std::upper_bound(keys_.begin(), keys_.end(), x) - keys_.begin());
}

std::pair<std::int32_t, std::int32_t>
SequenceIndex::startingIn(std::int32_t low, std::int32_t high) const {
  const interval *first = records_->begin();
  const interval *last = first + n_;
  const auto byLeft = [](const interval &i, std::int32_t rank) {
    return i.left <= rank;
  };
  const interval *from = std::partition_point(
      first, last, [&](const interval &i) { return byLeft(i, low); });
  const interval *to = std::partition_point(
      from, last, [&](const interval &i) { return byLeft(i, high); });
  return {static_cast<std::int32_t>(from - first),
          static_cast<std::int32_t>(to - first)};
}

void SequenceIndex::forestQuery(std::int32_t s,
                                std::vector<interval *> &results) const {
  std::int64_t inspections = 0;
  forest_->query(s, results, false, inspections);
}

std::int64_t SequenceIndex::countStab(std::int64_t q) const {
  const std::int32_t s = rankOf(q);
  if (!coverable(s))
    return 0;
  // Records starting at or before s, less those ending before it.
  const auto started = startingIn(0, s).second;
  const auto ended =
      std::lower_bound(sortedRights_.begin(), sortedRights_.end(), s) -
      sortedRights_.begin();
  return started - ended;
}

std::int64_t SequenceIndex::countOverlap(std::int64_t begin,
                                         std::int64_t end) const {
  const auto [from, to] = startingIn(rankOf(begin), rankOf(end - 1));
  return countStab(begin) + (to - from);
}

bool SequenceIndex::anyStab(std::int64_t q) const {
  const std::int32_t s = rankOf(q);
  return coverable(s) && forest_->top(s) != CompactStabbingForest::none;
}

bool SequenceIndex::anyOverlap(std::int64_t begin, std::int64_t end) const {
  if (anyStab(begin))
    return true;
  const auto [from, to] = startingIn(rankOf(begin), rankOf(end - 1));
  return from < to;
}

std::int64_t SequenceIndex::heldBytes() const {
  return static_cast<std::int64_t>(
             keys_.capacity() * sizeof(std::int64_t) +
             static_cast<std::size_t>(n_) * sizeof(interval) +
             ids_.capacity() * sizeof(RecordId) +
             sortedRights_.capacity() * sizeof(std::int32_t)) +
         forest_->heldBytes();
}

} // namespace tamo::index_internal
