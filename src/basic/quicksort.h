// quicksort: in-place sort of an array stretch under a Comparer.
#ifndef TAMO_BASIC_QUICKSORT_H
#define TAMO_BASIC_QUICKSORT_H

#include "basic/comparer.h"

#include <cstddef>
#include <utility>

namespace tamo {

namespace detail {

/// Stretches of up to this many elements plus one are sorted by insertion.
inline constexpr std::ptrdiff_t insertionSortLimit = 40;

/// Sorts elements[low..high] inclusive. Positions are offsets from elements so
/// that the partition may step j below low without forming a pointer outside
/// the array.
template <class E>
void quicksortStretch(E *elements, std::ptrdiff_t low, std::ptrdiff_t high,
                      const Comparer<E> &comparer) {
  while (true) {
    const std::ptrdiff_t span = high - low;
    if (span < insertionSortLimit) {
      for (std::ptrdiff_t p = low + 1; p <= high; ++p) {
        E value = elements[p];
        std::ptrdiff_t j = p - 1;
        while (j >= low && comparer.isLess(value, elements[j])) {
          elements[j + 1] = elements[j];
          --j;
        }
        elements[j + 1] = value;
      }
      return;
    }

    const E pivot = elements[low + span / 2];
    std::ptrdiff_t i = low;
    std::ptrdiff_t j = high;
    do {
      while (comparer.isLess(elements[i], pivot))
        ++i;
      while (comparer.isLess(pivot, elements[j]))
        --j;
      if (i <= j) {
        std::swap(elements[i], elements[j]);
        ++i;
        --j;
      }
    } while (i <= j);

    if (low < j)
      quicksortStretch(elements, low, j, comparer);
    if (!(i < high))
      return;
    low = i; // the second part as a loop: same order of work, bounded stack
  }
}

} // namespace detail

/// Sorts the elements from first to last inclusive, both pointing into one
/// array; last before first describes an empty stretch, which does nothing.
/// Insertion sort below 41 elements, otherwise Hoare partition around the
/// middle element; every comparison goes through comparer.isLess. Not stable.
template <class E>
void quicksort(E *first, E *last, const Comparer<E> &comparer) {
  const std::ptrdiff_t high = last - first;
  if (high < 1)
    return;
  detail::quicksortStretch(first, 0, high, comparer);
}

} // namespace tamo

#endif
