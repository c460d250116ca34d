// Writing BAM through htslib, into a pipe drained to the output.
#include "intersect/bam_output.h"

#include <htslib/hfile.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace stabbing::intersect {

// Sends alignments through htslib into a pipe, whose other end a thread reads and copies to the
// output. The constructor starts that thread before htslib writes the header, so a full pipe has a
// reader. Failures on htslib's side are kept in why_ and the output's in outputFailed_; close
// joins the thread and then settles which reason is told.
BamWriter::BamWriter(int descriptor, const sam_hdr_t &header, bool uncompressed,
                     HtsThreads &threads)
    : sink_(descriptor), header_(header) {
  errno = 0;
  int ends[2];
  if (pipe(ends) != 0) {
    fail("the output could not be opened for BAM");
    return;
  }
  try {
    drainer_ = std::thread([this, from = ends[0]] { drain(from); });
  } catch (const std::system_error &error) {
    ::close(ends[0]);
    ::close(ends[1]);
    why_ = error.what();
    return;
  }
  hFILE *stream = hdopen(ends[1], "w");
  if (stream == nullptr)
    ::close(ends[1]); // the drainer then sees the pipe end
  else
    file_.reset(
        hts_hopen(stream, "standard output", uncompressed ? "wb0" : "wb"));
  if (stream != nullptr && !file_)
    hclose_abruptly(stream);
  if (!file_) {
    fail("the output could not be opened for BAM");
    return;
  }
  threads.attach(file_.get());
  if (sam_hdr_write(file_.get(), &header_) < 0)
    fail("the BAM header could not be written");
}

BamWriter::~BamWriter() { close(); }

void BamWriter::drain(int from) {
  std::vector<char> buffer(std::size_t{1} << 16);
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    // Reading goes on after a failed write, with the bytes dropped: if it stopped, htslib would
    // block on a full pipe or write to one with no reader.
    if (!outputFailed_.load(std::memory_order_relaxed) &&
        !sink_.write({buffer.data(), static_cast<std::size_t>(got)}))
      outputFailed_.store(true, std::memory_order_relaxed);
  }
  ::close(from);
}

bool BamWriter::fail(const char *what) {
  // htslib leaves errno as the system set it where a system call failed.
  if (why_.empty())
    why_ = errno != 0 ? std::strerror(errno) : what;
  return false;
}

bool BamWriter::write(const bam1_t &record) {
  // A constructor that failed left why_ set, so a null file_ does not reach sam_write1.
  if (!why_.empty() || outputFailed_.load(std::memory_order_relaxed))
    return false;
  errno = 0;
  if (sam_write1(file_.get(), &header_, &record) < 0)
    return fail("a write failed");
  return true;
}

bool BamWriter::close() {
  if (file_) {
    errno = 0;
    // This must come before the join: closing the write end is what lets drain read 0 and finish.
    // release() leaves file_ null, so a second close, as from the destructor, skips this step.
    if (hts_close(file_.release()) != 0)
      fail("a write failed");
  }
  if (drainer_.joinable()) {
    drainer_.join();
    // The output's own failure is the one to tell.
    if (outputFailed_.load(std::memory_order_relaxed))
      why_ = sink_.why();
  }
  return why_.empty();
}

} // namespace stabbing::intersect
