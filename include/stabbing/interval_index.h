// IntervalIndex: which of a caller's intervals contain a position or overlap
// an interval, on any number of named sequences, built once and then asked
// from any number of threads.
//
// Synopsis
//
//   IntervalIndex::Builder builder(Convention::halfOpen);   // or ::closed
//   builder.add("chr1", 100, 200);          // id 0: the record's position
//   builder.add("chr1", 150, 300, 42);      // id 42: the caller's own
//   IntervalIndex index = builder.build();
//
//   index.stab("chr1", 160, ids);           // ids of records containing 160
//   index.overlap("chr1", 190, 210, ids);   // records overlapping [190, 210)
//   index.countStab("chr1", 160);           // 2, without listing them
//   index.anyOverlap("chr2", 0, 10);        // false: chr2 holds nothing
//   index.nearest("chr1", Side::before, 320, ids);  // ids == {42}, gap 20
//
//   // Many queries on one sequence: look it up once.
//   IntervalIndex::Sequence chr1 = index.sequence("chr1");
//   chr1.stab(160, ids);
//
//   // Many queries at once, spread over 4 threads: hit k is the pair
//   // (hits.queries[k], hits.ids[k]), grouped by query in query order.
//   std::vector<std::int64_t> positions = ..., codes = ...;
//   Hits hits = index.stabBatch(positions, codes, 4);
//
//   IntervalIndex::fromColumns(...)         // arrays of any integer type
//
// Example: the genes a list of variants falls into.
//
//   #include <stabbing/interval_index.h>
//   stabbing::IntervalIndex::Builder genes(stabbing::Convention::halfOpen);  //
//   BED genes.add("chr7", 117479963, 117668665);           // CFTR
//   genes.add("chr17", 43044294, 43125483);            // BRCA1
//   stabbing::IntervalIndex index = genes.build();
//   std::vector<stabbing::RecordId> ids;
//   index.stab("chr17", 43057051, ids);                // ids == {1}
//
// Conventions. The builder states how every (begin, end) is read, records
// and interval queries alike: closed [begin, end] holds both ends (begin <=
// end; begin == end is one position), half-open [begin, end) as in BED and
// Python slices holds begin but not end (begin <= end; begin == end holds
// nothing). A closed query [b, e] overlaps the records containing b and those
// starting inside (b, e]; a half-open [b, e) those containing b and those
// starting inside (b, e). Records that merely touch a half-open query do
// not overlap it; empty records and empty queries overlap nothing.
//
// Nearest records. A position q is the interval [q, q] (closed) or [q,
// q + 1) (half-open); a query interval's first position is b, its last e
// (closed) or e - 1 (half-open). The records before it end before b: their
// last position lies before b. The records after it begin after its last
// position. A nearest query on a side answers the records whose nearest
// position lies closest to the query, all that tie, and their gap: the
// positions lying strictly between them and the query, 0 for a record that
// touches it (bedtools closest -d reports gap + 1). Records that overlap the
// query are on neither side: overlap() gives those. An empty half-open query
// [b, b) has the records ending at or before b before it and those
// beginning at or after b after it. A NearestCursor goes further out, one
// gap at a time, each next() giving the records of the next larger gap:
// the k nearest, the nearest of either side, the nearest upstream of a
// strand, are all a few next() calls, never a scan. Empty records are on no
// side, as in every query.
//
//   // chr1 holds [100, 200) and [150, 300) (ids 0, 1), half-open:
//   index.nearest("chr1", Side::before, 320, ids);  // {1} (ends 300), gap 20
//   auto cursor = index.sequence("chr1").nearestCursor(Side::before, 320);
//   cursor.next(ids);                               // {1}, 20
//   cursor.next(ids);                               // {0}, 120
//   cursor.next(ids);                               // {}, none
//
// Coordinates are 64-bit at the interface and must lie in -2^62 .. 2^62;
// inside, each sequence maps its distinct endpoints to 32-bit ranks, so a
// sequence holds at most 2^31 - 1 records. A position or interval on a
// sequence the index does not hold answers nothing. A record whose end lies
// before its begin, a reversed query interval and coordinates outside the
// bounds throw std::invalid_argument naming the record or the query; nothing
// is undefined.
//
// Costs. Building sorts each sequence's records by begin (records that come
// sorted by begin, as files usually do, need no sort) and their ends, with a
// radix sort, then makes a few linear passes: about 30 to 90 ns per record,
// and some 100 ns per sequence.
// The index keeps no copy of the caller's records: per record a 16-byte
// forest node holding its end and id; per distinct endpoint its coordinate
// and an entry point into the forest (8 bytes), about 3 bytes of lookup
// table and 2.25 of counts. That is 20 to 45 bytes per record on genome
// annotations, heldBytes() tells exactly. The sequences share the index's
// arrays: a sequence adds about 90 bytes and its name (115 where codes are
// not 0, 1, ... in order of appearance), so a million one-record scaffolds
// take 130 to 160 bytes a record. A stab reads a lookup table entry
// (and, where endpoints crowd, searches a few of them), then one node per
// record it reports; an interval query adds the records starting inside it,
// at most two endpoint entries per record reported. Counts and "any" take a
// few reads whatever the number of answers. A nearest query finds the
// query's segment as a stab does, then reads one node per record it
// reports (and, after the query, a search of the counts per gap, O(log n));
// the records in order of their ends, 4 bytes a record, serve the side
// before.
//
// Thread safety. Building is single-threaded. A built index is never written
// again: any number of threads may query one index at once, and the batch
// forms spread their queries over the threads they are given.
#ifndef STABBING_INTERVAL_INDEX_H
#define STABBING_INTERVAL_INDEX_H

#include <stabbing/integer_column.h>
#include <stabbing/version.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing {

/// How an index reads the (begin, end) of its records and interval queries.
enum class Convention {
  closed,   ///< [begin, end]: both ends belong to the interval
  halfOpen, ///< [begin, end): begin belongs to it, end does not (BED)
};

/// The caller's name for a record: the id it gave, or the record's position
/// among the records in the order they were given (0, 1, ...).
using RecordId = std::int64_t;

/// Which side of a query a nearest query looks on: before it (smaller
/// coordinates) or after it.
enum class Side { before, after };

/// The answers of a batch of queries: hit k is record ids[k] for query
/// queries[k] (the query's position in the batch). Hits come grouped by
/// query in query order; within a query, in the index's own order.
struct Hits {
  std::vector<std::int64_t> queries;
  std::vector<RecordId> ids;
  std::size_t size() const { return ids.size(); }
};

/// The answers of a batch of nearest queries: hit k is record ids[k] for
/// query queries[k], gaps[k] positions away from it. Hits come grouped by
/// query in query order, within a query from the nearest out.
struct NearestHits {
  std::vector<std::int64_t> queries;
  std::vector<RecordId> ids;
  std::vector<std::int64_t> gaps;
  std::size_t size() const { return ids.size(); }
};

namespace index_internal {
struct IndexData;
struct ForestArrays;
struct ForestPlace;
} // namespace index_internal

/// An index over the caller's intervals; see the top of this file. It owns
/// everything it answers from (no reference to the caller's records is
/// kept). Movable, not copyable.
class IntervalIndex {
public:
  class Builder;

  /// The empty index: every query answers nothing.
  IntervalIndex();
  ~IntervalIndex();
  IntervalIndex(IntervalIndex &&) noexcept;
  IntervalIndex &operator=(IntervalIndex &&) noexcept;
  /// Copies are deleted: an index may hold hundreds of megabytes, and a copy
  /// by accident would be expensive.
  IntervalIndex(const IntervalIndex &) = delete;
  IntervalIndex &operator=(const IntervalIndex &) = delete;

  /// Record k is (begins[k], ends[k]) on the sequence with code
  /// sequences[k], with id ids[k]. Empty sequences: every record lies on one
  /// sequence, code 0; empty ids: each record's id is its position k.
  /// Codes are the caller's integers; names, when given, name code c by
  /// names[c] (then 0 <= c < names.size(); names no code uses are allowed),
  /// otherwise a sequence's name is its code in decimal. Throws
  /// std::invalid_argument for columns of different lengths, a name given
  /// twice, and for a record as Builder::add does.
  static IntervalIndex fromColumns(Convention convention, IntegerColumn begins,
                                   IntegerColumn ends,
                                   IntegerColumn sequences = {},
                                   IntegerColumn ids = {},
                                   std::vector<std::string> names = {});

  Convention convention() const;
  /// Records given, empty ones included.
  std::size_t size() const;
  /// Sequences holding records, by name, and the code of a name (none for a
  /// name the index does not hold). Built by a Builder, a sequence's code is
  /// its number in order of first appearance.
  std::vector<std::string> sequenceNames() const;
  std::optional<std::int64_t> sequenceCode(std::string_view name) const;
  /// The number of sequenceNames(), without making them.
  std::size_t sequenceCount() const;
  /// The code of each of sequenceNames(), in the same order.
  std::vector<std::int64_t> sequenceCodes() const;

  class NearestCursor;

  /// One sequence of the index: asks its queries without looking the
  /// sequence up each time. Valid while its index lives; the handle of a
  /// sequence the index does not hold answers nothing. Cheap to copy.
  class Sequence {
  public:
    /// Empties ids, then appends the id of every record containing position.
    void stab(std::int64_t position, std::vector<RecordId> &ids) const;
    /// Empties ids, then appends the id of every record overlapping the
    /// query interval (begin, end) in the index's convention.
    void overlap(std::int64_t begin, std::int64_t end,
                 std::vector<RecordId> &ids) const;
    std::int64_t countStab(std::int64_t position) const;
    std::int64_t countOverlap(std::int64_t begin, std::int64_t end) const;
    bool anyStab(std::int64_t position) const;
    bool anyOverlap(std::int64_t begin, std::int64_t end) const;

    /// Empties ids, then appends the records nearest the position or the
    /// query interval on side, every one at the smallest gap; returns that
    /// gap, none (ids empty) when no record lies on that side.
    std::optional<std::int64_t> nearest(Side side, std::int64_t position,
                                        std::vector<RecordId> &ids) const;
    std::optional<std::int64_t>
    nearestToInterval(Side side, std::int64_t begin, std::int64_t end,
                      std::vector<RecordId> &ids) const;
    /// A cursor over the records on side of the position or the query
    /// interval, from the nearest out.
    NearestCursor nearestCursor(Side side, std::int64_t position) const;
    NearestCursor nearestCursor(Side side, std::int64_t begin,
                                std::int64_t end) const;

  private:
    friend class IntervalIndex;
    /// The cursor on side of the half-open [begin, end).
    NearestCursor nearestFrom(Side side, std::int64_t begin,
                              std::int64_t end) const;

    const index_internal::ForestArrays *arrays_ = nullptr;
    /// Null for a sequence the index does not hold or holds no records of.
    const index_internal::ForestPlace *place_ = nullptr;
    Convention convention_ = Convention::halfOpen;
  };

  /// The sequence of a name or of a code.
  Sequence sequence(std::string_view name) const;
  Sequence sequence(std::int64_t code) const;

  /// The queries of Sequence, the sequence named or given by its code: the
  /// same as sequence(...).stab(...) and so on.
  void stab(std::string_view sequence, std::int64_t position,
            std::vector<RecordId> &ids) const;
  void overlap(std::string_view sequence, std::int64_t begin, std::int64_t end,
               std::vector<RecordId> &ids) const;
  std::int64_t countStab(std::string_view sequence,
                         std::int64_t position) const;
  std::int64_t countOverlap(std::string_view sequence, std::int64_t begin,
                            std::int64_t end) const;
  bool anyStab(std::string_view sequence, std::int64_t position) const;
  bool anyOverlap(std::string_view sequence, std::int64_t begin,
                  std::int64_t end) const;
  void stab(std::int64_t sequenceCode, std::int64_t position,
            std::vector<RecordId> &ids) const;
  void overlap(std::int64_t sequenceCode, std::int64_t begin, std::int64_t end,
               std::vector<RecordId> &ids) const;
  std::int64_t countStab(std::int64_t sequenceCode,
                         std::int64_t position) const;
  std::int64_t countOverlap(std::int64_t sequenceCode, std::int64_t begin,
                            std::int64_t end) const;
  bool anyStab(std::int64_t sequenceCode, std::int64_t position) const;
  bool anyOverlap(std::int64_t sequenceCode, std::int64_t begin,
                  std::int64_t end) const;
  std::optional<std::int64_t> nearest(std::string_view sequence, Side side,
                                      std::int64_t position,
                                      std::vector<RecordId> &ids) const;
  std::optional<std::int64_t>
  nearestToInterval(std::string_view sequence, Side side, std::int64_t begin,
                    std::int64_t end, std::vector<RecordId> &ids) const;
  std::optional<std::int64_t> nearest(std::int64_t sequenceCode, Side side,
                                      std::int64_t position,
                                      std::vector<RecordId> &ids) const;
  std::optional<std::int64_t>
  nearestToInterval(std::int64_t sequenceCode, Side side, std::int64_t begin,
                    std::int64_t end, std::vector<RecordId> &ids) const;

  /// Batches: query k asks positions[k] (or begins[k], ends[k]) on the
  /// sequence with code sequences[k]; sequences may be empty only while the
  /// index holds at most one sequence. threads: how many threads share the
  /// work, 0 for one per processor; the answers do not depend on it. The
  /// count and any forms write answer k to out[k]. Throws
  /// std::invalid_argument for columns of different lengths, out of another
  /// length, a missing sequences column, and a query as the single forms do;
  /// what out holds then is unspecified.
  Hits stabBatch(IntegerColumn positions, IntegerColumn sequences = {},
                 unsigned threads = 1) const;
  Hits overlapBatch(IntegerColumn begins, IntegerColumn ends,
                    IntegerColumn sequences = {}, unsigned threads = 1) const;
  /// The same into hits, whose memory is reused: batch after batch into one
  /// Hits allocates nothing once it has grown to the largest answer. On
  /// several threads each slice counts its hits first, so that hits is
  /// sized once and every slice writes its own part.
  void stabBatch(IntegerColumn positions, IntegerColumn sequences, Hits &hits,
                 unsigned threads = 1) const;
  void overlapBatch(IntegerColumn begins, IntegerColumn ends,
                    IntegerColumn sequences, Hits &hits,
                    unsigned threads = 1) const;
  void countStabBatch(IntegerColumn positions, IntegerColumn sequences,
                      std::span<std::int64_t> out, unsigned threads = 1) const;
  void countOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                         IntegerColumn sequences, std::span<std::int64_t> out,
                         unsigned threads = 1) const;
  void anyStabBatch(IntegerColumn positions, IntegerColumn sequences,
                    std::span<bool> out, unsigned threads = 1) const;
  void anyOverlapBatch(IntegerColumn begins, IntegerColumn ends,
                       IntegerColumn sequences, std::span<bool> out,
                       unsigned threads = 1) const;
  /// The records nearest each query on side, out to `distances` distinct
  /// gaps (each with all the records at it): a cursor's first `distances`
  /// next() calls, per query. Throws std::invalid_argument as the other
  /// batches do, and for distances below 1.
  NearestHits nearestBatch(Side side, IntegerColumn positions,
                           IntegerColumn sequences = {}, unsigned threads = 1,
                           std::int64_t distances = 1) const;
  NearestHits nearestToIntervalBatch(Side side, IntegerColumn begins,
                                     IntegerColumn ends,
                                     IntegerColumn sequences = {},
                                     unsigned threads = 1,
                                     std::int64_t distances = 1) const;

  /// The records the index holds (not the empty ones), sequence by
  /// sequence in slot order, each sequence's by begin: record k lies on the
  /// sequence with code sequences[k], its coordinates in the index's
  /// convention. Reads every node once.
  struct Records {
    std::vector<std::int64_t> sequences, begins, ends;
    std::vector<RecordId> ids;
  };
  Records records() const;

  /// An index of this one's records on one sequence (by code), answering as
  /// this one does there: it shares this index's arrays, copying nothing,
  /// and keeps them alive; its heldBytes() counts what it shares. No such
  /// sequence: the empty index of this one's convention.
  IntervalIndex oneSequence(std::int64_t sequenceCode) const;

  /// Bytes a tool keeps beside an index in its saved file, under a name of
  /// 1 to 15 bytes that is not one of the index's own sections.
  struct SavedSection {
    std::string name;
    std::span<const std::byte> bytes;
  };

  /// Writes the index to path in the saved format (docs/index-format.md),
  /// with the sections given after its own. Throws std::runtime_error
  /// naming the file when it cannot be written, std::invalid_argument for a
  /// section's name that is taken or too long.
  void save(const std::string &path,
            std::span<const SavedSection> extra = {}) const;
  /// The bytes save writes, written into out, which must be savedSize()
  /// long (with the same sections): a copy of every array.
  std::size_t savedSize(std::span<const SavedSection> extra = {}) const;
  void saveTo(std::span<std::byte> out,
              std::span<const SavedSection> extra = {}) const;

  /// Maps a saved file and answers from it in place: nothing is copied or
  /// parsed; the checksums are checked, which reads the file once. The
  /// mapping lives as long as the index. Throws std::runtime_error naming
  /// the file and what is wrong for a file that cannot be read, is not a
  /// saved index, is damaged or cut, or comes from another format version
  /// or byte order.
  static IntervalIndex open(const std::string &path);
  /// The same from bytes save wrote. With an owner that keeps them alive,
  /// bytes aligned to 8 are read in place; otherwise they are copied first.
  static IntervalIndex fromBytes(std::span<const std::byte> bytes,
                                 std::shared_ptr<const void> owner = nullptr);
  /// A section saved beside an index read back, where it lies; none when
  /// the index was built, not read, or has no section of that name.
  std::optional<std::span<const std::byte>>
  savedSection(std::string_view name) const;

  /// Bytes the index holds: every array and table it allocated, at its
  /// capacity, or maps; the heap grows by about that much when it is built.
  std::int64_t heldBytes() const;

  /// What heldBytes() counts, part by part.
  struct HeldBytes {
    std::int64_t nodes = 0;     ///< the forest: each record's end and links
    std::int64_t ids = 0;       ///< the records' ids
    std::int64_t endpoints = 0; ///< the distinct endpoints' coordinates
    std::int64_t tops = 0;      ///< each segment's entry into the forest
    std::int64_t lookup = 0;    ///< the tables that find a point's segment
    std::int64_t counts = 0;    ///< the cumulative counts of begins and ends
    std::int64_t byEnd = 0;     ///< the records in order of their ends
    /// the sequences: names, codes, their tables, where each forest lies
    std::int64_t sequences = 0;
    std::int64_t total() const {
      return nodes + ids + endpoints + tops + lookup + counts + byEnd +
             sequences;
    }
  };
  HeldBytes heldBytesByPart() const;

private:
  explicit IntervalIndex(std::unique_ptr<index_internal::IndexData> data);
  /// Shared with the indexes oneSequence made of it.
  std::shared_ptr<const index_internal::IndexData> data_;
};

/// Walks the records on one side of a query outward, one gap at a time: the
/// records of one sequence ending before the query, the latest end first,
/// or those beginning after it, the earliest first. Valid while its index
/// lives; made by Sequence::nearestCursor. Cheap to copy: a copy walks on
/// from where the original stands.
class IntervalIndex::NearestCursor {
public:
  /// Empties ids, then appends the records at the next gap out, in the
  /// index's own order, and returns that gap (larger at every call); none,
  /// ids empty, once the side holds no more records.
  std::optional<std::int64_t> next(std::vector<RecordId> &ids);

private:
  friend class IntervalIndex;
  const index_internal::ForestArrays *arrays_ = nullptr;
  const index_internal::ForestPlace *place_ = nullptr;
  /// The query's first position (before) or its half-open end (after).
  std::int64_t from_ = 0;
  std::uint64_t at_ = 0, begun_ = 0; ///< where the walk stands
  Side side_ = Side::before;
};

/// Collects records one at a time, then builds the index. Each add checks
/// its record at once and throws std::invalid_argument naming it (its
/// position, sequence and coordinates) when its end lies before its begin or
/// a coordinate lies outside -2^62 .. 2^62; the builder is unchanged then.
class IntervalIndex::Builder {
public:
  explicit Builder(Convention convention);
  ~Builder();
  Builder(Builder &&) noexcept;
  Builder &operator=(Builder &&) noexcept;

  /// Adds a record whose id is its position (the records added before it).
  void add(std::string_view sequence, std::int64_t begin, std::int64_t end);
  /// Adds a record with the caller's id.
  void add(std::string_view sequence, std::int64_t begin, std::int64_t end,
           RecordId id);
  /// Records added so far.
  std::size_t size() const;

  /// Builds the index over every record added and leaves the builder empty.
  IntervalIndex build();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// ------------------------------------------------------------ forwarding

inline void IntervalIndex::stab(std::string_view sequence,
                                std::int64_t position,
                                std::vector<RecordId> &ids) const {
  this->sequence(sequence).stab(position, ids);
}
inline void IntervalIndex::overlap(std::string_view sequence,
                                   std::int64_t begin, std::int64_t end,
                                   std::vector<RecordId> &ids) const {
  this->sequence(sequence).overlap(begin, end, ids);
}
inline std::int64_t IntervalIndex::countStab(std::string_view sequence,
                                             std::int64_t position) const {
  return this->sequence(sequence).countStab(position);
}
inline std::int64_t IntervalIndex::countOverlap(std::string_view sequence,
                                                std::int64_t begin,
                                                std::int64_t end) const {
  return this->sequence(sequence).countOverlap(begin, end);
}
inline bool IntervalIndex::anyStab(std::string_view sequence,
                                   std::int64_t position) const {
  return this->sequence(sequence).anyStab(position);
}
inline bool IntervalIndex::anyOverlap(std::string_view sequence,
                                      std::int64_t begin,
                                      std::int64_t end) const {
  return this->sequence(sequence).anyOverlap(begin, end);
}
inline void IntervalIndex::stab(std::int64_t sequenceCode,
                                std::int64_t position,
                                std::vector<RecordId> &ids) const {
  sequence(sequenceCode).stab(position, ids);
}
inline void IntervalIndex::overlap(std::int64_t sequenceCode,
                                   std::int64_t begin, std::int64_t end,
                                   std::vector<RecordId> &ids) const {
  sequence(sequenceCode).overlap(begin, end, ids);
}
inline std::int64_t IntervalIndex::countStab(std::int64_t sequenceCode,
                                             std::int64_t position) const {
  return sequence(sequenceCode).countStab(position);
}
inline std::int64_t IntervalIndex::countOverlap(std::int64_t sequenceCode,
                                                std::int64_t begin,
                                                std::int64_t end) const {
  return sequence(sequenceCode).countOverlap(begin, end);
}
inline bool IntervalIndex::anyStab(std::int64_t sequenceCode,
                                   std::int64_t position) const {
  return sequence(sequenceCode).anyStab(position);
}
inline bool IntervalIndex::anyOverlap(std::int64_t sequenceCode,
                                      std::int64_t begin,
                                      std::int64_t end) const {
  return sequence(sequenceCode).anyOverlap(begin, end);
}

inline std::optional<std::int64_t>
IntervalIndex::nearest(std::string_view sequence, Side side,
                       std::int64_t position,
                       std::vector<RecordId> &ids) const {
  return this->sequence(sequence).nearest(side, position, ids);
}
inline std::optional<std::int64_t>
IntervalIndex::nearestToInterval(std::string_view sequence, Side side,
                                 std::int64_t begin, std::int64_t end,
                                 std::vector<RecordId> &ids) const {
  return this->sequence(sequence).nearestToInterval(side, begin, end, ids);
}
inline std::optional<std::int64_t>
IntervalIndex::nearest(std::int64_t sequenceCode, Side side,
                       std::int64_t position,
                       std::vector<RecordId> &ids) const {
  return sequence(sequenceCode).nearest(side, position, ids);
}
inline std::optional<std::int64_t>
IntervalIndex::nearestToInterval(std::int64_t sequenceCode, Side side,
                                 std::int64_t begin, std::int64_t end,
                                 std::vector<RecordId> &ids) const {
  return sequence(sequenceCode).nearestToInterval(side, begin, end, ids);
}

} // namespace stabbing

#endif
