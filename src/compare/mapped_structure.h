// MappedStructure: any of the project's structures (or a baseline) built per
// sequence over the sequence's rank coordinates.
#ifndef TAMO_COMPARE_MAPPED_STRUCTURE_H
#define TAMO_COMPARE_MAPPED_STRUCTURE_H

#include "basic/range_array.h"
#include "catalog/structure_catalog.h"
#include "compare/built_structure.h"
#include "model/interval.h"
#include "support/clock.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tamo::compare {

/// One sequence's records in the order a structure needs, link fields null,
/// with the file id of each record.
struct SortedRecords {
  std::unique_ptr<RangeArray<interval>> array;
  // Parallel to the array: ids[k] is the file id of record k, so both must always be in the same
  // order.
  std::vector<std::uint32_t> ids;
  std::int32_t n = 0;
  std::int32_t range = 0;
};

SortedRecords sortRecords(const SequenceIntervals &sequence, RecordOrder order);

/// Owns per sequence: the sorted records, their ids and the catalog's
/// structure S over them.
template <class S> class MappedStructure final : public BuiltStructure {
public:
  // The dataset is kept by reference and must outlive this object, because every query goes
  // through its rank maps. Sequences without intervals keep a null structure.
  MappedStructure(const Dataset &dataset, const CatalogEntry &entry)
      : dataset_(dataset) {
    parts_.resize(dataset.sequences.size());
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      const SequenceIntervals &sequence = dataset.sequences[k];
      if (sequence.mapped.empty())
        continue;
      // Covers sorting and building but not the rank mapping, which measureStructure adds from the
      // dataset.
      const auto start = stabbing::support::Clock::now();
      parts_[k].records = sortRecords(sequence, entry.order);
      SortedRecords &r = parts_[k].records;
      parts_[k].structure = makeStructure<S>(entry, *r.array, r.n, r.range);
      seconds_ += stabbing::support::secondsSince(start);
    }
  }

  void answer(const compare::QueryPoint &point,
              std::vector<std::uint32_t> &ids) override {
    // Cleared before the early return, so a point on a sequence without intervals gives an empty
    // answer and not the previous one.
    ids.clear();
    const Part *part = partOf(point);
    if (part == nullptr)
      return;
    askStructure(*part->structure, rankOf(point), results_, false,
                 inspections_);
    // Results are pointers into the record array, so the offset from its start is the index of the
    // file id: a pointer to first + 3 yields ids[3].
    const interval *first = part->records.array->begin();
    for (const interval *i : results_)
      ids.push_back(part->records.ids[static_cast<std::size_t>(i - first)]);
  }

  // Adds up result sizes without translating records to file ids, so a timed pass measures the
  // structure's search and not that step.
  std::int64_t askAll(const std::vector<compare::QueryPoint> &points) override {
    std::int64_t reported = 0;
    for (const compare::QueryPoint &point : points) {
      const Part *part = partOf(point);
      if (part == nullptr)
        continue;
      askStructure(*part->structure, rankOf(point), results_, false,
                   inspections_);
      reported += static_cast<std::int64_t>(results_.size());
    }
    return reported;
  }

  std::int64_t heldBytes() const override {
    std::int64_t total = 0;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      const Part &part = parts_[k];
      if (part.structure == nullptr)
        continue;
      // Records, ids and the rank map are counted along with the structure because queries need
      // all of them. The dataset's own interval lists are not included.
      total += part.structure->heldBytes() +
               part.records.n * static_cast<std::int64_t>(
                                    sizeof(interval) + sizeof(std::uint32_t)) +
               dataset_.sequences[k].map.heldBytes();
    }
    return total;
  }

  double buildSeconds() const override { return seconds_; }

private:
  struct Part {
    SortedRecords records;
    std::unique_ptr<S> structure; // refers to records: destroyed first
  };

  // Null stands for no intervals on that sequence, which callers treat as an empty answer. rankOf
  // has no check of its own, so it may be called only after this returned a part.
  const Part *partOf(const compare::QueryPoint &point) const {
    if (point.sequence >= parts_.size() ||
        parts_[point.sequence].structure == nullptr)
      return nullptr;
    return &parts_[point.sequence];
  }
  std::int32_t rankOf(const compare::QueryPoint &point) const {
    return dataset_.sequences[point.sequence].map.rank(point.position);
  }

  const Dataset &dataset_;
  std::vector<Part> parts_;
  // Reused from query to query to spare allocations, which means calls on one object must not
  // overlap.
  std::vector<interval *> results_;
  std::int64_t inspections_ = 0;
  double seconds_ = 0;
};

/// The comparison's entry of a catalog structure S.
template <class S> StructureEntry mappedEntry(const CatalogEntry &catalog) {
  StructureEntry entry;
  entry.name = std::string(catalog.name);
  entry.catalog = &catalog;
  entry.mapped = true;
  entry.scansEverything = catalog.scansEverything;
  // Being non-empty is what makes runCompare leave the structure out of an interval run, and the
  // text is the reason shown.
  entry.pointsOnlyBecause = "answers points only";
  // The catalog entry is captured by reference and must outlive the returned entry. Each call
  // builds a new structure, which the untimed warm-up build relies on.
  entry.build = [&catalog](const Dataset &dataset) {
    return std::unique_ptr<BuiltStructure>(
        std::make_unique<MappedStructure<S>>(dataset, catalog));
  };
  return entry;
}

} // namespace tamo::compare

#endif
