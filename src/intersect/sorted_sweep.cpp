// The -sorted sweep: A and the -b files read side by side, each B file's
// records held while they may overlap A's coming ones.
#include "intersect/sorted_sweep.h"

#include "intersect/answer_writer.h"
#include "intersect/output_sink.h"
#include "intersect/overlap_rules.h"
#include "intersect/progress_line.h"
#include "support/exit_status.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stabbing::intersect {

namespace {

constexpr const char *outOfOrder = "out of order for -sorted: ";

/// -g: each sequence's rank in the genome file, which lists one a line
/// ("name<TAB>length"; the length is not needed here).
class GenomeOrder {
public:
  explicit GenomeOrder(const std::string &path) : path_(path) {
    std::ifstream in(path);
    if (!in)
      throw DataError(path, 0, "cannot open the genome file");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      const std::string name = line.substr(0, line.find('\t'));
      if (!name.empty() && name[0] != '#')
        ranks_.try_emplace(name, ranks_.size());
    }
  }
  std::optional<std::size_t> rankOf(std::string_view name) const {
    const auto at = ranks_.find(std::string(name));
    if (at == ranks_.end())
      return std::nullopt;
    return at->second;
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
  std::unordered_map<std::string, std::size_t> ranks_;
};

/// What one file's sequences have shown of their order so far.
struct SequenceTrack {
  std::string current;
  std::unordered_set<std::string> seen;
  bool lexicographic = true; // every change so far to a greater name
  std::size_t rank = 0;      // with -g: the current sequence's
  bool started = false;
};

/// A B record held: its line, owned, and what the answer reads of it.
struct Held {
  std::string line;
  std::int64_t begin = 0, end = 0, readBegin = 0, readEnd = 0;
  char strand = '.';
  std::vector<RecordBlock> blocks;

  RecordView view(unsigned file) const {
    RecordView v;
    v.line = line;
    v.begin = begin;
    v.end = end;
    v.readBegin = readBegin;
    v.readEnd = readEnd;
    v.strand = strand;
    v.blocks = blocks;
    v.file = file;
    return v;
  }
};

/// Fills held from a record, widening a zero-length one when asked.
void hold(const IntervalRecord &record, bool widen, Held &held) {
  held.line.assign(record.line);
  held.begin = held.readBegin = record.begin;
  held.end = held.readEnd = record.end;
  if (widen && record.begin == record.end) {
    --held.begin;
    ++held.end;
  }
  held.strand = record.strand;
  held.blocks = record.blocks;
}

/// One -b file as the sweep reads it: the next record not yet taken (the
/// head), the records taken that may still overlap A's coming records, and
/// what the sweep has passed of its sequences. Owns its reader.
struct BStream {
  BStream(const std::string &path, FileFormat format, unsigned extras,
          unsigned number)
      : reader(path, format, readOptions(extras)), file(number) {}

  static ReadOptions readOptions(unsigned extras) {
    ReadOptions options;
    options.extras = extras;
    return options;
  }

  IntervalReader reader;
  unsigned file;
  bool ended = false;
  IntervalRecord record; // the head as parsed
  Held head;
  std::string headSequence;
  std::vector<Held> cache; // in file order
  std::size_t cached = 0;  // entries of cache in use
  std::size_t dead = 0;    // of those, ending before A's last record
  SequenceTrack track;
  std::int64_t previousBegin = 0; // the head's start as read
  // The sequences the sweep is done with, for this file: A's, and this
  // file's own that A did not have.
  std::unordered_set<std::string> passed;
  bool lexicographicUsed = false; // the order was taken to be byte order
};

class Sweep {
public:
  Sweep(const IntersectOptions &options, int output, std::FILE *errors,
        const char *program)
      : options_(options), rules_(options), sink_(output),
        progress_(errors, program, options.quiet), widen_(options.bedtools) {}

  /// Runs the sweep; throws DataError at the first fault, after writing
  /// everything answered before it.
  void run();
  /// The sink's failure, if writing failed.
  const std::string &writeFailure() const { return sink_.why(); }
  void finishProgress() { progress_.finish(); }

private:
  void openB();
  /// Reads the stream's next record into its head, checking the file's
  /// order; at a new sequence, checks it against the sweep's.
  void advance(BStream &b);
  void checkStart(SequenceTrack &track, std::string_view sequence,
                  std::int64_t begin, std::int64_t &previousBegin,
                  IntervalReader &reader);
  /// A file moved to sequence; throws through reader when that breaks the
  /// order rules.
  void checkNewSequence(SequenceTrack &track, std::string_view sequence,
                        IntervalReader &reader);
  /// A moves to a new sequence: every B is done with the one it leaves.
  void startSequence(std::string_view sequence);
  /// Takes b's records that may overlap a, skipping those of sequences
  /// that come before a's.
  void catchUp(BStream &b, const QueryView &a, std::string_view sequence);
  void skipSequence(BStream &b);
  void drain(BStream &b);
  /// Counts or lists b's records that overlap a, letting go of those that
  /// can overlap no more of A's.
  void collect(BStream &b, const QueryView &a, bool counted,
               std::vector<std::int64_t> &counts,
               std::vector<Overlap> &overlaps);
  bool flushIfFull(bool force = false);

  const IntersectOptions &options_;
  OverlapRules rules_;
  OutputSink sink_;
  OutputBuffer out_;
  ProgressLine progress_;
  bool widen_;
  std::optional<GenomeOrder> genome_;
  std::vector<std::unique_ptr<BStream>> bs_;
  SequenceTrack aTrack_;
  std::int64_t aPreviousBegin_ = 0;
  std::unique_ptr<IntervalReader> aReader_;
};

void Sweep::checkNewSequence(SequenceTrack &track, std::string_view sequence,
                             IntervalReader &reader) {
  const std::string name(sequence);
  if (track.seen.count(name) != 0)
    reader.reject(outOfOrder + std::string("sequence ") + name +
                  " again, after " + track.current);
  if (genome_) {
    const auto rank = genome_->rankOf(sequence);
    if (!rank)
      reader.reject("sequence " + name + " is not in the genome file " +
                    genome_->path());
    if (track.started && *rank < track.rank)
      reader.reject(outOfOrder + name + " after " + track.current +
                    ", before it in the genome file " + genome_->path());
    track.rank = *rank;
  }
  if (track.started && !(track.current < name))
    track.lexicographic = false;
  track.seen.insert(name);
  track.current = name;
  track.started = true;
}

void Sweep::checkStart(SequenceTrack &track, std::string_view sequence,
                       std::int64_t begin, std::int64_t &previousBegin,
                       IntervalReader &reader) {
  if (track.started && track.current == sequence) {
    if (begin < previousBegin)
      reader.reject(outOfOrder +
                    std::string("starts before the record "
                                "before it on ") +
                    track.current);
  } else {
    checkNewSequence(track, sequence, reader);
  }
  previousBegin = begin;
}

void Sweep::advance(BStream &b) {
  if (!b.reader.next(b.record)) {
    b.ended = true;
    return;
  }
  const bool fresh = !b.track.started || b.track.current != b.record.sequence;
  checkStart(b.track, b.record.sequence, b.record.begin, b.previousBegin,
             b.reader);
  hold(b.record, widen_, b.head);
  b.headSequence.assign(b.record.sequence);
  if (!fresh || genome_)
    return;
  // Without -g the files' sequences must keep to one order: not one the
  // sweep is done with, and byte order once the sweep relied on it.
  if (b.passed.count(b.headSequence) != 0)
    b.reader.reject(outOfOrder + std::string("sequence ") + b.headSequence +
                    " after " + "the sweep passed it in " + aReader_->name() +
                    " (sort both files alike, or give -g)");
  if (b.lexicographicUsed && !b.track.lexicographic)
    b.reader.reject(outOfOrder + b.headSequence +
                    " is not in byte order, which sequences that only one "
                    "file has need (or give -g)");
}

void Sweep::openB() {
  for (std::size_t k = 0; k < options_.bPaths.size(); ++k) {
    const std::string &path = options_.bPaths[k];
    bs_.push_back(
        std::make_unique<BStream>(path, *formatOf(path, options_.bFormat),
                                  rules_.extras(), static_cast<unsigned>(k)));
    advance(*bs_.back());
  }
}

void Sweep::startSequence(std::string_view sequence) {
  const std::string left = aTrack_.current;
  const bool started = aTrack_.started;
  checkNewSequence(aTrack_, sequence, *aReader_);
  for (auto &b : bs_) {
    if (started) {
      // B's records on the sequence A leaves overlap nothing more.
      while (!b->ended && b->headSequence == left)
        advance(*b);
      b->passed.insert(left);
    }
    b->cached = b->dead = 0;
    if (genome_)
      continue;
    if (b->passed.count(aTrack_.current) != 0)
      aReader_->reject(outOfOrder + std::string("sequence ") + aTrack_.current +
                       " after the sweep passed it in " + b->reader.name() +
                       " (sort both files alike, or give -g)");
    if (b->lexicographicUsed && !aTrack_.lexicographic)
      aReader_->reject(outOfOrder + aTrack_.current +
                       " is not in byte order, which sequences that only "
                       "one file has need (or give -g)");
  }
}

void Sweep::skipSequence(BStream &b) {
  const std::string skipped = b.headSequence;
  while (!b.ended && b.headSequence == skipped)
    advance(b);
  b.passed.insert(skipped);
}

void Sweep::catchUp(BStream &b, const QueryView &a, std::string_view sequence) {
  // Under --bedtools a zero-length record is searched one base wider, so
  // a record may reach one base before its start.
  const std::int64_t reach = widen_ ? 1 : 0;
  while (!b.ended) {
    if (b.headSequence == sequence) {
      while (!b.ended && b.headSequence == sequence &&
             b.head.readBegin - reach < a.record.end) {
        if (b.cached == b.cache.size())
          b.cache.emplace_back();
        std::swap(b.cache[b.cached++], b.head);
        advance(b);
      }
      return;
    }
    bool behind;
    if (genome_) {
      behind = *genome_->rankOf(b.headSequence) < aTrack_.rank;
    } else if (aTrack_.lexicographic && b.track.lexicographic) {
      // Sequences only one file has: bedtools takes the order to be byte
      // order while both files keep to it.
      behind = b.headSequence < sequence;
      b.lexicographicUsed = b.lexicographicUsed || behind;
    } else {
      behind = false;
    }
    if (!behind)
      return; // B's head comes after A's sequence: it waits
    skipSequence(b);
  }
}

void Sweep::collect(BStream &b, const QueryView &a, bool counted,
                    std::vector<std::int64_t> &counts,
                    std::vector<Overlap> &overlaps) {
  // Records ending before A's records start can overlap no more of them:
  // passed over, and moved out once they are half the held ones, so that
  // the others stay in order without being moved each time. Moved before
  // the views of a's overlaps are taken, which moving would spoil.
  const std::int64_t finished = a.record.readBegin - (widen_ ? 1 : 0);
  if (b.dead * 2 > b.cached) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < b.cached; ++k)
      if (b.cache[k].end > finished) {
        if (kept != k)
          std::swap(b.cache[kept], b.cache[k]);
        ++kept;
      }
    b.cached = kept;
  }
  std::int64_t &count = counts[counts.size() == 1 ? 0 : b.file];
  b.dead = 0;
  for (std::size_t k = 0; k < b.cached; ++k) {
    const Held &held = b.cache[k];
    if (held.end <= finished) {
      ++b.dead;
      continue;
    }
    // Half-open: a record [p, p) holds no base and overlaps nothing.
    if (std::max(held.begin, a.record.begin) >=
        std::min(held.end, a.record.end))
      continue;
    if (counted) {
      ++count;
      continue;
    }
    Overlap overlap{held.view(b.file), 0};
    if (rules_.accepts(a.record, overlap.b, overlap.bases))
      overlaps.push_back(overlap);
  }
}

void Sweep::drain(BStream &b) {
  // bedtools reads every B file to its end, checking its order; records of
  // sequences A never reached then come alone, in byte order.
  const std::string last = aTrack_.current;
  while (!b.ended && b.headSequence == last)
    advance(b);
  if (aTrack_.started)
    b.passed.insert(last);
  while (!b.ended) {
    if (!genome_) {
      if (!aTrack_.lexicographic || !b.track.lexicographic)
        b.reader.reject(outOfOrder + b.headSequence + " is not in " +
                        aReader_->name() +
                        ", and one of the files is not in byte order (give "
                        "-g)");
      b.lexicographicUsed = true;
    }
    skipSequence(b);
  }
}

bool Sweep::flushIfFull(bool force) {
  if (!force && out_.size() < (std::size_t{1} << 17))
    return true;
  const bool written = sink_.write(out_.view());
  out_.clear();
  return written;
}

void Sweep::run() {
  if (options_.genome)
    genome_.emplace(*options_.genome);
  ReadOptions aOptions;
  aOptions.keepHeader = options_.header;
  aOptions.extras = rules_.extras();
  const FileFormat aFormat = *formatOf(options_.aPath, options_.aFormat);
  aReader_ =
      std::make_unique<IntervalReader>(options_.aPath, aFormat, aOptions);
  openB();
  const BStream &first = *bs_.front();
  const AnswerWriter writer(
      options_, aReader_->format(),
      BFileLabels::of(options_, first.reader.format().format(),
                      first.reader.records() > 0 ? first.head.line
                                                 : std::string_view()));
  IntervalRecord record;
  std::vector<Overlap> overlaps;
  // -c, -C, -u and -v where every overlap found counts need numbers only.
  const bool counted = writer.countsOnly() && rules_.acceptsAll();
  std::vector<std::int64_t> counts(
      options_.countPerFile ? bs_.size() : std::size_t{1}, 0);
  bool headerTaken = false;
  const auto takeHeader = [&] {
    if (!headerTaken) {
      out_.append(aReader_->takeHeader());
      headerTaken = true;
    }
  };
  try {
    while (aReader_->next(record)) {
      takeHeader();
      progress_.add(1);
      if (!aTrack_.started || aTrack_.current != record.sequence)
        startSequence(record.sequence);
      else if (record.begin < aPreviousBegin_)
        aReader_->reject(outOfOrder +
                         std::string("starts before the record before it "
                                     "on ") +
                         aTrack_.current);
      aPreviousBegin_ = record.begin;
      QueryView a;
      a.record.line = record.line;
      a.record.begin = a.record.readBegin = record.begin;
      a.record.end = a.record.readEnd = record.end;
      a.zeroLength = record.begin == record.end;
      if (widen_ && a.zeroLength) {
        --a.record.begin;
        ++a.record.end;
      }
      a.record.strand = record.strand;
      a.record.blocks = record.blocks;
      a.coordinatesFrom = record.coordinatesFrom;
      a.coordinatesTo = record.coordinatesTo;
      overlaps.clear();
      std::fill(counts.begin(), counts.end(), 0);
      for (auto &b : bs_) {
        catchUp(*b, a, record.sequence);
        collect(*b, a, counted, counts, overlaps);
      }
      if (counted)
        writer.writeCounts(a.record.line, counts, out_);
      else
        writer.write(a, overlaps, out_);
      if (!flushIfFull())
        return;
    }
    takeHeader();
    for (auto &b : bs_)
      drain(*b);
  } catch (const DataError &) {
    flushIfFull(true);
    throw;
  }
  flushIfFull(true);
}

} // namespace

int runSortedSweep(const IntersectOptions &options, int output,
                   std::FILE *errors, const char *program) {
  Sweep sweep(options, output, errors, program);
  try {
    sweep.run();
  } catch (const DataError &error) {
    sweep.finishProgress();
    if (!sweep.writeFailure().empty()) {
      std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                   sweep.writeFailure().c_str());
      return support::exitFailure;
    }
    std::fprintf(errors, "%s: %s\n", program, error.what());
    return support::exitFailure;
  }
  sweep.finishProgress();
  if (!sweep.writeFailure().empty()) {
    std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                 sweep.writeFailure().c_str());
    return support::exitFailure;
  }
  return support::exitDone;
}

} // namespace stabbing::intersect
