// Fuzzes the interval readers and what reads their output: the bytes of a
// file (any format, plain or gzip) go through the line reader and the parser;
// a file they refuse must get a printable message naming it, and a file they
// accept goes into the reference sweep, the rank maps and every one of the
// project's structures in the comparison, whose answers must all agree with
// a scan of the intervals; the intervals are also asked, as closed query
// intervals, of the prefix-digest reference and of the index.
#include "compare/built_structure.h"
#include "compare/dataset.h"
#include "compare/point_set.h"
#include "compare/reference.h"
#include "data/data_error.h"
#include "data/interval_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tamo;

/// Whether a message shows only printable text: no control bytes, no DEL.
bool printableMessage(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      return false;
  }
  return !text.empty();
}

/// Every start, every end, and the coordinates just beside them, as points
/// on the intervals' own sequences; then one point on every sequence.
std::vector<compare::QueryPoint>
pointsAround(const std::vector<stabbing::data::SequenceInterval> &intervals,
             std::size_t sequences) {
  std::vector<compare::QueryPoint> points;
  for (const stabbing::data::SequenceInterval &i : intervals)
    for (const std::int64_t at :
         {std::int64_t{i.left} - 1, std::int64_t{i.left}, std::int64_t{i.right},
          std::int64_t{i.right} + 1})
      if (at >= 1 && at <= INT32_MAX)
        points.push_back({i.sequence, static_cast<std::int32_t>(at)});
  for (std::size_t k = 0; k < sequences; ++k)
    points.push_back({static_cast<std::uint32_t>(k), 1});
  return points;
}

/// The rank map keeps containment: q in [l, r] exactly when rank(q) lies in
/// [rank(l), rank(r)].
void checkRankMaps(const compare::Dataset &dataset,
                   const std::vector<compare::QueryPoint> &points) {
  for (const compare::QueryPoint &p : points) {
    if (p.sequence >= dataset.sequences.size())
      continue;
    const compare::SequenceIntervals &s = dataset.sequences[p.sequence];
    const std::int32_t q = s.map.rank(p.position);
    for (std::size_t k = 0; k < s.original.size(); ++k) {
      const bool inside =
          s.original[k].left <= p.position && p.position <= s.original[k].right;
      const bool mapped = s.mapped[k].left <= q && q <= s.mapped[k].right;
      if (inside != mapped)
        __builtin_trap();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte: the format and whether the records are read whole or as
  // points; the rest is the file.
  static const stabbing::data::FileFormat formats[] = {
      stabbing::data::FileFormat::bed, stabbing::data::FileFormat::gff,
      stabbing::data::FileFormat::tsv};
  const stabbing::data::FileFormat format = formats[data[0] % 3];
  const stabbing::data::LineUse use = (data[0] >> 2 & 1) != 0
                                          ? stabbing::data::LineUse::start
                                          : stabbing::data::LineUse::interval;
  const std::string_view bytes(reinterpret_cast<const char *>(data) + 1,
                               size - 1);

  stabbing::data::SequenceDictionary dictionary;
  stabbing::data::IntervalFile file;
  try {
    stabbing::IntervalReader reader("input", bytes, format,
                                    stabbing::data::readOptionsFor(use));
    file = stabbing::data::readIntervals(reader, dictionary, use);
  } catch (const stabbing::data::DataError &error) {
    const std::string_view message = error.what();
    if (!printableMessage(message) || !message.starts_with("input:"))
      __builtin_trap();
    return 0;
  }
  for (const stabbing::data::SequenceInterval &i : file.intervals)
    if (i.left < 1 || i.left > i.right || i.sequence >= dictionary.size())
      __builtin_trap();

  const compare::Dataset dataset =
      compare::groupBySequence(file.intervals, dictionary.size());
  const std::vector<compare::QueryPoint> points =
      pointsAround(file.intervals, dictionary.size());
  checkRankMaps(dataset, points);
  const std::vector<compare::Digest> reference =
      compare::referenceDigests(dataset, points);
  std::int64_t total = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    // The sweep against a scan of the point's sequence.
    if (compare::digestOf(compare::scanAnswer(dataset, points[k])) !=
        reference[k])
      __builtin_trap();
    total += reference[k].count;
  }

  // The project's structures and baselines; the peers are left to their own
  // randomized test (tests/peers), as their libraries trip this build's
  // sanitizer on their own (SeqAn's pool allocator offsets a null pointer).
  std::vector<std::uint32_t> ids;
  for (const compare::StructureEntry &entry : compare::structureEntries()) {
    if (!entry.mapped)
      continue;
    const auto built = entry.build(dataset);
    for (std::size_t k = 0; k < points.size(); ++k) {
      built->answer(points[k], ids);
      if (compare::digestOf(ids) != reference[k])
        __builtin_trap();
    }
    if (built->askAll(points) != total)
      __builtin_trap();
  }

  // The intervals as closed query intervals: the prefix digests against a
  // scan, and the index, the one structure of the project that answers them,
  // listing and counting.
  const std::vector<compare::Digest> overlaps =
      compare::overlapDigests(dataset, file.intervals);
  for (std::size_t k = 0; k < file.intervals.size(); ++k)
    if (compare::digestOf(compare::scanOverlaps(dataset, file.intervals[k])) !=
        overlaps[k])
      __builtin_trap();
  for (const compare::StructureEntry &entry : compare::structureEntries()) {
    if (entry.name != indexName)
      continue;
    const auto built = entry.build(dataset);
    for (std::size_t k = 0; k < file.intervals.size(); ++k) {
      built->overlap(file.intervals[k], ids);
      if (compare::digestOf(ids) != overlaps[k] ||
          built->countOverlap(file.intervals[k]) != overlaps[k].count)
        __builtin_trap();
    }
  }
  return 0;
}
