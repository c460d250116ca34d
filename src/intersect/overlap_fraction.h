// OverlapFraction: -f or -F, the part of a record an overlap must cover.
#ifndef STABBING_INTERSECT_OVERLAP_FRACTION_H
#define STABBING_INTERSECT_OVERLAP_FRACTION_H

#include <cstdint>
#include <string_view>

namespace stabbing::intersect {

__extension__ typedef unsigned __int128 UnsignedWide;

/// A fraction f in (0, 1] given in decimal, and the test "an overlap of o
/// bases covers at least f of a record of l bases". Exact by default: the
/// decimal is kept as digits / 10^places and o * 10^places >= digits * l is
/// decided in 128-bit integers, so -f 0.3 accepts 3 bases of 10 and rejects
/// 2,999,999 of 10,000,000. bedtools decides in single precision instead
/// (float(o) / float(l) >= float(f)); `singlePrecision` does the same.
class OverlapFraction {
public:
  /// Throws std::invalid_argument for text that is not a decimal in (0, 1]
  /// with at most 18 decimal places (an exponent such as 1E-9 is allowed),
  /// naming the option that gave it.
  OverlapFraction(std::string_view text, bool singlePrecision,
                  std::string_view option = "-f");

  /// REQUIRES: 0 < overlap <= length.
  bool enough(std::int64_t overlap, std::int64_t length) const {
    if (singlePrecision_)
      return static_cast<float>(overlap) / static_cast<float>(length) >=
             asFloat_;
    return static_cast<UnsignedWide>(overlap) * scale_ >=
           static_cast<UnsignedWide>(digits_) *
               static_cast<UnsignedWide>(length);
  }

private:
  std::uint64_t digits_ = 0;
  UnsignedWide scale_ = 1; // 10^places
  float asFloat_ = 0;
  bool singlePrecision_;
};

} // namespace stabbing::intersect

#endif
