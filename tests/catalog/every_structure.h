// EveryStructure: every structure of the catalog and the library's index,
// built over one set of intervals, for the tests and fuzzers that check them
// all against a scan. A structure added to the catalog is checked by being
// there.
#ifndef TAMO_TESTS_CATALOG_EVERY_STRUCTURE_H
#define TAMO_TESTS_CATALOG_EVERY_STRUCTURE_H

#include "catalog/structure_catalog.h"
#include "stabbing/interval_fixture.h"

#include <stabbing/interval_index.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamo {

class EveryStructure {
public:
  /// densityFactor, when given, replaces the window lists' own factors.
  EveryStructure(const Spans &spans, std::int32_t range,
                 std::optional<double> densityFactor = std::nullopt)
      : spans_(spans) {
    for (const CatalogEntry &catalog : structureCatalog()) {
      CatalogEntry entry = catalog;
      if (densityFactor && entry.densityFactor > 0)
        entry.densityFactor = *densityFactor;
      visitStructure(entry, [&](const CatalogEntry &e, auto type) {
        using S = typename decltype(type)::type;
        auto set = std::make_shared<IntervalSet>(
            spans, e.order == RecordOrder::longestFirst);
        std::shared_ptr<S> structure =
            makeStructure<S>(e, set->array, set->n, range);
        built_.push_back(
            {std::string(e.name),
             [set, structure](std::int32_t q, std::vector<interval *> &out) {
               std::int64_t inspections = 0;
               askStructure(*structure, q, out, false, inspections);
             }});
      });
    }
    stabbing::IntervalIndex::Builder builder(stabbing::Convention::closed);
    for (const Span &s : spans)
      builder.add("sequence", s.left, s.right);
    index_ = builder.build();
  }

  /// Calls check(name, answer) for each structure, answer the intervals it
  /// reports at q, sorted.
  template <class Check> void answers(std::int32_t q, Check &&check) const {
    std::vector<interval *> results;
    for (const Built &b : built_) {
      b.ask(q, results);
      check(b.name, sortedCopy(spansOf(results)));
    }
    std::vector<stabbing::RecordId> ids;
    index_.stab("sequence", q, ids);
    Spans found;
    for (const stabbing::RecordId id : ids)
      found.push_back(spans_[static_cast<std::size_t>(id)]);
    check(std::string(indexName), sortedCopy(found));
  }

private:
  struct Built {
    std::string name;
    std::function<void(std::int32_t, std::vector<interval *> &)> ask;
  };
  Spans spans_;
  std::vector<Built> built_;
  stabbing::IntervalIndex index_;
};

} // namespace tamo

#endif
