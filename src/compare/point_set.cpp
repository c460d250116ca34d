// Reading, drawing and shuffling query points.
#include "compare/point_set.h"

#include <algorithm>
#include <limits>

namespace tamo::compare {

namespace {
// Supplies query points, either as the left ends of intervals read from a file or drawn at random
// over the spans the intervals cover. drawPoints shares the count among the sequences and leaves
// each coordinate to drawUniform, which shufflePoints also uses. The caller's generator or seed
// fixes the outcome, so the order of draws is part of the result.
__extension__ typedef unsigned __int128 Wide;
} // namespace

PointFile readPointFile(const std::string &path,
                        stabbing::data::FileFormat format,
                        stabbing::data::SequenceDictionary &dictionary) {
  stabbing::data::IntervalFile file = stabbing::data::readIntervalFile(
      path, format, dictionary, stabbing::data::LineUse::start);
  return {startsOf(file.intervals), file.counts};
}

std::vector<QueryPoint>
startsOf(const std::vector<stabbing::data::SequenceInterval> &intervals) {
  std::vector<QueryPoint> points;
  points.reserve(intervals.size());
  for (const stabbing::data::SequenceInterval &i : intervals)
    points.push_back({i.sequence, i.left});
  return points;
}

std::int64_t drawUniform(std::mt19937_64 &generator, std::int64_t low,
                         std::int64_t high) {
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  if (span == 0) // the whole 64-bit range
    return static_cast<std::int64_t>(generator());
  // The largest multiple of span that 64 bits hold, minus one: draws above it
  // would favour the small remainders.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() -
      (std::numeric_limits<std::uint64_t>::max() % span + 1) % span;
  std::uint64_t draw;
  do
    draw = generator();
  while (draw > limit);
  return low + static_cast<std::int64_t>(draw % span);
}

std::vector<QueryPoint>
drawPoints(const std::vector<stabbing::data::SequenceInterval> &intervals,
           std::size_t sequenceCount, std::int64_t count, std::uint64_t seed) {
  struct Span {
    // Starting with low above high makes a sequence without intervals report length 0, so it
    // receives no points.
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = 0;
    std::int64_t length() const { return high >= low ? high - low + 1 : 0; }
  };
  std::vector<Span> spans(sequenceCount);
  for (const stabbing::data::SequenceInterval &i : intervals) {
    Span &s = spans[i.sequence];
    s.low = std::min<std::int64_t>(s.low, i.left);
    s.high = std::max<std::int64_t>(s.high, i.right);
  }
  std::int64_t total = 0;
  for (const Span &s : spans)
    total += s.length();
  std::vector<QueryPoint> points;
  if (total == 0 || count <= 0)
    return points;

  // Shares in proportion to the span lengths; the quotient of a 128-bit
  // product keeps them exact.
  std::vector<std::int64_t> shares(sequenceCount);
  std::vector<std::pair<std::int64_t, std::size_t>> remainders;
  std::int64_t given = 0;
  for (std::size_t k = 0; k < sequenceCount; ++k) {
    const auto product =
        static_cast<Wide>(count) * static_cast<Wide>(spans[k].length());
    // Rounds down, so the shares may fall short of count. For 10 points over lengths 3, 3 and 1
    // the shares are 4, 4 and 1, with remainders 2, 2 and 3.
    shares[k] = static_cast<std::int64_t>(product / static_cast<Wide>(total));
    given += shares[k];
    if (spans[k].length() > 0)
      remainders.emplace_back(
          static_cast<std::int64_t>(product % static_cast<Wide>(total)), k);
  }
  // The largest remainders come first and ties keep sequence order, so the outcome is repeatable.
  std::stable_sort(
      remainders.begin(), remainders.end(),
      [](const auto &a, const auto &b) { return a.first > b.first; });
  // Hands out the points still missing, one each: in the example the third sequence gets the tenth
  // point, making 4, 4 and 2.
  for (std::size_t r = 0; given < count; ++r, ++given)
    ++shares[remainders[r % remainders.size()].second];

  std::mt19937_64 generator(seed);
  points.reserve(static_cast<std::size_t>(count));
  // Points come out grouped by sequence, not in mixed order.
  for (std::size_t k = 0; k < sequenceCount; ++k)
    for (std::int64_t p = 0; p < shares[k]; ++p)
      points.push_back({static_cast<std::uint32_t>(k),
                        static_cast<std::int32_t>(drawUniform(
                            generator, spans[k].low, spans[k].high))});
  return points;
}

void shufflePoints(std::vector<QueryPoint> &points,
                   std::mt19937_64 &generator) {
  // Each step settles the last open place, so k counts down to 2 and shorter lists stay as they
  // are.
  for (std::size_t k = points.size(); k > 1; --k) {
    const auto pick = static_cast<std::size_t>(
        drawUniform(generator, 0, static_cast<std::int64_t>(k) - 1));
    std::swap(points[k - 1], points[pick]);
  }
}

} // namespace tamo::compare
