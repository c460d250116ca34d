// WaitingRecords: B's records as they wait for their index.
#ifndef STABBING_INTERSECT_WAITING_RECORDS_H
#define STABBING_INTERSECT_WAITING_RECORDS_H

#include "intersect/raw_array.h"

#include <stabbing/interval_index.h>

#include <cstdint>
#include <cstring>

namespace stabbing::intersect {

/// Records as they wait for their index, in the order parsed: 12 bytes
/// each while every coordinate and id fits 32 bits (nearly always: a
/// genome's sequences are shorter than 4 Gb), 24 from the first that does
/// not. Indexes are built from columns of them as they lie.
class WaitingRecords {
public:
  void add(std::int64_t begin, std::int64_t end, RecordId id) {
    if (wide_.empty() && fitsNarrow(begin) && fitsNarrow(end) &&
        fitsNarrow(id)) {
      narrow_.push_back({static_cast<std::uint32_t>(begin),
                         static_cast<std::uint32_t>(end),
                         static_cast<std::uint32_t>(id)});
      return;
    }
    widen();
    wide_.push_back({begin, end, id});
  }
  std::size_t size() const { return narrow_.size() + wide_.size(); }
  bool isWide() const { return !wide_.empty(); }
  /// Room for n records, wide or narrow, to be written by copy().
  void allocate(std::size_t n, bool wide) {
    if (wide) {
      wide_.room(n);
      wide_.grew(n);
    } else {
      narrow_.room(n);
      narrow_.grew(n);
    }
  }
  /// Copies `count` records of from, from its record `first` on, over
  /// this one's from record `to` on. REQUIRES: this one is wide if from is.
  void copy(const WaitingRecords &from, std::size_t first, std::size_t count,
            std::size_t to) {
    if (from.isWide()) {
      std::memcpy(wideAt(to), from.wide_.data() + first, count * sizeof(Wide));
    } else if (isWide()) {
      for (std::size_t k = 0; k < count; ++k)
        wideAt(to)[k] = wideOf(from.narrow_[first + k]);
    } else {
      std::memcpy(narrowAt(to), from.narrow_.data() + first,
                  count * sizeof(Narrow));
    }
  }
  /// The index of `count` records from record `first` on; with codes, each
  /// record's sequence code (count of them), else all on one sequence.
  IntervalIndex index(std::size_t first, std::size_t count,
                      const std::uint32_t *codes = nullptr) const {
    if (isWide())
      return columns(wide_.data() + first, count, sizeof(std::int64_t), true,
                     codes);
    return columns(narrow_.data() + first, count, sizeof(std::uint32_t), false,
                   codes);
  }
  void release() {
    narrow_.release();
    wide_.release();
  }
  /// Gives back the memory of `count` records from `first` on, once their
  /// index is built.
  void discard(std::size_t first, std::size_t count) {
    narrow_.discard(first, first + count);
    wide_.discard(first, first + count);
  }

private:
  struct Narrow {
    std::uint32_t begin, end, id;
  };
  struct Wide {
    std::int64_t begin, end;
    RecordId id;
  };
  static bool fitsNarrow(std::int64_t value) {
    return value >= 0 && value <= INT64_C(0xffffffff);
  }
  static Wide wideOf(const Narrow &r) { return {r.begin, r.end, r.id}; }
  Wide *wideAt(std::size_t k) { return wide_.data() + k; }
  Narrow *narrowAt(std::size_t k) { return narrow_.data() + k; }
  void widen() {
    if (narrow_.empty())
      return;
    wide_.reserve(narrow_.size() + 1);
    for (std::size_t k = 0; k < narrow_.size(); ++k)
      wide_.push_back(wideOf(narrow_[k]));
    narrow_.release();
  }
  template <class Record>
  static IntervalIndex columns(const Record *records, std::size_t n,
                               unsigned width, bool isSigned,
                               const std::uint32_t *codes) {
    const auto column = [&](const auto Record::*field) {
      return IntegerColumn(n == 0 ? nullptr : &(records->*field), n,
                           sizeof(Record), width, isSigned);
    };
    return IntervalIndex::fromColumns(
        Convention::halfOpen, column(&Record::begin), column(&Record::end),
        codes == nullptr ? IntegerColumn()
                         : IntegerColumn(codes, n, sizeof(std::uint32_t),
                                         sizeof(std::uint32_t), false),
        column(&Record::id));
  }

  RawArray<Narrow> narrow_;
  RawArray<Wide> wide_;
};

} // namespace stabbing::intersect

#endif
