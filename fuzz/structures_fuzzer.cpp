// Fuzzes the stabbing structures: a small interval set, a density factor and
// every query point from the input; every structure of the catalog and the
// library's index compared with a brute-force scan, the compact forest's
// answers with the forest's, order and count included, and the window list's
// marks and first answers.
#include "catalog/every_structure.h"
#include "stabbing/chazelle_window_list.h"
#include "stabbing/compact_stabbing_forest.h"
#include "stabbing/stabbing_forest.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Hands out the fuzzer's bytes front to back without owning them. Reading past the end gives zeros
// rather than failing, so an input of any length, even an empty one, decodes to a complete test
// case.
class Input {
public:
  Input(const std::uint8_t *data, std::size_t size) : data(data), size(size) {}
  bool empty() const { return used >= size; }
  std::uint8_t byte() { return used < size ? data[used++] : 0; }
  double real() {
    std::uint8_t bytes[sizeof(double)] = {};
    // Any bit pattern can come out, NaN and infinities included, so the caller has to filter the
    // value.
    for (std::uint8_t &b : bytes)
      b = byte();
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

private:
  const std::uint8_t *data;
  std::size_t size;
  std::size_t used = 0;
};

// Choices below 200 pick a table entry, 25 choices for each of the eight: 9 gives 9 % 8 = 1, so
// 0.5. The other 56 take a raw double from the next eight bytes.
double densityFactor(Input &input) {
  static const double table[] = {0.00001, 0.5, 1.0, 1.5, 2.0, 3.0, 10.0, 1e300};
  const std::uint8_t choice = input.byte();
  if (choice < 200)
    return table[choice % (sizeof table / sizeof table[0])];
  const double raw = std::fabs(input.real());
  // NaN, infinity and magnitudes below the table's smallest entry fall back to 2.0.
  return std::isfinite(raw) && raw >= 0.00001 ? raw : 2.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  Input input(data, size);
  const std::int32_t range = 1 + input.byte() % 48;
  const double delta = densityFactor(input);
  tamo::Spans spans;
  // When the bytes run out after a, b reads as 0 and becomes 1, giving the span [1, a].
  while (!input.empty() && spans.size() < 64) {
    std::int32_t a = 1 + input.byte() % range;
    std::int32_t b = 1 + input.byte() % range;
    spans.push_back({std::min(a, b), std::max(a, b)});
  }

  tamo::IntervalSet forestSet(spans, true);
  const tamo::CompactStabbingForest compact(forestSet.array, forestSet.n,
                                            range);
  tamo::StabbingForest forest(forestSet.array, forestSet.n, range);
  tamo::IntervalSet windowSet(spans, false);
  tamo::ChazelleWindowList windows(windowSet.array, windowSet.n, range, delta);

  const tamo::EveryStructure every(spans, range, delta);

  std::vector<tamo::interval *> results;
  std::vector<tamo::interval *> compactResults;
  std::int64_t inspections = 0;
  // Spans start at 1 or later, so q = 0 asks a point left of them all.
  for (std::int32_t q = 0; q <= range; ++q) {
    const tamo::Spans expected = tamo::bruteForce(spans, q);
    every.answers(q, [&](const std::string &, const tamo::Spans &answer) {
      if (answer != expected)
        __builtin_trap();
    });
    // The counter runs on across all queries, so the compact forest starts from the same value to
    // make the totals comparable.
    const std::int64_t before = inspections;
    forest.query(q, results, false, inspections);
    if (tamo::sortedCopy(tamo::spansOf(results)) != expected)
      __builtin_trap();
    std::int64_t compactInspections = before;
    compact.query(q, compactResults, false, compactInspections);
    // Compares pointers, so both must report the same interval objects in the same order.
    if (compactResults != results || compactInspections != inspections)
      __builtin_trap();
    windows.query(q, results, false, inspections);
    if (tamo::spansOf(results) != expected) // in IntervalComparer order
      __builtin_trap();
    // With the flag set, only whether anything was found is compared, not which intervals.
    windows.query(q, results, true, inspections);
    if (results.empty() != expected.empty() || !tamo::noParentSet(windowSet))
      __builtin_trap();
  }
  return 0;
}
