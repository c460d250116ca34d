// Reading, answering and writing, on one thread or on several in order.
#include "intersect/intersect_run.h"

#include "intersect/b_index.h"
#include "intersect/bam_intersect.h"
#include "intersect/block_answer.h"
#include "intersect/chunk_reader.h"
#include "intersect/indexed_records.h"
#include "intersect/output_sink.h"
#include "intersect/progress_line.h"
#include "intersect/query_block.h"
#include "intersect/sorted_sweep.h"
#include "support/exit_status.h"
#include "support/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace stabbing::intersect {

namespace {

/// What stops a run early: a fault in A, a failed write, or the end of A's
/// records before the end of its text. The first one found is the one
/// reported.
struct Stop {
  std::optional<DataError> fault;
  std::string writeFailure;
  std::exception_ptr failure; // out of memory on a worker
  bool finished = false;      // GFF's "##FASTA": no fault
  bool any() const {
    return fault || !writeFailure.empty() || failure || finished;
  }
};

/// One chunk of A on its way through: read, then answered, then written.
struct Job {
  TextChunk chunk;
  OutputBuffer out;
  ChunkCut cut;           // how answering went
  std::size_t number = 0; // in A's order, from 0
  bool answered = false;
};

class Run {
public:
  Run(const IntersectOptions &options, const IndexedRecords &b,
      const RecordFormat &aFormat, int output, std::FILE *errors,
      const char *program, std::size_t chunkBytes)
      : options_(options), b_(b), aFormat_(aFormat),
        answerer_(b, options, aFormat), sink_(output),
        progress_(errors, program, options.quiet),
        reader_(options.aPath, aFormat.format(), options.header, chunkBytes),
        chunkBytes_(chunkBytes) {}

  /// Answers A on this thread, or on `threads` more (as many as the system
  /// gives; on this one when it gives too few): the same output either way.
  Stop run(unsigned threads) {
    Stop stop = threads > 1 ? runOnThreads(threads) : runOnOneThread();
    progress_.finish();
    // A malformed line of A may be what damaged gzip data made of it.
    if (stop.fault && stop.fault->line() > 0)
      if (std::optional<DataError> damage = reader_.damage())
        stop.fault = damage;
    return stop;
  }
  /// The threads that answered: 1 on this one, or the workers started.
  unsigned threadsUsed() const { return threadsUsed_; }

private:
  Stop runOnOneThread();
  Stop runOnThreads(unsigned threads);
  /// Starts the writer and up to `threads` workers, fewer where the system
  /// refuses threads; none at all unless it gives the writer and one worker.
  void startThreads(unsigned threads, std::thread &writer,
                    std::vector<std::thread> &workers);
  /// Ends and joins the workers from `keep` on, before any job is queued.
  void keepWorkers(std::vector<std::thread> &workers, std::size_t keep);

  /// Cuts the job's chunk into blocks and answers them into its output;
  /// false when spill stopped it.
  bool answer(Job &job, QueryBlock &block, Inflating &inflating,
              const BlockAnswerer::Spill &spill) {
    reader_.inflate(job.chunk, inflating);
    job.cut = ChunkCut{};
    const std::string_view text = job.chunk.text;
    bool going = true;
    while (going && !job.cut.done(text.size())) {
      block.cut(text, job.cut, options_.blockRecords, aFormat_, b_,
                options_.bedtools);
      going = answerer_.answer(block, job.out, spill);
    }
    reader_.release(job.chunk);
    return going;
  }
  bool spillInTurn(Job &job, OutputBuffer &out, std::size_t &next);
  /// Writes the job's lines; false when the run must stop after it. Jobs
  /// come in A's order: the lines they cut number A's lines.
  bool write(Job &job, Stop &stop) {
    if (!sink_.write(job.chunk.header) || !sink_.write(job.out.view())) {
      stop.writeFailure = sink_.why();
      return false;
    }
    linesWritten_ += job.chunk.linesBefore;
    progress_.add(job.cut.records);
    if (job.cut.fault) {
      stop.fault.emplace(reader_.name(), linesWritten_ + job.cut.fault->line,
                         job.cut.fault->why);
      return false;
    }
    linesWritten_ += job.cut.lines;
    if (job.cut.ended) {
      stop.finished = true;
      return false;
    }
    if (job.chunk.fault) {
      stop.fault = job.chunk.fault;
      return false;
    }
    if (!job.chunk.damage.empty()) {
      stop.fault.emplace(reader_.name(), 0,
                         job.chunk.damage + " (after line " +
                             std::to_string(linesWritten_) + ")");
      return false;
    }
    return true;
  }
  /// Answers jobs until A ends, the run stops or fewer workers than
  /// index + 1 are wanted.
  void work(std::size_t index);
  void writeInOrder();

  const IntersectOptions &options_;
  const IndexedRecords &b_;
  RecordFormat aFormat_;
  BlockAnswerer answerer_;
  OutputSink sink_;
  ProgressLine progress_; // on the thread that writes
  ChunkReader reader_;
  std::size_t chunkBytes_;
  std::int64_t linesWritten_ = 0; // lines of A in the jobs written

  // Shared between the threads of runOnThreads, under mutex_.
  std::mutex mutex_;
  std::condition_variable workReady_, answerReady_, roomReady_;
  std::deque<std::unique_ptr<Job>> unwritten_; // in A's order
  std::deque<Job *> unanswered_;               // in A's order
  // Written jobs, kept with their buffers for the blocks to come: memory
  // once touched is used again instead of new memory being touched.
  std::vector<std::unique_ptr<Job>> spare_;
  std::condition_variable turnReady_;
  std::size_t written_ = 0; // jobs written whole
  std::size_t heldPerJob_ = 0;
  bool readingDone_ = false;
  Stop stop_;
  std::size_t workersWanted_ = 0;
  unsigned threadsUsed_ = 1;
};

Stop Run::runOnOneThread() {
  Stop stop;
  Job job;
  QueryBlock block;
  Inflating inflating;
  // Lines are written 128 KiB at a time: one thread answers
  // in A's order, and a chunk with many overlaps need not be held whole.
  const BlockAnswerer::Spill spill = [&](OutputBuffer &out, std::size_t &next) {
    const bool written = sink_.write(out.view());
    out.clear();
    next = BlockAnswerer::spillBytes;
    return written;
  };
  while (reader_.next(job.chunk)) {
    job.out.clear();
    if (!sink_.write(job.chunk.header)) {
      stop.writeFailure = sink_.why();
      break;
    }
    job.chunk.header.clear();
    if (!answer(job, block, inflating, spill) || !write(job, stop)) {
      if (!stop.any())
        stop.writeFailure = sink_.why();
      break;
    }
  }
  return stop;
}

bool Run::spillInTurn(Job &job, OutputBuffer &out, std::size_t &next) {
  {
    std::unique_lock lock(mutex_);
    if (written_ != job.number) {
      // Not this job's turn yet: hold its lines up to its share of memory,
      // then wait until every job before it is written.
      if (out.size() < heldPerJob_) {
        next = out.size() + BlockAnswerer::spillBytes;
        return true;
      }
      turnReady_.wait(lock,
                      [&] { return stop_.any() || written_ == job.number; });
    }
    if (stop_.any())
      return false;
  }
  // Every job before this one is written, and the writer leaves this one
  // alone until it is answered: its lines may go out now.
  if (!sink_.write(job.chunk.header) || !sink_.write(out.view())) {
    const std::lock_guard lock(mutex_);
    if (!stop_.any())
      stop_.writeFailure = sink_.why();
    workReady_.notify_all();
    answerReady_.notify_all();
    roomReady_.notify_all();
    turnReady_.notify_all();
    return false;
  }
  job.chunk.header.clear();
  out.clear();
  next = BlockAnswerer::spillBytes;
  return true;
}

void Run::work(std::size_t index) {
  QueryBlock block;
  Inflating inflating;
  while (true) {
    Job *job = nullptr;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] {
        return !unanswered_.empty() || readingDone_ || stop_.any() ||
               index >= workersWanted_;
      });
      if (stop_.any() || unanswered_.empty() || index >= workersWanted_)
        return;
      job = unanswered_.front();
      unanswered_.pop_front();
    }
    try {
      const BlockAnswerer::Spill spill = [&](OutputBuffer &out,
                                             std::size_t &next) {
        return spillInTurn(*job, out, next);
      };
      answer(*job, block, inflating, spill);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!stop_.any())
        stop_.failure = std::current_exception();
      turnReady_.notify_all();
      answerReady_.notify_all();
      workReady_.notify_all();
      roomReady_.notify_all();
      return;
    }
    const std::lock_guard lock(mutex_);
    job->answered = true;
    answerReady_.notify_all();
  }
}

void Run::writeInOrder() {
  while (true) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      answerReady_.wait(lock, [&] {
        return stop_.any() || (unwritten_.empty() && readingDone_) ||
               (!unwritten_.empty() && unwritten_.front()->answered);
      });
      if (stop_.any() || unwritten_.empty())
        return;
      job = std::move(unwritten_.front());
      unwritten_.pop_front();
      roomReady_.notify_all();
    }
    Stop stop;
    const bool going = write(*job, stop);
    const std::lock_guard lock(mutex_);
    if (!going) {
      if (!stop_.any())
        stop_ = stop;
      workReady_.notify_all();
      roomReady_.notify_all();
      turnReady_.notify_all();
      return;
    }
    ++written_;
    job->out.clear();
    job->answered = false;
    spare_.push_back(std::move(job));
    turnReady_.notify_all();
  }
}

void Run::startThreads(unsigned threads, std::thread &writer,
                       std::vector<std::thread> &workers) {
  // Thread and address-space limits refuse threads: the run goes on with
  // those made.
  workersWanted_ = threads;
  bool refused = false;
  try {
    writer = std::thread([this] { writeInOrder(); });
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([this, t] { work(t); });
  } catch (const std::system_error &) {
    refused = true;
  } catch (const std::bad_alloc &) {
    refused = true;
  }
  if (refused) {
    // The limit is reached, the stacks of the threads made having taken
    // what it allows: a quarter of them go again, so that the blocks they
    // answer find room (a block needs less than a quarter of a stack).
    keepWorkers(workers, workers.size() - workers.size() / 4);
  }
  if (writer.joinable() && workers.empty()) {
    // Nothing is queued yet: the writer ends as soon as it looks.
    {
      const std::lock_guard lock(mutex_);
      readingDone_ = true;
      answerReady_.notify_all();
    }
    writer.join();
    readingDone_ = false;
  }
}

void Run::keepWorkers(std::vector<std::thread> &workers, std::size_t keep) {
  {
    const std::lock_guard lock(mutex_);
    workersWanted_ = keep;
    workReady_.notify_all();
  }
  for (std::size_t k = keep; k < workers.size(); ++k)
    workers[k].join();
  workers.resize(keep);
}

Stop Run::runOnThreads(unsigned threads) {
  std::thread writer;
  std::vector<std::thread> workers;
  startThreads(threads, writer, workers);
  if (workers.empty())
    return runOnOneThread();
  threadsUsed_ = static_cast<unsigned>(workers.size());
  // Enough blocks in flight to keep every thread busy while the writer
  // waits for the oldest; more would only hold memory.
  const std::size_t inFlight = workers.size() + 2;
  // Lines held back for A's order: about a quarter of B's size in all,
  // shared out over the chunks in flight, but at least a few times a
  // chunk's text each, so that where every line of A writes one (-c, -u)
  // no chunk waits; a chunk that reaches its share waits for its turn, then
  // writes as it goes. Set before the first job is handed out under the
  // lock, so every worker sees it.
  heldPerJob_ = std::max(b_.textBytes() / 4 / inFlight, 4 * chunkBytes_);
  std::size_t number = 0;
  std::exception_ptr readFailure; // out of memory while reading
  try {
    while (true) {
      std::unique_ptr<Job> job;
      {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
          job = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!job)
        job = std::make_unique<Job>();
      if (!reader_.next(job->chunk))
        break;
      job->number = number++;
      const bool last = job->chunk.fault.has_value();
      std::unique_lock lock(mutex_);
      roomReady_.wait(
          lock, [&] { return unwritten_.size() < inFlight || stop_.any(); });
      if (stop_.any())
        break;
      unanswered_.push_back(job.get());
      unwritten_.push_back(std::move(job));
      workReady_.notify_one();
      if (last)
        break;
    }
  } catch (...) {
    readFailure = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    if (readFailure && !stop_.any())
      stop_.failure = readFailure;
    readingDone_ = true;
    workReady_.notify_all();
    answerReady_.notify_all();
    turnReady_.notify_all();
  }
  for (std::thread &worker : workers)
    worker.join();
  writer.join();
  return stop_;
}

} // namespace

int runIntersect(const IntersectOptions &options, int output, std::FILE *errors,
                 const char *program) {
  if (isBam(options.aPath, options.aBam))
    return runBamIntersect(options, output, errors, program);
  // A saved index of B is asked as it is: its answers come in B's order,
  // which is what the sweep of sorted files writes. The sweep reads text
  // files: BAM ones are answered from the index too.
  const bool savedB = std::any_of(options.bPaths.begin(), options.bPaths.end(),
                                  IndexedRecords::isSaved);
  if (options.sorted && !savedB && !anyBamB(options))
    return runSortedSweep(options, output, errors, program);
  const RecordFormat aFormat(*formatOf(options.aPath, options.aFormat));
  unsigned threads = options.threads;
  if (threads == 0)
    threads = support::usableProcessors();
  const std::unique_ptr<IndexedRecords> b =
      indexFilesOfB(options, threads, errors, program);
  if (!b)
    return support::exitFailure;
  const auto answering = std::chrono::steady_clock::now();
  Run run(options, *b, aFormat, output, errors, program,
          chunkBytesFor(options.aPath, options.blockRecords, threads));
  const Stop stop = run.run(threads);
  if (options.timings) {
    const IndexedRecords::Phases &phases = b->phases();
    std::fprintf(errors,
                 "%s: %zu B records; reading B %.4f s, parsing %.4f s, "
                 "indexing %.4f s; reading, answering and writing A %.4f s (%u "
                 "threads)\n",
                 program, b->size(), phases.read, phases.parse, phases.build,
                 std::chrono::duration<double>(
                     std::chrono::steady_clock::now() - answering)
                     .count(),
                 run.threadsUsed());
  }
  if (stop.failure)
    std::rethrow_exception(stop.failure);
  if (!stop.writeFailure.empty()) {
    std::fprintf(errors, "%s: cannot write the output: %s\n", program,
                 stop.writeFailure.c_str());
    return support::exitFailure;
  }
  if (stop.fault) {
    std::fprintf(errors, "%s: %s\n", program, stop.fault->what());
    return support::exitFailure;
  }
  return support::exitDone;
}

} // namespace stabbing::intersect
