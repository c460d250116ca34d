// Reading, answering and writing A's blocks, a batch of them at a time.
#include "commands/common/block_stream.h"

#include "support/parallel_for.h"

#include <optional>
#include <vector>

namespace stabbing::commands {

namespace {

struct Job {
  QueryBlock block;
  OutputBuffer out;
};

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
  intersect::BlockReader reader(options.aPath, aFormat.format(),
                                options.blockRecords, options.header);
  intersect::OutputSink sink(output);
  const unsigned threads = support::threadsFor(options.threads);
  // A batch is answered whole before it is written: with twice as many
  // blocks as threads, a slow block rarely leaves a thread idle for long.
  std::vector<Job> jobs(blockSlots(options));
  std::optional<DataError> fault;
  bool ended = false;
  while (!ended && !fault) {
    std::size_t filled = 0;
    while (filled < jobs.size()) {
      if (!reader.next(jobs[filled].block)) {
        ended = true;
        break;
      }
      if (jobs[filled++].block.fault) {
        ended = true;
        break;
      }
    }
    support::parallelFor(threads, filled, [&](std::size_t k) {
      Job &job = jobs[k];
      job.out.clear();
      job.block.parse(aFormat, b, true, reader.name());
      answer(job.block, job.out, k);
    });
    for (std::size_t k = 0; k < filled; ++k) {
      const Job &job = jobs[k];
      if (!sink.write(job.block.header) || !sink.write(job.out.view())) {
        std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                     sink.why().c_str());
        return 1;
      }
      if (job.block.fault) {
        fault = job.block.fault;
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
    return 1;
  }
  if (epilogue) {
    OutputBuffer out;
    epilogue(out);
    if (!sink.write(out.view())) {
      std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                   sink.why().c_str());
      return 1;
    }
  }
  return 0;
}

} // namespace stabbing::commands
