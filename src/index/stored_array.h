// StoredArray: one of an index's arrays, built in a vector the index owns or
// lying in memory it maps (a saved index), read the same way either way.
#ifndef STABBING_INDEX_STORED_ARRAY_H
#define STABBING_INDEX_STORED_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stabbing::index_internal {

/// An array of an index. While it is built it is a vector (vector());
/// seal() then points the reads at the vector as it stands. A saved index's
/// array is mapped instead: reads go to memory the array does not own, which
/// whoever mapped it keeps alive. Reads cost what a pointer's do.
template <class T> class StoredArray {
public:
  /// The vector the array is built in. Reads see its changes only once
  /// seal() is called.
  std::vector<T> &vector() { return owned_; }
  void seal() { view_ = owned_; }
  /// The array as it lies at mapped, its own vector given back.
  void map(std::span<const T> mapped) {
    owned_ = {};
    view_ = mapped;
  }

  const T *data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const T &operator[](std::size_t k) const { return view_[k]; }
  std::span<const T> span() const { return view_; }
  /// The bytes the array takes: its vector's capacity, or what it maps.
  std::int64_t heldBytes() const {
    return static_cast<std::int64_t>(
        (view_.data() == owned_.data() ? owned_.capacity() : view_.size()) *
        sizeof(T));
  }

private:
  std::vector<T> owned_;
  std::span<const T> view_;
};

} // namespace stabbing::index_internal

#endif
