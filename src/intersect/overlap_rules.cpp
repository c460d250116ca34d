// The rules an overlap must meet beyond sharing a base.
#include "intersect/overlap_rules.h"

#include <algorithm>

namespace stabbing::intersect {

namespace {

/// A record's blocks, or its extent as read when it has none.
std::span<const RecordBlock> blocksOf(const RecordView &record,
                                      RecordBlock &whole) {
  if (!record.blocks.empty())
    return record.blocks;
  // The returned span points into whole, so the caller's RecordBlock must outlive it.
  whole = {record.readBegin, record.readEnd};
  return {&whole, 1};
}

std::int64_t totalLength(std::span<const RecordBlock> blocks) {
  std::int64_t total = 0;
  for (const RecordBlock &block : blocks)
    total += block.end - block.begin;
  return total;
}

/// The bases two lists of blocks share; both lists are short.
std::int64_t sharedBases(std::span<const RecordBlock> a,
                         std::span<const RecordBlock> b) {
  // Pairs that do not meet would give a negative difference, hence the floor at 0. Blocks 0-10 and
  // 20-30 against 5-25 share 5 + 5 = 10 bases.
  std::int64_t shared = 0;
  for (const RecordBlock &x : a)
    for (const RecordBlock &y : b)
      shared += std::max<std::int64_t>(0, std::min(x.end, y.end) -
                                              std::max(x.begin, y.begin));
  return shared;
}

bool strandsMatch(StrandRule rule, char a, char b) {
  if (rule == StrandRule::any)
    return true;
  // A '.' on either side meets neither -s nor -S, even when both are '.'.
  if (a == '.' || b == '.')
    return false;
  return (a == b) == (rule == StrandRule::same);
}

} // namespace

OverlapRules::OverlapRules(const IntersectOptions &options)
    : strand_(options.strand), either_(options.either), split_(options.split) {
  if (options.fraction)
    ofA_.emplace(*options.fraction, options.bedtools, "-f");
  // A fraction given for B wins over -r, which otherwise applies A's to B; that text came from -f,
  // so messages name -f.
  if (options.fractionB)
    ofB_.emplace(*options.fractionB, options.bedtools, "-F");
  else if (options.reciprocal && options.fraction)
    ofB_.emplace(*options.fraction, options.bedtools, "-f");
  if (strand_ != StrandRule::any)
    extras_ |= RecordFormat::Extras::strand;
  if (split_)
    extras_ |= RecordFormat::Extras::blocks;
  // With -e, a fraction left out is met by any overlap, and so is the pair.
  const bool fractions = either_ ? ofA_ && ofB_ : ofA_ || ofB_;
  acceptsAll_ = extras_ == RecordFormat::Extras::none && !fractions;
}

bool OverlapRules::accepts(const RecordView &a, const RecordView &b,
                           std::int64_t &overlap) const {
  if (!strandsMatch(strand_, a.strand, b.strand))
    return false;
  std::int64_t shared, lengthA, lengthB;
  if (split_) {
    RecordBlock wholeA, wholeB;
    const auto blocksA = blocksOf(a, wholeA), blocksB = blocksOf(b, wholeB);
    shared = sharedBases(blocksA, blocksB);
    // The extents can overlap while the blocks do not, as when b lies in a gap of a. Returning
    // here also keeps enough's precondition that the overlap is positive.
    if (shared == 0)
      return false;
    overlap = shared;
    lengthA = totalLength(blocksA);
    lengthB = totalLength(blocksB);
  } else {
    // Fractions use the extents as searched, the reported overlap those as read: [5, 5) widened to
    // [4, 6) shares 2 of its 2 bases with [0, 10), yet overlap is 0.
    shared = std::min(a.end, b.end) - std::max(a.begin, b.begin);
    overlap =
        std::min(a.readEnd, b.readEnd) - std::max(a.readBegin, b.readBegin);
    lengthA = a.end - a.begin;
    lengthB = b.end - b.begin;
  }
  // A fraction not given counts as met, so under -e one missing fraction accepts the pair.
  const bool enoughOfA = !ofA_ || ofA_->enough(shared, lengthA);
  const bool enoughOfB = !ofB_ || ofB_->enough(shared, lengthB);
  return either_ ? enoughOfA || enoughOfB : enoughOfA && enoughOfB;
}

} // namespace stabbing::intersect
