// Writing BAM through htslib to a duplicate of the output descriptor.
#include "intersect/bam_output.h"

#include <htslib/hfile.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stabbing::intersect {

BamWriter::BamWriter(int descriptor, const sam_hdr_t &header, bool uncompressed,
                     HtsThreads &threads)
    : header_(header) {
  errno = 0;
  const int copy = dup(descriptor);
  hFILE *stream = copy >= 0 ? hdopen(copy, "w") : nullptr;
  if (stream == nullptr) {
    if (copy >= 0)
      ::close(copy);
    fail("the output could not be opened for BAM");
    return;
  }
  file_.reset(
      hts_hopen(stream, "standard output", uncompressed ? "wb0" : "wb"));
  if (!file_) {
    hclose_abruptly(stream);
    fail("the output could not be opened for BAM");
    return;
  }
  threads.attach(file_.get());
  if (sam_hdr_write(file_.get(), &header_) < 0)
    fail("the BAM header could not be written");
}

bool BamWriter::fail(const char *what) {
  // htslib leaves errno as the system set it where a system call failed.
  if (why_.empty())
    why_ = errno != 0 ? std::strerror(errno) : what;
  return false;
}

bool BamWriter::write(const bam1_t &record) {
  if (!why_.empty())
    return false;
  errno = 0;
  if (sam_write1(file_.get(), &header_, &record) < 0)
    return fail("a write failed");
  return true;
}

bool BamWriter::close() {
  if (!file_)
    return why_.empty();
  errno = 0;
  const int status = hts_close(file_.release());
  if (status != 0)
    fail("a write failed");
  return why_.empty();
}

} // namespace stabbing::intersect
