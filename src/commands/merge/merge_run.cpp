// Reading, sorting and merging the records of one file.
#include "commands/merge/merge_run.h"

#include "commands/common/command_main.h"
#include "commands/common/strand.h"
#include "intersect/output_sink.h"
#include "intersect/sequence_codes.h"
#include "support/exit_status.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace stabbing::commands {

namespace {

/// One record as merged: 32 bytes, its line kept apart (with -c only).
struct Record {
  std::int64_t begin, end; // zero-length records widened
  std::uint32_t code;      // the sequence, in order of first appearance
  std::uint8_t group;      // with -s: 0 for +, 1 for -
  bool zeroLength;
  std::uint64_t line; // into Records::lineStarts
};

bool before(const Record &x, const Record &y) {
  if (x.code != y.code)
    return x.code < y.code;
  if (x.group != y.group)
    return x.group < y.group;
  // By the start as read, as the sorted files bedtools asks for come: a
  // zero-length record widened keeps its place.
  return x.begin + x.zeroLength < y.begin + y.zeroLength;
}

/// Every record of the file that takes part, with its line when -c needs
/// it.
struct Records {
  std::vector<Record> records;
  intersect::SequenceCodes codes;
  std::string text;
  std::vector<std::uint64_t> lineStarts{0};
  std::string header;

  std::string_view line(const Record &record) const {
    return std::string_view(text.data() + lineStarts[record.line],
                            lineStarts[record.line + 1] -
                                lineStarts[record.line]);
  }
};

unsigned fieldCount(std::string_view line) {
  return 1 + static_cast<unsigned>(std::count(line.begin(), line.end(), '\t'));
}

/// Field `column` (1-based) of a line that has it.
std::string_view field(std::string_view line, unsigned column) {
  for (unsigned k = 1; k < column; ++k)
    line.remove_prefix(line.find('\t') + 1);
  return line.substr(0, line.find('\t'));
}

Records readRecords(const MergeOptions &options) {
  const CommonOptions &common = options.common;
  ReadOptions readOptions;
  readOptions.keepHeader = common.header;
  IntervalReader reader(
      common.aPath, formatOfInput(common.aPath, common.aFormat), readOptions);
  unsigned widest = 0;
  for (const ColumnOperation &pair : options.columns)
    widest = std::max(widest, pair.column);
  const bool strands = options.byStrand || options.onlyStrand != '\0';
  // A record joins a merged interval whatever the order it comes in only
  // where merging does not look at the records themselves (-c) and records
  // that merge with one merge with its hull (-d of 0 or more).
  const bool compact = widest == 0 && options.distance >= 0;
  Records kept;
  IntervalRecord record;
  while (reader.next(record)) {
    std::uint8_t group = 0;
    if (strands) {
      const char strand = strandOf(record.line, reader.format().format());
      if (options.onlyStrand != '\0' ? strand != options.onlyStrand
                                     : strand != '+' && strand != '-')
        continue;
      group = options.byStrand && strand == '-' ? 1 : 0;
    }
    if (widest > 0) {
      const unsigned fields = fieldCount(record.line);
      if (fields < widest)
        reader.reject("-c asks for column " + std::to_string(widest) +
                      ", but the line has " + std::to_string(fields) +
                      " fields");
      kept.text.append(record.line);
      kept.lineStarts.push_back(kept.text.size());
    }
    const bool zero = record.begin == record.end;
    const auto code =
        static_cast<std::uint32_t>(kept.codes.add(record.sequence));
    if (compact && !zero && !kept.records.empty()) {
      // Two records that merge may become their hull at once, whatever
      // comes later: with sorted input, memory holds little more than the
      // merged intervals.
      Record &last = kept.records.back();
      if (!last.zeroLength && last.code == code && last.group == group &&
          record.begin - last.end <= options.distance &&
          last.begin - record.end <= options.distance) {
        last.begin = std::min(last.begin, record.begin);
        last.end = std::max(last.end, record.end);
        continue;
      }
    }
    kept.records.push_back({record.begin - (zero ? 1 : 0),
                            record.end + (zero ? 1 : 0), code, group, zero,
                            kept.records.size()});
  }
  kept.header = reader.takeHeader();
  return kept;
}

class Merger {
public:
  Merger(const MergeOptions &options, const Records &records, int output,
         std::FILE *errors, const char *program)
      : options_(options), records_(records), sink_(output), errors_(errors),
        program_(program) {}

  /// Writes every merged interval; false when a write failed.
  bool run() {
    if (!sink_.write(records_.header))
      return false;
    const std::vector<Record> &all = records_.records;
    std::size_t first = 0;
    std::int64_t end = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
      const Record &r = all[k];
      const bool joins = k > first && r.code == all[first].code &&
                         r.group == all[first].group &&
                         r.begin - end <= options_.distance;
      if (k > first && !joins) {
        if (!write(first, k, end))
          return false;
        first = k;
      }
      end = k == first ? r.end : std::max(end, r.end);
    }
    if (!all.empty() && !write(first, all.size(), end))
      return false;
    return sink_.write(out_.view());
  }
  const std::string &why() const { return sink_.why(); }

private:
  bool write(std::size_t first, std::size_t last, std::int64_t end) {
    const std::vector<Record> &all = records_.records;
    // The first record's start, as bedtools takes it, even where a
    // zero-length record after it, widened, starts before it.
    std::int64_t begin = all[first].begin;
    // A zero-length record alone keeps its own coordinates, as in bedtools.
    if (last == first + 1 && all[first].zeroLength) {
      ++begin;
      --end;
    }
    out_.append(records_.codes.name(all[first].code));
    out_.push('\t');
    out_.appendNumber(begin);
    out_.push('\t');
    out_.appendNumber(end);
    for (const ColumnOperation &pair : options_.columns) {
      values_.clear();
      for (std::size_t k = first; k < last; ++k)
        values_.push_back(field(records_.line(all[k]), pair.column));
      out_.push('\t');
      if (!summarize(pair.operation, values_, options_.format, out_))
        warnNotNumber(pair.column);
    }
    out_.push('\n');
    if (out_.size() < (std::size_t{1} << 17))
      return true;
    const bool written = sink_.write(out_.view());
    out_.clear();
    return written;
  }

  void warnNotNumber(unsigned column) {
    if (std::find(warned_.begin(), warned_.end(), column) != warned_.end())
      return;
    warned_.push_back(column);
    std::fprintf(errors_,
                 "%s: warning: column %u holds a field that is no number: "
                 "written as .\n",
                 program_, column);
  }

  const MergeOptions &options_;
  const Records &records_;
  intersect::OutputSink sink_;
  intersect::OutputBuffer out_;
  std::vector<std::string_view> values_;
  std::vector<unsigned> warned_;
  std::FILE *errors_;
  const char *program_;
};

} // namespace

int runMerge(const MergeOptions &options, int output, std::FILE *errors,
             const char *program) {
  Records records = readRecords(options);
  // Files usually come sorted: then nothing moves.
  if (!std::is_sorted(records.records.begin(), records.records.end(), before))
    std::stable_sort(records.records.begin(), records.records.end(), before);
  Merger merger(options, records, output, errors, program);
  if (!merger.run()) {
    std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                 merger.why().c_str());
    return support::exitFailure;
  }
  return support::exitDone;
}

int mergeMain(int argc, const char *const *argv, const char *program) {
  return commandMain(argc, argv, program, parseMergeOptions, mergeUsage,
                     runMerge);
}

} // namespace stabbing::commands
