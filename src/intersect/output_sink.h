// OutputBuffer and OutputSink: output text built without stream formatting
// and written to a file descriptor whole, with every failure reported.
#ifndef STABBING_INTERSECT_OUTPUT_SINK_H
#define STABBING_INTERSECT_OUTPUT_SINK_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace stabbing::intersect {

/// A growing byte buffer for one block's output lines. Appending a view or
/// a number costs a bounds check and a copy; the buffer doubles when full.
class OutputBuffer {
public:
  void append(std::string_view text) {
    char *at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    size_ += text.size();
  }
  void push(char c) {
    *room(1) = c;
    ++size_;
  }
  /// At least n writable bytes at the end; commit(end) takes what was
  /// written up to end.
  char *room(std::size_t n) {
    if (bytes_.size() - size_ < n)
      grow(n);
    return bytes_.data() + size_;
  }
  void commit(const char *end) {
    size_ = static_cast<std::size_t>(end - bytes_.data());
  }
  void appendNumber(std::int64_t value);

  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

private:
  void grow(std::size_t n);
  std::string bytes_;
  std::size_t size_ = 0;
};

/// Writes to a file descriptor it does not own, retrying short writes. A
/// failed write (a full disk, a closed pipe) is reported by write returning
/// false with why() telling the reason; nothing is written after it.
class OutputSink {
public:
  explicit OutputSink(int descriptor) : descriptor_(descriptor) {}
  bool write(std::string_view bytes);
  const std::string &why() const { return why_; }

private:
  int descriptor_;
  std::string why_;
};

} // namespace stabbing::intersect

#endif
