// Comparer: the abstract three-way comparer that sorting is done through.
#ifndef TAMO_BASIC_COMPARER_H
#define TAMO_BASIC_COMPARER_H

#include <cstdint>

namespace tamo {

/// Abstract three-way comparer over E. A concrete comparer supplies only
/// compare(); the five predicates derive from it. Comparers are stateless and
/// passed by reference.
template <class E> class Comparer {
public:
  virtual ~Comparer() = default;

  /// Negative when a sorts before b, zero when they sort equal, positive when
  /// a sorts after b.
  virtual std::int32_t compare(const E &a, const E &b) const = 0;

  virtual bool isLess(const E &a, const E &b) const {
    return compare(a, b) < 0;
  }
  virtual bool isLessOrEqual(const E &a, const E &b) const {
    return compare(a, b) < 1;
  }
  virtual bool isGreater(const E &a, const E &b) const {
    return compare(a, b) > 0;
  }
  virtual bool isGreaterOrEqual(const E &a, const E &b) const {
    return compare(a, b) >= 0;
  }
  virtual bool isEqual(const E &a, const E &b) const {
    return compare(a, b) == 0;
  }

protected:
  Comparer() = default;
  Comparer(const Comparer &) = default;
  Comparer &operator=(const Comparer &) = default;
};

} // namespace tamo

#endif
