// Walking out from an A record to its nearest B records.
#include "commands/closest/nearest_finder.h"

#include "commands/common/overlap_finder.h"
#include "commands/common/strand.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace stabbing::commands {

namespace {

/// The records of one side at increasing distances, those that count.
class SideWalk {
public:
  SideWalk(IntervalIndex::NearestCursor cursor, bool open)
      : cursor_(cursor), open_(open) {}

  /// Moves to the next distance holding a record that counts; false when
  /// the side holds no more.
  template <class Counts> bool advance(Counts counts) {
    while (open_) {
      const std::optional<std::int64_t> gap = cursor_.next(ids);
      if (!gap) {
        open_ = false;
        break;
      }
      std::erase_if(ids, [&](RecordId id) { return !counts(id); });
      if (!ids.empty()) {
        distance = *gap + 1;
        return true;
      }
    }
    ids.clear();
    return false;
  }
  bool open() const { return open_; }

  std::vector<RecordId> ids; ///< at the current distance
  std::int64_t distance = 0;

private:
  IntervalIndex::NearestCursor cursor_;
  bool open_;
};

} // namespace

int NearestFinder::signOf(RecordId id, Side side, char aStrand) const {
  const int byPosition = side == Side::before ? -1 : 1;
  switch (options_.signing) {
  case Signing::none:
    return 1;
  case Signing::reference:
    return byPosition;
  case Signing::byA:
    return aStrand == '-' ? -byPosition : byPosition;
  case Signing::byB:
    // Negative where A lies upstream of B: before a B on +, after one on
    // any other strand (bedtools reads none and "." as -).
    return b_.strand(id) == '+' ? -byPosition : byPosition;
  }
  return 1;
}

bool NearestFinder::counts(RecordId id, Side side, char aStrand) const {
  if (!strandsMatch(options_.common.strands, aStrand, b_.strand(id)))
    return false;
  if (options_.ignoreUpstream || options_.ignoreDownstream) {
    const int sign = signOf(id, side, aStrand);
    if (options_.ignoreUpstream ? sign < 0 : sign > 0)
      return false;
  }
  return true;
}

bool NearestFinder::sideLeftOut(Side side, char aStrand) const {
  if (!options_.ignoreUpstream && !options_.ignoreDownstream)
    return false;
  if (options_.signing == Signing::byB || options_.signing == Signing::none)
    return false;
  const int sign = signOf(0, side, aStrand); // the same for every record
  return options_.ignoreUpstream ? sign < 0 : sign > 0;
}

NearestRecord NearestFinder::pickTie(const IntervalIndex::Sequence &sequence,
                                     std::vector<NearestRecord> &group) const {
  // B's order: by the signed distance with -D (upstream first), then by
  // start, then in the order bedtools reads the records of one start: a
  // file's in its order, several files' merged by their heads' ends.
  const bool first = options_.ties == Ties::first;
  const intersect::IndexedRecords &records = b_.records();
  const auto key = [&](const NearestRecord &r) {
    return std::pair{r.distance, begins_->of(r.id)};
  };
  // One pass keeps the records of the least key (the greatest for last), in
  // their order, looking each record's begin up once.
  auto wanted = key(group.front());
  std::size_t kept = 0;
  for (const NearestRecord &r : group) {
    const auto k = key(r);
    if (first ? k < wanted : wanted < k) {
      wanted = k;
      kept = 0;
    }
    if (k == wanted)
      group[kept++] = r;
  }
  group.resize(kept);
  const auto byId = [](const NearestRecord &x, const NearestRecord &y) {
    return x.id < y.id;
  };
  const unsigned file = records.fileOf(group.front().id);
  if (std::all_of(group.begin(), group.end(), [&](const NearestRecord &r) {
        return records.fileOf(r.id) == file;
      }))
    return first ? *std::min_element(group.begin(), group.end(), byId)
                 : *std::max_element(group.begin(), group.end(), byId);
  // Merge the runs of this start of every file, as bedtools does, to see
  // which of the group comes first or last.
  const std::int64_t start = wanted.second;
  std::vector<RecordId> run;
  sequence.stab(start, run);
  std::erase_if(run, [&](RecordId id) { return begins_->of(id) != start; });
  std::sort(run.begin(), run.end());
  std::vector<std::vector<RecordId>> byFile(records.fileCount());
  for (const RecordId id : run)
    byFile[records.fileOf(id) - 1].push_back(id);
  std::vector<std::size_t> heads(byFile.size(), 0);
  std::optional<NearestRecord> chosen;
  while (true) {
    std::size_t next = byFile.size();
    for (std::size_t f = 0; f < byFile.size(); ++f)
      if (heads[f] < byFile[f].size() &&
          (next == byFile.size() ||
           records.span(byFile[f][heads[f]]).second <
               records.span(byFile[next][heads[next]]).second))
        next = f;
    if (next == byFile.size())
      break;
    const RecordId id = byFile[next][heads[next]++];
    const auto member =
        std::find_if(group.begin(), group.end(),
                     [&](const NearestRecord &r) { return r.id == id; });
    if (member != group.end()) {
      chosen = *member;
      if (first)
        break;
    }
  }
  return chosen ? *chosen : group.front();
}

void NearestFinder::find(std::int64_t code, std::int64_t begin,
                         std::int64_t end, char aStrand,
                         std::vector<NearestRecord> &found) const {
  if (code < 0)
    return;
  const intersect::IndexedRecords &records = b_.records();
  const IntervalIndex::Sequence sequence = sequenceOf(records, code);
  const bool all = options_.ties == Ties::all;
  const std::int64_t wanted = options_.nearest;
  std::int64_t taken = 0; // records with -t all, distances otherwise
  std::vector<NearestRecord> group;
  const auto take = [&] {
    if (all) {
      found.insert(found.end(), group.begin(), group.end());
      taken += static_cast<std::int64_t>(group.size());
    } else {
      found.push_back(pickTie(sequence, group));
      ++taken;
    }
    group.clear();
  };
  if (!options_.ignoreOverlaps) {
    std::vector<RecordId> ids;
    sequence.overlap(begin, end, ids);
    for (const RecordId id : ids)
      if (strandsMatch(options_.common.strands, aStrand, b_.strand(id)))
        group.push_back({id, 0});
    if (!group.empty())
      take();
  }
  SideWalk before(sequence.nearestCursor(Side::before, begin, end),
                  !sideLeftOut(Side::before, aStrand));
  SideWalk after(sequence.nearestCursor(Side::after, begin, end),
                 !sideLeftOut(Side::after, aStrand));
  const auto advance = [&](SideWalk &walk, Side side) {
    return taken < wanted && walk.advance([this, side, aStrand](RecordId id) {
      return counts(id, side, aStrand);
    });
  };
  bool beforeReady = advance(before, Side::before);
  bool afterReady = advance(after, Side::after);
  while (taken < wanted && (beforeReady || afterReady)) {
    const std::int64_t distance =
        !afterReady    ? before.distance
        : !beforeReady ? after.distance
                       : std::min(before.distance, after.distance);
    const bool fromBefore = beforeReady && before.distance == distance;
    const bool fromAfter = afterReady && after.distance == distance;
    for (const auto &[walk, side, from] :
         {std::tuple{&before, Side::before, fromBefore},
          std::tuple{&after, Side::after, fromAfter}})
      if (from)
        for (const RecordId id : walk->ids)
          group.push_back({id, distance * signOf(id, side, aStrand)});
    take();
    if (fromBefore)
      beforeReady = advance(before, Side::before);
    if (fromAfter)
      afterReady = advance(after, Side::after);
  }
}

} // namespace stabbing::commands
