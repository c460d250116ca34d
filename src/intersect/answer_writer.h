// AnswerWriter: the output lines of one A record from its overlaps, in
// every mode; the same for the indexed search and the sorted sweep.
#ifndef STABBING_INTERSECT_ANSWER_WRITER_H
#define STABBING_INTERSECT_ANSWER_WRITER_H

#include "intersect/intersect_options.h"
#include "intersect/output_sink.h"
#include "intersect/overlap_rules.h"

#include <stabbing/interval_reader.h>

#include <span>
#include <string>
#include <vector>

namespace stabbing::intersect {

/// An A record as written: its view and where its coordinates lie in its
/// line, for the default mode's rewritten coordinates.
struct QueryView {
  RecordView record;
  std::uint32_t coordinatesFrom = 0, coordinatesTo = 0;
  bool zeroLength = false; // [p, p) as read
};

/// One overlap that counts, with the bases -wo writes.
struct Overlap {
  RecordView b;
  std::int64_t bases = 0;
};

/// What the output says about the -b files: each one's label where several
/// are given (its number from 1, its -names name or, with -filenames, its
/// path), and the B record written for an A record without overlaps.
struct BFileLabels {
  std::vector<std::string> labels; // empty for one -b file
  std::string nullRecord;          // bedtools' placeholder, by B's columns

  /// Labels from the options; the placeholder from the first -b file's
  /// first record line (none: BED's three columns).
  static BFileLabels of(const IntersectOptions &options, FileFormat firstFormat,
                        std::string_view firstLine);
};

/// Writes each A record's lines from the overlaps that count, as
/// bedtools intersect writes them in the options' mode. Holds copies of
/// what it needs; nothing that changes, so one serves every thread.
class AnswerWriter {
public:
  AnswerWriter(const IntersectOptions &options, const RecordFormat &aFormat,
               BFileLabels labels);

  /// Appends a's lines to out. overlaps come in B's order (file by file,
  /// each in its line order); -sortout reorders them here.
  void write(const QueryView &a, std::span<Overlap> overlaps,
             OutputBuffer &out) const;
  /// For -c, -C, -u and -v, which need only the numbers: a's lines from
  /// its overlaps counted per -b file (one count for all with one file).
  void writeCounts(std::string_view line, std::span<const std::int64_t> counts,
                   OutputBuffer &out) const;
  /// Whether the mode writes only counts or A's lines (-c, -C, -u, -v).
  bool countsOnly() const { return report_ != Report::pairs; }

private:
  void writePair(const QueryView &a, const Overlap *overlap,
                 OutputBuffer &out) const;
  void writeLabelled(std::string_view line, std::string_view label,
                     std::int64_t count, OutputBuffer &out) const;

  Report report_;
  bool writeA_, writeB_, writeOverlap_, leftJoin_, countPerFile_, sortOut_;
  bool bedtools_;
  bool lineAsRead_; // A's format has no coordinates to rewrite (VCF)
  RecordFormat aFormat_;
  BFileLabels labels_;
};

} // namespace stabbing::intersect

#endif
