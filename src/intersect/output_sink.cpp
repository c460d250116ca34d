// Output buffers and the descriptor they go to.
#include "intersect/output_sink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace stabbing::intersect {

void OutputBuffer::appendNumber(std::int64_t value) {
  char *at = room(24);
  commit(std::to_chars(at, at + 24, value).ptr);
}

void OutputBuffer::grow(std::size_t n) {
  // By half again: a buffer held for its turn stays near what it holds.
  bytes_.resize(std::max(bytes_.size() + bytes_.size() / 2, size_ + n + 4096));
}

bool OutputSink::write(std::string_view bytes) {
  if (!why_.empty())
    return false;
  while (!bytes.empty()) {
    const ssize_t done = ::write(descriptor_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0) {
      why_ = done < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

} // namespace stabbing::intersect
