// BAM's part of intersect with htslib: A's alignments answered as BED12
// records and written as BED or as the alignments, and BAM -b files read
// as BED12 lines.
#include "intersect/bam_intersect.h"

#include "intersect/alignment_blocks.h"
#include "intersect/b_index.h"
#include "intersect/bam_input.h"
#include "intersect/bam_output.h"
#include "intersect/block_answer.h"
#include "intersect/output_sink.h"
#include "intersect/progress_line.h"
#include "support/exit_status.h"
#include "support/parallel_for.h"

#include <chrono>
#include <optional>
#include <vector>

namespace stabbing::intersect {

bool bamSupported() { return true; }

namespace {

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

/// What ended a run early: a fault in A or a failed write.
struct Ending {
  std::optional<DataError> fault;
  std::string writeFailure;
};

/// bedtools' warnings for options it ignores with BAM input.
void warnOfIgnored(const IntersectOptions &options, std::FILE *errors,
                   const char *program) {
  if (options.header)
    std::fprintf(errors,
                 "%s: warning: -header is not valid for BAM input: ignored\n",
                 program);
  if (options.bedOutput)
    return;
  if (options.leftJoin)
    std::fprintf(errors,
                 "%s: warning: -loj writes each alignment once with BAM "
                 "output, whether it overlaps or not (-bed writes BED)\n",
                 program);
  else if (options.writeB)
    std::fprintf(errors,
                 "%s: warning: -wb is ignored with BAM output (-bed writes "
                 "BED)\n",
                 program);
}

Ending answerAsBed(const IntersectOptions &options, const IndexedRecords &b,
                   AlignmentBlocks &blocks, ProgressLine &progress,
                   int output) {
  const BlockAnswerer answerer(b, options, RecordFormat(FileFormat::bed));
  OutputSink sink(output);
  // One thread answers in A's order: lines go out 128 KiB at a time.
  const BlockAnswerer::Spill spill = [&](OutputBuffer &out, std::size_t &next) {
    const bool written = sink.write(out.view());
    out.clear();
    next = BlockAnswerer::spillBytes;
    return written;
  };
  QueryBlock block;
  OutputBuffer out;
  Ending ending;
  while (blocks.next(block)) {
    progress.add(static_cast<std::int64_t>(block.records()));
    out.clear();
    if (!answerer.answer(block, out, spill) || !sink.write(out.view())) {
      ending.writeFailure = sink.why();
      break;
    }
    if (blocks.fault()) {
      ending.fault = blocks.fault();
      break;
    }
  }
  return ending;
}

/// Which alignments BAM output writes, by the mode, as bedtools chooses.
enum class Kept { overlapping, lonely, all };

Kept keptBy(const IntersectOptions &options) {
  if (options.report == Report::none)
    return Kept::lonely;
  if (options.leftJoin || options.countPerFile)
    return Kept::all; // -loj and -C
  return Kept::overlapping;
}

/// The options of a -c answer under the same rules: one line per
/// alignment, ending in its number of overlaps that count.
IntersectOptions countingOptions(const IntersectOptions &options) {
  IntersectOptions counting = options;
  counting.report = Report::count;
  counting.countPerFile = false;
  counting.writeA = counting.writeB = counting.writeOverlap = false;
  counting.leftJoin = counting.sortOut = false;
  return counting;
}

Ending answerAsBam(const IntersectOptions &options, const IndexedRecords &b,
                   AlignmentBlocks &blocks, const BamReader &a,
                   ProgressLine &progress, HtsThreads &threads, int output) {
  const Kept kept = keptBy(options);
  // The answerer keeps a reference to its options: they live here.
  const IntersectOptions counting = countingOptions(options);
  const BlockAnswerer answerer(b, counting, RecordFormat(FileFormat::bed));
  BamWriter writer(output, a.header(), options.uncompressedBam, threads);
  QueryBlock block;
  OutputBuffer counts;
  Ending ending;
  bool writing = true;
  while (writing && blocks.next(block)) {
    progress.add(static_cast<std::int64_t>(block.records()));
    counts.clear();
    if (kept != Kept::all)
      answerer.answer(block, counts);
    std::string_view lines = counts.view();
    for (std::size_t k = 0; writing && k < block.records(); ++k) {
      bool keep = true;
      if (kept != Kept::all) {
        const std::size_t end = lines.find('\n');
        // Counts are written without leading zeros.
        const bool overlaps = !lines.substr(0, end).ends_with("\t0");
        lines.remove_prefix(end + 1);
        keep = overlaps == (kept == Kept::overlapping);
      }
      writing = !keep || writer.write(blocks.alignment(k));
    }
    if (writing && blocks.fault())
      ending.fault = blocks.fault();
  }
  // A failed write is told by close, with the output's reason.
  if (!writer.close())
    ending.writeFailure = writer.why();
  return ending;
}

} // namespace

int runBamIntersect(const IntersectOptions &options, int output,
                    std::FILE *errors, const char *program) {
  warnOfIgnored(options, errors, program);
  const unsigned threads = support::threadsFor(options.threads);
  HtsThreads hts(threads);
  std::optional<BamReader> a;
  try {
    a.emplace(options.aPath, hts);
  } catch (const DataError &error) {
    std::fprintf(errors, "%s: %s\n", program, error.what());
    return support::exitFailure;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<IndexedRecords> b =
      indexFilesOfB(options, threads, errors, program);
  if (!b)
    return support::exitFailure;
  const auto answering = std::chrono::steady_clock::now();
  ProgressLine progress(errors, program, options.quiet);
  AlignmentBlocks blocks(*a, *b, options.bedtools, options.blockRecords,
                         !options.bedOutput);
  const Ending ending =
      options.bedOutput
          ? answerAsBed(options, *b, blocks, progress, output)
          : answerAsBam(options, *b, blocks, *a, progress, hts, output);
  progress.finish();
  if (options.timings)
    std::fprintf(errors,
                 "%s: %zu B records read and indexed in %.4f s; BAM A read, "
                 "answered and written in %.4f s\n",
                 program, b->size(), secondsBetween(start, answering),
                 secondsBetween(answering, std::chrono::steady_clock::now()));
  if (!ending.writeFailure.empty()) {
    std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                 ending.writeFailure.c_str());
    return support::exitFailure;
  }
  if (ending.fault) {
    std::fprintf(errors, "%s: %s\n", program, ending.fault->what());
    return support::exitFailure;
  }
  return support::exitDone;
}

std::string bamAsBedLines(const std::string &path, unsigned threads) {
  HtsThreads hts(threads);
  BamReader reader(path, hts);
  const Alignment record = newAlignment();
  std::string lines;
  while (reader.next(*record)) {
    const std::size_t start = lines.size();
    if (bedOfAlignment(*record, reader.header(), lines).mapped)
      lines.push_back('\n');
    else
      lines.resize(start); // overlaps nothing: never written as B
  }
  return lines;
}

} // namespace stabbing::intersect
