// BamWriter: alignments written as BAM with htslib to a descriptor, every
// failure reported.
#ifndef STABBING_INTERSECT_BAM_OUTPUT_H
#define STABBING_INTERSECT_BAM_OUTPUT_H

#include "intersect/bam_input.h"
#include "intersect/output_sink.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace stabbing::intersect {

/// Writes a BAM stream, a header and then alignments, to a descriptor it
/// does not own: compressed at htslib's default level, or in uncompressed
/// BGZF blocks (level 0, as bedtools -ubam writes them). htslib writes into
/// a pipe that a thread of the writer's copies to the descriptor: after a
/// failed write that thread drops the rest, so that htslib's own writes
/// never fail (a stream whose writes failed it cannot free). A failure to
/// start, write or close is reported by write or close returning false,
/// with why() telling the reason. One thread at a time calls it.
class BamWriter {
public:
  BamWriter(int descriptor, const sam_hdr_t &header, bool uncompressed,
            HtsThreads &threads);
  ~BamWriter();
  BamWriter(const BamWriter &) = delete;
  BamWriter &operator=(const BamWriter &) = delete;

  /// False once the output failed; nothing is written after.
  bool write(const bam1_t &record);
  /// Writes what is buffered and ends the stream; false when that or an
  /// earlier step failed.
  bool close();
  /// The first failure's reason, once write or close returned false.
  const std::string &why() const { return why_; }

private:
  /// Copies the pipe's bytes to the output until htslib closes the pipe.
  void drain(int from);
  /// Keeps the first failure's reason: errno's, else what.
  bool fail(const char *what);

  OutputSink sink_; // the drain thread's until it is joined
  std::atomic<bool> outputFailed_{false};
  std::thread drainer_;
  std::unique_ptr<htsFile, HtsDeleter> file_;
  const sam_hdr_t &header_;
  std::string why_;
};

} // namespace stabbing::intersect

#endif
