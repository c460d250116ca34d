// Reading, answering and writing, on one thread or on several in order.
#include "intersect/intersect_run.h"

#include "intersect/block_answer.h"
#include "intersect/indexed_records.h"
#include "intersect/output_sink.h"
#include "intersect/query_block.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tamo::intersect {

namespace {

RecordFormat formatOf(const std::string &path,
                      const std::optional<data::FileFormat> &given) {
  // parseIntersectOptions made sure one of them says it.
  return RecordFormat(given ? *given : *data::formatOfPath(path));
}

/// What stops a run early: a fault in A or a failed write. The first one
/// found is the one reported.
struct Stop {
  std::optional<data::DataError> fault;
  std::string writeFailure;
  std::exception_ptr failure; // out of memory on a worker
  bool any() const { return fault || !writeFailure.empty() || failure; }
};

/// One block on its way through: read, then answered, then written.
struct Job {
  QueryBlock block;
  OutputBuffer out;
  bool answered = false;
};

class Run {
public:
  Run(const IntersectOptions &options, const IndexedRecords &b,
      const RecordFormat &aFormat, int output)
      : options_(options), b_(b), aFormat_(aFormat),
        answerer_(b, options, aFormat), sink_(output),
        reader_(options.aPath, aFormat, options.blockRecords, options.header) {}

  Stop runOnOneThread();
  Stop runOnThreads(unsigned threads);

private:
  void answer(Job &job) const {
    job.block.parse(aFormat_, b_, options_.bedtools, options_.aPath);
    answerer_.answer(job.block, job.out);
  }
  /// Writes the job's lines; false when the run must stop after it.
  bool write(Job &job, Stop &stop) {
    if (!sink_.write(job.block.header) || !sink_.write(job.out.view())) {
      stop.writeFailure = sink_.why();
      return false;
    }
    if (job.block.fault) {
      stop.fault = job.block.fault;
      return false;
    }
    return true;
  }
  void work();
  void writeInOrder();

  const IntersectOptions &options_;
  const IndexedRecords &b_;
  RecordFormat aFormat_;
  BlockAnswerer answerer_;
  OutputSink sink_;
  BlockReader reader_;

  // Shared between the threads of runOnThreads, under mutex_.
  std::mutex mutex_;
  std::condition_variable workReady_, answerReady_, roomReady_;
  std::deque<std::unique_ptr<Job>> unwritten_; // in A's order
  std::deque<Job *> unanswered_;               // in A's order
  bool readingDone_ = false;
  Stop stop_;
};

Stop Run::runOnOneThread() {
  Stop stop;
  Job job;
  while (reader_.next(job.block)) {
    job.out.clear();
    answer(job);
    if (!write(job, stop))
      break;
  }
  return stop;
}

void Run::work() {
  while (true) {
    Job *job = nullptr;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] {
        return !unanswered_.empty() || readingDone_ || stop_.any();
      });
      if (stop_.any() || unanswered_.empty())
        return;
      job = unanswered_.front();
      unanswered_.pop_front();
    }
    try {
      answer(*job);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!stop_.any())
        stop_.failure = std::current_exception();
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
    if (!write(*job, stop)) {
      const std::lock_guard lock(mutex_);
      stop_ = stop;
      workReady_.notify_all();
      roomReady_.notify_all();
      return;
    }
  }
}

Stop Run::runOnThreads(unsigned threads) {
  // Enough blocks in flight to keep every thread busy while the writer
  // waits for the oldest; more would only hold memory.
  const std::size_t inFlight = 2 * static_cast<std::size_t>(threads) + 2;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([this] { work(); });
  std::thread writer([this] { writeInOrder(); });
  while (true) {
    auto job = std::make_unique<Job>();
    if (!reader_.next(job->block))
      break;
    const bool last = job->block.fault.has_value();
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
  {
    const std::lock_guard lock(mutex_);
    readingDone_ = true;
    workReady_.notify_all();
    answerReady_.notify_all();
  }
  for (std::thread &worker : workers)
    worker.join();
  writer.join();
  return stop_;
}

} // namespace

int runIntersect(const IntersectOptions &options, int output,
                 std::FILE *errors) {
  std::vector<InputFile> files;
  for (const std::string &path : options.bPaths)
    files.push_back({path, formatOf(path, options.bFormat)});
  const RecordFormat aFormat = formatOf(options.aPath, options.aFormat);
  unsigned threads = options.threads;
  if (threads == 0)
    threads = std::max(1u, std::thread::hardware_concurrency());
  std::unique_ptr<IndexedRecords> b;
  try {
    b = std::make_unique<IndexedRecords>(files, options.bedtools, threads);
  } catch (const data::DataError &error) {
    std::fprintf(errors, "stabbing-intersect: %s\n", error.what());
    return 1;
  }
  Run run(options, *b, aFormat, output);
  const Stop stop =
      threads == 1 ? run.runOnOneThread() : run.runOnThreads(threads);
  if (stop.failure)
    std::rethrow_exception(stop.failure);
  if (!stop.writeFailure.empty()) {
    std::fprintf(errors, "stabbing-intersect: cannot write the output: %s\n",
                 stop.writeFailure.c_str());
    return 1;
  }
  if (stop.fault) {
    std::fprintf(errors, "stabbing-intersect: %s\n", stop.fault->what());
    return 1;
  }
  return 0;
}

} // namespace tamo::intersect
