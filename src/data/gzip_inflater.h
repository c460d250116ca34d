// GzipInflater: inflates one gzip member at a time, through ISA-L's igzip
// where the build has it and through zlib otherwise.
#ifndef STABBING_DATA_GZIP_INFLATER_H
#define STABBING_DATA_GZIP_INFLATER_H

#include <stabbing/interval_reader.h>

#include <cstddef>
#include <memory>
#include <string>

namespace stabbing::data {

/// Which library inflates (public, in <stabbing/interval_reader.h>).
using stabbing::Inflation;

/// The state of inflating a gzip stream member by member: the caller feeds
/// input and output room, notices a member's end and calls nextMember()
/// before the next one. Owns the library's state; not for sharing between
/// threads.
class GzipInflater {
public:
  struct Step {
    std::size_t consumed = 0; ///< input bytes used
    std::size_t produced = 0; ///< output bytes written
    bool memberEnded = false; ///< the member's trailer was read and checked
    /// Empty unless the data is corrupt: what the library said.
    std::string corrupt;
  };

  virtual ~GzipInflater() = default;
  /// Inflates from in into out (outSize > 0; inSize may be 0, to take what
  /// the library holds back). A step that neither consumes nor produces
  /// needs more input.
  virtual Step inflate(const unsigned char *in, std::size_t inSize, char *out,
                       std::size_t outSize) = 0;
  /// Starts a member anew after the last one ended.
  virtual void nextMember() = 0;
};

/// Throws std::bad_alloc when the library cannot get memory.
std::unique_ptr<GzipInflater> makeGzipInflater(Inflation inflation);

} // namespace stabbing::data

#endif
