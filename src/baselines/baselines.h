// Baseline stabbing structures the structures are measured against,
// each written from its published description, plus the floor.
#ifndef TAMO_BASELINES_BASELINES_H
#define TAMO_BASELINES_BASELINES_H

#include "basic/range_array.h"
#include "model/interval.h"

#include <cstdint>
#include <vector>

namespace tamo {

/// Reports by testing every interval: n work per query, no preprocessing.
class BruteForceScan {
public:
  BruteForceScan(RangeArray<interval> &intervals, std::int32_t n);
  void query(std::int32_t q, std::vector<interval *> &results) const;
  std::int64_t heldBytes() const { return 0; }

private:
  interval *begin_;
  interval *end_;
};

/// Sorted by left ascending, ties by right descending; for every interval the
/// index of the nearest earlier one whose right endpoint is at least its own.
/// A query binary-searches the last interval starting at or before q and
/// walks backwards, reporting what ends at or after q and jumping along the
/// back link past every interval that ends before q.
/// REQUIRES: intervals sorted by IntervalComparerInv.
class BackLinkedArray {
public:
  BackLinkedArray(RangeArray<interval> &intervals, std::int32_t n);
  void query(std::int32_t q, std::vector<interval *> &results) const;
  std::int64_t heldBytes() const;

private:
  RangeArray<interval> &intervals;
  std::vector<std::int32_t> lefts;
  std::vector<std::int32_t> rights;
  std::vector<std::int32_t> backLinks; // -1: none
};

/// The floor: the answers of the given query points computed ahead, one
/// contiguous stretch per point; a query copies its stretch into results.
/// Nothing can report k intervals faster than writing k references.
class PrecomputedAnswers {
public:
  /// answersFor(q, results) computes the answer of one point. Points are
  /// taken in order while their answers fit in maxReferences (at least one).
  template <class Answer>
  PrecomputedAnswers(const std::vector<std::int32_t> &points,
                     std::size_t maxReferences, Answer answersFor) {
    std::vector<interval *> answer;
    for (std::int32_t q : points) {
      answersFor(q, answer);
      if (!starts.empty() && answers.size() + answer.size() > maxReferences)
        break;
      starts.push_back(answers.size());
      answers.insert(answers.end(), answer.begin(), answer.end());
    }
    starts.push_back(answers.size());
  }
  /// How many of the points have their answer stored.
  std::size_t pointCount() const { return starts.size() - 1; }
  std::int64_t heldBytes() const {
    return static_cast<std::int64_t>(answers.size() * sizeof(interval *) +
                                     starts.size() * sizeof(std::size_t));
  }
  /// REQUIRES: slot < pointCount().
  void query(std::size_t slot, std::vector<interval *> &results) const {
    results.assign(answers.begin() + static_cast<std::ptrdiff_t>(starts[slot]),
                   answers.begin() +
                       static_cast<std::ptrdiff_t>(starts[slot + 1]));
  }

private:
  std::vector<interval *> answers;
  std::vector<std::size_t> starts;
};

} // namespace tamo

#endif
