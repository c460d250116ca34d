// The output modes, record by record.
#include "intersect/answer_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace stabbing::intersect {

namespace {

// Returns the place after the last byte written, so calls chain; the caller must have reserved the
// room.
char *copy(char *at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

/// bedtools' placeholder for a B record of `columns` columns.
std::string nullRecordOf(FileFormat format, std::size_t columns) {
  std::vector<std::string_view> fields;
  switch (format) {
  case FileFormat::gff:
    fields = {".", ".", ".", "-1", "-1", ".", ".", "."};
    // Eight columns stay eight; any other count gets the ninth field here.
    if (columns != 8)
      fields.push_back(".");
    break;
  case FileFormat::vcf:
    fields = {".", "-1"};
    break;
  case FileFormat::bed:
  case FileFormat::tsv:
    fields = {".", "-1", "-1"};
    // BED's standard widths have a score of -1; other widths only dots.
    if (format == FileFormat::bed && columns >= 5 &&
        (columns <= 6 || columns == 12)) {
      // Six columns give ". -1 -1 . -1" and one more dot from the padding below; four give ". -1
      // -1 ." because the score is not among them.
      fields.push_back(".");
      fields.push_back("-1");
    }
    break;
  }
  // This only pads and never cuts, so fewer columns than the fields above still give all of those
  // fields.
  while (fields.size() < columns)
    fields.push_back(".");
  std::string text;
  for (const std::string_view field : fields)
    text.append(text.empty() ? "" : "\t").append(field);
  return text;
}

} // namespace

BFileLabels BFileLabels::of(const IntersectOptions &options,
                            FileFormat firstFormat,
                            std::string_view firstLine) {
  BFileLabels labels;
  const std::size_t files = options.bPaths.size();
  // With one file the loop does not run, and the empty labels are what the writer later takes as
  // "one file". Names go before paths, and paths before numbers; names must hold one entry for
  // each file.
  for (std::size_t k = 0; files > 1 && k < files; ++k)
    labels.labels.push_back(!options.names.empty() ? options.names[k]
                            : options.fileNames    ? options.bPaths[k]
                                                   : std::to_string(k + 1));
  labels.nullRecord = nullRecordOf(
      firstFormat, firstLine.empty() ? 3 : RecordFormat::columns(firstLine));
  return labels;
}

AnswerWriter::AnswerWriter(const IntersectOptions &options,
                           const RecordFormat &aFormat, BFileLabels labels)
    : report_(options.report), writeA_(options.writeA), writeB_(options.writeB),
      writeOverlap_(options.writeOverlap), leftJoin_(options.leftJoin),
      countPerFile_(options.countPerFile), sortOut_(options.sortOut),
      bedtools_(options.bedtools),
      lineAsRead_(aFormat.format() == FileFormat::vcf), aFormat_(aFormat),
      labels_(std::move(labels)) {}

void AnswerWriter::writeCounts(std::string_view line,
                               std::span<const std::int64_t> counts,
                               OutputBuffer &out) const {
  std::int64_t total = 0;
  for (const std::int64_t count : counts)
    total += count;
  // Counts are written for every A record, zeros included: one line per file when asked for and
  // labels exist, otherwise one line with the sum.
  if (report_ == Report::count) {
    if (countPerFile_ && !labels_.labels.empty()) {
      for (std::size_t k = 0; k < counts.size(); ++k)
        writeLabelled(line, labels_.labels[k], counts[k], out);
    } else {
      writeLabelled(line, {}, total, out);
    }
  } else if ((total == 0) == (report_ == Report::none)) {
    // Reached when the total is 0 for Report::none, or above 0 for the other report, so a record
    // is written at most once however many overlaps it has.
    char *at = out.room(line.size() + 1);
    at = copy(at, line);
    *at++ = '\n';
    out.commit(at);
  }
}

void AnswerWriter::write(const QueryView &a, std::span<Overlap> overlaps,
                         OutputBuffer &out) const {
  if (report_ != Report::pairs) {
    // There is one slot per label, or a single one without labels, so files without overlaps still
    // pass a 0 on to writeCounts.
    std::vector<std::int64_t> counts(
        std::max<std::size_t>(1, labels_.labels.size()), 0);
    for (const Overlap &overlap : overlaps)
      ++counts[labels_.labels.empty() ? 0 : overlap.b.file];
    writeCounts(a.record.line, counts, out);
    return;
  }
  if (overlaps.empty()) {
    if (leftJoin_)
      writePair(a, nullptr, out);
    return;
  }
  if (sortOut_)
    // std::sort, not a stable sort: bedtools sorts its list so, and the
    // same algorithm on the same list leaves equal records where it does.
    std::sort(overlaps.begin(), overlaps.end(),
              [](const Overlap &x, const Overlap &y) {
                // Only begin and end are compared, so records of different files and equal extent
                // count as equal. The caller's own span is reordered.
                return x.b.begin != y.b.begin ? x.b.begin < y.b.begin
                                              : x.b.end < y.b.end;
              });
  for (const Overlap &overlap : overlaps)
    writePair(a, &overlap, out);
}

void AnswerWriter::writeLabelled(std::string_view line, std::string_view label,
                                 std::int64_t count, OutputBuffer &out) const {
  // The 26 bytes cover two tabs, the line end and the 21 that to_chars may use; a 64-bit number
  // needs at most 20 with its sign, so the conversion always fits.
  char *at = out.room(line.size() + label.size() + 26);
  at = copy(at, line);
  *at++ = '\t';
  if (!label.empty()) {
    at = copy(at, label);
    *at++ = '\t';
  }
  at = std::to_chars(at, at + 21, count).ptr;
  *at++ = '\n';
  out.commit(at);
}

void AnswerWriter::writePair(const QueryView &a, const Overlap *overlap,
                             OutputBuffer &out) const {
  const std::string_view line = a.record.line;
  const std::string_view other = !writeB_ ? std::string_view()
                                 : overlap != nullptr
                                     ? overlap->b.line
                                     : std::string_view(labels_.nullRecord);
  // The placeholder record belongs to no file, so with several files its label is a dot, which
  // keeps the columns aligned with those of real overlaps.
  const std::string_view label =
      labels_.labels.empty() || !writeB_ ? std::string_view()
      : overlap != nullptr               ? labels_.labels[overlap->b.file]
                                         : std::string_view(".");
  // A's line, or as much again for its rewritten coordinates, then the
  // label, B's line and the overlap.
  char *at = out.room(line.size() + 48 + label.size() + other.size() + 24);
  if (writeA_ || lineAsRead_ || (bedtools_ && a.zeroLength)) {
    // bedtools writes a zero-length A record as read, not the part of its
    // widened form that overlaps.
    at = copy(at, line);
  } else {
    // The bytes around the coordinates stay as read and only the pair between from and to is
    // replaced. For A [100, 200) and B [150, 300) the larger begin and smaller end give 150 and
    // 200.
    const std::size_t from = a.coordinatesFrom, to = a.coordinatesTo;
    at = copy(at, line.substr(0, from));
    at = aFormat_.writeCoordinates(at,
                                   std::max(a.record.begin, overlap->b.begin),
                                   std::min(a.record.end, overlap->b.end));
    at = copy(at, line.substr(to));
  }
  if (writeB_) {
    *at++ = '\t';
    // An empty label writes no tab either, so a single -b file adds no blank column.
    if (!label.empty()) {
      at = copy(at, label);
      *at++ = '\t';
    }
    at = copy(at, other);
  }
  if (writeOverlap_) {
    *at++ = '\t';
    // A record without overlaps gets 0 here, beside its placeholder.
    at =
        std::to_chars(at, at + 21, overlap != nullptr ? overlap->bases : 0).ptr;
  }
  *at++ = '\n';
  // The room asked for was an upper bound; at marks where the line really ends.
  out.commit(at);
}

} // namespace stabbing::intersect
