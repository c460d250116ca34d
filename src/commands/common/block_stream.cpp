// Reading, answering and writing A's blocks, a batch of them at a time.
#include "commands/common/block_stream.h"

#include "intersect/chunk_reader.h"
#include "support/exit_status.h"
#include "support/parallel_for.h"

#include <optional>
#include <string>
#include <vector>

namespace stabbing::commands {

namespace {

/// One chunk of A with what answering it made; its block and scratch are
/// kept from one chunk to the next.
struct Job {
  intersect::TextChunk chunk;
  intersect::QueryBlock block;
  intersect::Inflating inflating;
  intersect::ChunkCut cut;
  OutputBuffer out;
};

/// Cuts the job's chunk into blocks and answers each into its output.
void answerJob(Job &job, std::size_t slot, const CommonOptions &options,
               const RecordFormat &aFormat, const intersect::IndexedRecords &b,
               const BlockAnswer &answer, intersect::ChunkReader &reader) {
  job.out.clear();
  reader.inflate(job.chunk, job.inflating);
  job.cut = intersect::ChunkCut{};
  const std::string_view text = job.chunk.text;
  while (!job.cut.done(text.size())) {
    job.block.cut(text, job.cut, options.blockRecords, aFormat, b, true);
    answer(job.block, job.out, slot);
  }
  reader.release(job.chunk);
}

/// What ends A after the job's lines, if anything: a malformed line, a
/// failed read, damaged data, or the end of its records (an empty fault).
/// linesBefore counts A's lines before the job's, and then after them.
std::optional<std::optional<DataError>>
endAfter(const Job &job, const std::string &name, std::int64_t &linesBefore) {
  linesBefore += job.chunk.linesBefore;
  if (job.cut.fault)
    return DataError(name, linesBefore + job.cut.fault->line,
                     job.cut.fault->why);
  linesBefore += job.cut.lines;
  if (job.cut.ended)
    return std::optional<DataError>();
  if (job.chunk.fault)
    return job.chunk.fault;
  if (!job.chunk.damage.empty())
    return DataError(name, 0,
                     job.chunk.damage + " (after line " +
                         std::to_string(linesBefore) + ")");
  return std::nullopt;
}

} // namespace

std::size_t blockSlots(const CommonOptions &options) {
  const unsigned threads = support::threadsFor(options.threads);
  return threads > 1 ? std::size_t{2} * threads : 1;
}

int streamBlocks(const CommonOptions &options,
                 const intersect::IndexedRecords &b, const BlockAnswer &answer,
                 const Epilogue &epilogue, int output, std::FILE *errors,
                 const char *program) {
  const RecordFormat aFormat(formatOfInput(options.aPath, options.aFormat));
  const unsigned threads = support::threadsFor(options.threads);
  intersect::ChunkReader reader(
      options.aPath, aFormat.format(), options.header,
      intersect::chunkBytesFor(options.aPath, options.blockRecords, threads));
  intersect::OutputSink sink(output);
  // A batch is answered whole before it is written: with twice as many
  // chunks as threads, a slow chunk rarely leaves a thread idle for long.
  std::vector<Job> jobs(blockSlots(options));
  std::optional<DataError> fault;
  std::int64_t lines = 0; // A's lines in the chunks written
  bool ended = false;
  while (!ended) {
    std::size_t filled = 0;
    while (filled < jobs.size() && !ended) {
      if (!reader.next(jobs[filled].chunk))
        ended = true;
      else if (jobs[filled++].chunk.fault)
        ended = true;
    }
    support::parallelFor(threads, filled, [&](std::size_t k) {
      answerJob(jobs[k], k, options, aFormat, b, answer, reader);
    });
    for (std::size_t k = 0; k < filled; ++k) {
      const Job &job = jobs[k];
      if (!sink.write(job.chunk.header) || !sink.write(job.out.view())) {
        std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                     sink.why().c_str());
        return support::exitFailure;
      }
      if (auto end = endAfter(job, reader.name(), lines)) {
        fault = std::move(*end);
        ended = true;
        break;
      }
    }
  }
  if (fault) {
    // A malformed line of A may be what damaged gzip data made of it.
    if (fault->line() > 0)
      if (std::optional<DataError> damage = reader.damage())
        fault = damage;
    std::fprintf(errors, "%s: %s\n", program, fault->what());
    return support::exitFailure;
  }
  if (epilogue) {
    OutputBuffer out;
    epilogue(out);
    if (!sink.write(out.view())) {
      std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                   sink.why().c_str());
      return support::exitFailure;
    }
  }
  return support::exitDone;
}

} // namespace stabbing::commands
