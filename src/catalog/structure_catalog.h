// The catalog of the library's stabbing structures: what each is called,
// what it needs and promises, and how to build and ask it. Tools, tests and
// fuzzers list structures only through it; structures.def is its table.
#ifndef TAMO_CATALOG_STRUCTURE_CATALOG_H
#define TAMO_CATALOG_STRUCTURE_CATALOG_H

#include "baselines/baselines.h"
#include "basic/range_array.h"
#include "model/interval.h"
#include "stabbing/chazelle_window_list.h"
#include "stabbing/compact_stabbing_forest.h"
#include "stabbing/stabbing_forest.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tamo {

/// The order a structure needs its records sorted in.
enum class RecordOrder {
  longestFirst, ///< left ascending, right descending (IntervalComparerInv)
  shortestFirst ///< left ascending, right ascending (IntervalComparer)
};

/// The entries of structures.def, by their identifiers.
enum class StructureId {
#define TAMO_STRUCTURE(id, ...) id,
#include "catalog/structures.def"
};

/// One structure of the catalog. Every structure is built over the first n
/// records of a RangeArray<interval> sorted in `order`, closed intervals
/// [left, right] with 1 <= left <= right <= range, and reports references
/// into it.
struct CatalogEntry {
  StructureId id;
  std::string_view name;
  std::string_view title;
  RecordOrder order;
  bool baseline;
  bool writesRecords;
  /// Empty when any number of threads may ask one structure at once.
  std::string_view serialBecause;
  bool countsInspections;
  bool scansEverything;
  double densityFactor;

  bool concurrentQueries() const { return serialBecause.empty(); }
};

/// Every entry, in the order of structures.def.
std::span<const CatalogEntry> structureCatalog();
/// The entry of a name, or null.
const CatalogEntry *findStructure(std::string_view name);

/// The library's interval index is no record structure: it is built from the
/// caller's own coordinates through include/stabbing/interval_index.h. Tools
/// list it beside the catalog under this name.
inline constexpr std::string_view indexName = "index";

/// Stands for the class of a structure in visitStructure.
template <class S> struct StructureType { using type = S; };

/// Calls visit(entry, StructureType<S>{}) with S the entry's class, so that
/// a client instantiates its code for that class and calls it directly.
template <class Visit>
decltype(auto) visitStructure(const CatalogEntry &entry, Visit &&visit) {
  switch (entry.id) {
#define TAMO_STRUCTURE(id, name, Class, ...)                                   \
  case StructureId::id:                                                        \
    return visit(entry, StructureType<Class>{});
#include "catalog/structures.def"
  }
  __builtin_unreachable();
}

/// Builds S over records[0..n-1] as the entry says (its density factor, for
/// the structures that take one).
template <class S>
std::unique_ptr<S> makeStructure(const CatalogEntry &entry,
                                 RangeArray<interval> &records, std::int32_t n,
                                 std::int32_t range) {
  if constexpr (std::is_constructible_v<S, RangeArray<interval> &, std::int32_t,
                                        std::int32_t, double>)
    return std::make_unique<S>(records, n, range, entry.densityFactor);
  else if constexpr (std::is_constructible_v<S, RangeArray<interval> &,
                                             std::int32_t, std::int32_t>)
    return std::make_unique<S>(records, n, range);
  else
    return std::make_unique<S>(records, n);
}

/// Asks S for q: results emptied, then every record containing q (with
/// onlySearch, the first one only). Adds to inspections where S counts them.
template <class S>
void askStructure(const S &structure, std::int32_t q,
                  std::vector<interval *> &results, bool onlySearch,
                  std::int64_t &inspections) {
  if constexpr (requires { structure.query(q, results, false, inspections); }) {
    structure.query(q, results, onlySearch, inspections);
  } else {
    structure.query(q, results);
    if (onlySearch && results.size() > 1)
      results.erase(results.begin() + 1, results.end());
  }
}

} // namespace tamo

#endif
