// Grouping the loaded intervals per sequence and mapping them to ranks.
#include "compare/dataset.h"

#include "support/clock.h"

namespace tamo::compare {

// Sorts the loaded intervals into their sequences, keeping file order and using the file position
// as id, then adds a rank map and a rank copy for each sequence that has any. Every sequence index
// must be below sequenceCount.
Dataset
groupBySequence(const std::vector<stabbing::data::SequenceInterval> &intervals,
                std::size_t sequenceCount) {
  Dataset dataset;
  dataset.sequences.resize(sequenceCount);
  dataset.intervalCount = static_cast<std::int64_t>(intervals.size());
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    const stabbing::data::SequenceInterval &i = intervals[k];
    dataset.sequences[i.sequence].original.push_back(
        {i.left, i.right, static_cast<std::uint32_t>(k)});
  }
  // Grouping is left out of the time, since measureStructure charges it to mapped structures only.
  const auto start = stabbing::support::Clock::now();
  for (SequenceIntervals &s : dataset.sequences) {
    if (s.original.empty())
      continue;
    s.map = compare::RankMap::over(s.original);
    s.mapped.reserve(s.original.size());
    for (const IdInterval &i : s.original)
      s.mapped.push_back({s.map.rank(i.left), s.map.rank(i.right), i.id});
  }
  dataset.mapSeconds = stabbing::support::secondsSince(start);
  return dataset;
}

} // namespace tamo::compare
