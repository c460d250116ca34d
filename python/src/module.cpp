// stabbing._core: the interval index for Python, batch-first, numpy in and
// numpy out. A thin client of the library: it reads the caller's arrays in
// place, turns sequence keys into codes, and releases the GIL while the
// index builds and answers, a chunk of a batch at a time.
#include "arrays.h"
#include "batches.h"
#include "faults.h"
#include "sequence_keys.h"

#include "data/data_error.h"
#include "data/interval_file.h"

#include <stabbing/interval_index.h>
#include <stabbing/interval_reader.h>
#include <stabbing/version.h>

#include <pybind11/stl.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace stabbing_python {
namespace {

using stabbing::Convention;
using stabbing::IntegerColumn;

// Takes a signed int so that a negative count given in Python arrives here and is refused in
// words; cast unchecked, -1 would turn into a huge unsigned count. 0 passes through unchanged,
// since answerInChunks gives it its own meaning.
unsigned threadCount(int threads) {
  if (threads < 0)
    throw py::value_error(
        "threads must be 0 (one per usable processor) or more, not " +
        std::to_string(threads));
  return static_cast<unsigned>(threads);
}

// An explicit format wins over the file name, so 'bed' given with a path ending in .gff reads the
// file as BED. A format that is given but unknown is an error; it does not fall back on the name.
stabbing::data::FileFormat formatFor(const std::string &path,
                                     const std::optional<std::string> &format) {
  if (format) {
    if (const auto named = stabbing::data::formatByName(*format))
      return *named;
    throw py::value_error("format must be 'bed', 'gff', 'gff3', 'gtf', "
                          "'tsv' or 'vcf', not '" +
                          *format + "'");
  }
  // Reached only when no format was given.
  if (const auto implied = stabbing::data::formatOfPath(path))
    return *implied;
  throw py::value_error(
      path +
      ": the name does not tell the format (.bed, .gff, .gff3, .gtf, .tsv, "
      ".vcf, optionally .gz); give format='bed', 'gff', 'gtf', 'tsv' or "
      "'vcf'");
}

/// The records of a file, 64-bit, in the convention the file's format
/// implies: BED half-open and 0-based as written, the others closed and
/// 1-based. Zero-length BED records, which hold no position, are left out.
struct FileRecords {
  // Parallel vectors: entry k of starts, ends and codes belongs to the same record, so a record is
  // pushed to all three or to none.
  std::vector<std::int64_t> starts, ends;
  // codes[k] is a position in names, which several records may share.
  std::vector<std::int32_t> codes; // into names
  std::vector<std::string> names;
  // True for every format but BED; it decides the convention the index is built with.
  bool closed = false;
};

// Works in two stages: the path, the format and the existence of the file are settled with the GIL
// held, as they call Python or raise its exceptions, then the records are read with it released.
// Both fromFile and readIntervals go through here, so the two agree on which records are kept and
// how they are numbered.
FileRecords readFile(py::handle pathLike,
                     const std::optional<std::string> &format) {
  // os.fsdecode takes str, bytes and path objects alike and raises Python's own TypeError for
  // anything else.
  const std::string path =
      py::module_::import("os").attr("fsdecode")(pathLike).cast<std::string>();
  // Settled before the file is looked for, so an unknown format is reported even when the file is
  // missing too.
  const stabbing::FileFormat chosen = formatFor(path, format);
  // Passing an error_code selects the overload of exists that reports trouble by returning false
  // instead of throwing a C++ filesystem error.
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    // PyErr_SetFromErrnoWithFilename takes the error number from errno, which exists is not bound
    // to set, so it is set by hand just before.
    errno = ENOENT;
    PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, path.c_str());
    throw py::error_already_set();
  }
  FileRecords records;
  records.closed = chosen != stabbing::FileFormat::bed;
  // Declared outside the block below because its names are still needed once the GIL is back.
  stabbing::data::SequenceDictionary dictionary;
  {
    // Nothing in this block may touch a Python object. If the reader throws, this guard's
    // destructor takes the GIL back during unwinding, before the exception is turned into a Python
    // one.
    py::gil_scoped_release release;
    stabbing::IntervalReader reader(path, chosen);
    // Only starts are shifted. With an offset of 1, the half-open 0-based span begin 10, end 20
    // becomes the closed 1-based 11 .. 20: the same ten positions, with the end unchanged as a
    // number. With an offset of 0 it stays 10, 20.
    const std::int64_t shift = reader.format().startOffset();
    stabbing::IntervalRecord record;
    while (reader.next(record)) {
      // Must come before the name is looked up: a sequence that occurs only on zero-length records
      // then gets no code and does not show among the index's sequences. Records after a skipped
      // one move up, so positions count kept records only.
      if (record.begin == record.end)
        continue;
      records.starts.push_back(record.begin + shift);
      records.ends.push_back(record.end);
      // The cast needs the number of distinct names to stay within the range of int32.
      records.codes.push_back(
          static_cast<std::int32_t>(dictionary.indexOf(record.sequence)));
    }
  }
  // Walks the dictionary in index order, so that names[c] is the name of code c; any other order
  // would put records on the wrong sequence.
  for (std::uint32_t k = 0; k < dictionary.size(); ++k)
    records.names.push_back(dictionary.name(k));
  return records;
}

// ------------------------------------------------------------ the index

/// The queries of one batch, read and checked: points, or intervals
/// (first, ends), and their sequences as the library's codes.
struct Queries {
  // The parameter name that fault messages use for the first column; intervalQueries changes it to
  // "starts".
  const char *firstName = "points";
  // Each column keeps what it reads alive, so the caller's arrays last as long as this object.
  // Since owners that are Python objects may be copied or dropped only under the GIL, the query
  // methods hold a Queries by value on the calling thread and lend it to the chunks by reference.
  HeldColumn first, ends, sequences;
  // Kept as a flag because an empty ends column cannot tell the two cases apart: a batch of zero
  // interval queries has one as well.
  bool intervals = false;

  // The first column sets the batch's size; the others are checked against it, so first must be
  // filled before this is used.
  std::size_t size() const { return first.size(); }
  // The returned function holds a pointer to this object, not a copy, so the Queries must stay in
  // place until the batch has been answered. It runs without the GIL when a chunk is refused, and
  // it only reads the columns.
  DescribeFault fault() const {
    return [this](std::size_t from, std::size_t to) {
      // Passing the column itself, not its slice, lets the message name the row in the whole
      // batch. A null ends makes queryFault check a single coordinate instead of an interval.
      return queryFault(firstName, first, intervals ? &ends : nullptr,
                        sequences, from, to);
    };
  }
};

/// The binding's index: the library's, and the keys its sequences were
/// given as. Immutable once built, so Python threads share it.
class Index {
public:
  // Converts and checks the arguments with the GIL held, then builds without it. The columns are
  // locals, which keeps the caller's arrays alive until the build is over, and an exception at any
  // step leaves no half-made index behind.
  Index(py::handle starts, py::handle ends, py::handle ids,
        py::handle sequences, bool closed) {
    // The binding gives ends a default of None, so that a call with a data frame alone gets this
    // far and is answered with a hint, where a required argument would produce pybind11's general
    // message about signatures.
    if (ends.is_none())
      throw py::type_error(
          isDataFrame(starts)
              ? "IntervalIndex(df): a data frame is not an array of starts; "
                "index its intervals with IntervalIndex.from_frame(df, "
                "cols=(sequence, start, end))"
              : "IntervalIndex needs starts and ends (two arrays), or use "
                "IntervalIndex.from_frame(df) for a data frame");
    const HeldColumn begins = integerColumn(starts, "starts");
    const HeldColumn finishes = integerColumn(ends, "ends");
    // The number of starts is the number of records; every other column given is held to it.
    const std::size_t n = begins.size();
    checkLength(finishes, n, "ends", "starts");
    // Stays empty when no ids are given, which fromColumns takes as the request to number records
    // by position.
    HeldColumn idColumn;
    if (!ids.is_none()) {
      idColumn = integerColumn(ids, "ids");
      checkLength(idColumn, n, "ids", "records");
    }
    const RecordSequences records = recordSequences(sequences);
    // Only sequences that were given have one entry per record to check; without them the whole
    // index lies on one sequence.
    if (!sequences.is_none())
      checkLength(records.codes, n, "sequences", "records");
    const Convention convention =
        closed ? Convention::closed : Convention::halfOpen;
    // Declared after the columns and records, so it is destroyed first: the GIL is back before the
    // columns let go of their Python owners, also when an exception unwinds. Moving it above them
    // would drop Python references without the GIL.
    py::gil_scoped_release release;
    try {
      // The names are passed from a const object and stay usable, because the message for a
      // refused record may still need to look one up below.
      index_ = stabbing::IntervalIndex::fromColumns(
          convention, begins.column(), finishes.column(),
          records.codes.column(), idColumn.column(), records.names);
    } catch (const std::invalid_argument &refused) {
      // The search starts over at record 0 and runs only after a refusal, so good input pays
      // nothing for it. If it finds no fault of its own, the library's message is used.
      const std::string message =
          recordFault(begins, finishes, records.codes, idColumn,
                      [&](std::int64_t code) -> std::string {
                        // The name goes in front of the coordinates: with names, "record 3 (chr1,
                        // start 9, end 5): its end lies before its start"; with integer keys the
                        // same place holds the number, as in "record 3 (7, start 9, end 5)".
                        switch (records.kind) {
                        case KeyKind::names:
                          // For names a code is a position in records.names.
                          return records.names[static_cast<std::size_t>(code)];
                        case KeyKind::integers:
                          return std::to_string(code);
                        // Falls through to the empty string, and recordFault then leaves out the
                        // name and its comma.
                        case KeyKind::none:
                          break;
                        }
                        return "";
                      });
      // Thrown with the GIL still released. That works because py::value_error is an ordinary C++
      // exception carrying text; the Python exception is made from it later, once the guard has
      // taken the GIL back.
      throw py::value_error(message.empty() ? refused.what() : message);
    }
    // Comes after the build because the keys are taken from the finished index. The GIL is still
    // released here, so this step must not need Python.
    keys_ = SequenceKeys(records.kind, index_);
  }

  /// An index over what read_intervals gives: an object with starts, ends,
  /// sequences and closed.
  static Index fromIntervals(py::handle records, py::handle ids) {
    // Any object with these four attributes will do, whatever its type. Checking them first gives
    // a TypeError that names the first one lacking and the type received.
    for (const char *field : {"starts", "ends", "sequences", "closed"})
      if (!py::hasattr(records, field))
        throw py::type_error(
            std::string("records must be what read_intervals gives (starts, "
                        "ends, sequences, closed), not ") +
            Py_TYPE(records.ptr())->tp_name + " without ." + field);
    // Goes through the public constructor, so these arrays meet the same checks and messages as
    // arrays passed by hand.
    return Index(records.attr("starts"), records.attr("ends"), ids,
                 records.attr("sequences"),
                 records.attr("closed").cast<bool>());
  }

  static Index fromFile(py::handle path,
                        const std::optional<std::string> &format) {
    // Has to happen before the GIL is released below, since reading the path calls into Python.
    FileRecords records = readFile(path, format);
    // Starts from the private empty index and fills both members, as a file's records are already
    // plain vectors and need none of the constructor's array handling.
    Index made;
    // From here to the return only C++ data is touched: the vectors in records and the members of
    // made.
    py::gil_scoped_release release;
    // The empty ids column makes each id the record's position among those readFile kept. This is
    // the last use of the names, so they are moved. A std::invalid_argument from the library is
    // not caught here; pybind11 turns it into a ValueError with the library's own text.
    made.index_ = stabbing::IntervalIndex::fromColumns(
        records.closed ? Convention::closed : Convention::halfOpen,
        records.starts, records.ends, records.codes, {},
        std::move(records.names));
    // Must follow the assignment of index_, from which the names are learned.
    made.learnNames();
    return made;
  }

  std::size_t size() const { return index_.size(); }
  bool closed() const { return index_.convention() == Convention::closed; }
  py::tuple sequences() const { return keys_.keys(index_); }
  std::int64_t heldBytes() const { return index_.heldBytes(); }
  py::array_t<std::int64_t> sequenceCodes(py::handle sequences) const {
    return keys_.positions(index_, sequences);
  }

  // The shape all query methods share: read and check the arguments into a local Queries, then
  // hand over a function that answers one chunk. That function refers to q and index_ without
  // copying them, which is sound because the batch is finished before this method returns.
  py::tuple stab(py::handle points, py::handle sequences, int threads,
                 py::handle codes) const {
    const Queries q = pointQueries(points, sequences, codes);
    // Runs without the GIL and possibly on several threads at once, so it may only read q and
    // index_. The library numbers the queries of a slice from 0 and ChunkHits moves them on: query
    // 5 of chunk 2 becomes 2 * 16384 + 5 = 32773.
    return pairs(q, threads, [&](std::size_t from, std::size_t count) {
      // When no sequences are in use the column is empty, and a slice of an empty column is empty
      // again, so each chunk is asked in the same way as the whole batch would be.
      return index_.stabBatch(q.first.slice(from, count),
                              q.sequences.slice(from, count));
    });
  }

  py::tuple overlap(py::handle starts, py::handle ends, py::handle sequences,
                    int threads, py::handle codes) const {
    const Queries q = intervalQueries(starts, ends, sequences, codes);
    // All three columns are cut at the same place, so entry j of each slice belongs to query from
    // + j.
    return pairs(q, threads, [&](std::size_t from, std::size_t count) {
      return index_.overlapBatch(q.first.slice(from, count),
                                 q.ends.slice(from, count),
                                 q.sequences.slice(from, count));
    });
  }

  py::array_t<std::int64_t> countStab(py::handle points, py::handle sequences,
                                      int threads, py::handle codes) const {
    const Queries q = pointQueries(points, sequences, codes);
    // Counts need no joining: there is exactly one per query, so each chunk writes straight into
    // its part of the result, and the length of out tells how many queries to take.
    return each<std::int64_t>(
        q, threads, [&](std::size_t from, std::span<std::int64_t> out) {
          index_.countStabBatch(q.first.slice(from, out.size()),
                                q.sequences.slice(from, out.size()), out);
        });
  }

  py::array_t<std::int64_t> countOverlap(py::handle starts, py::handle ends,
                                         py::handle sequences, int threads,
                                         py::handle codes) const {
    const Queries q = intervalQueries(starts, ends, sequences, codes);
    return each<std::int64_t>(
        q, threads, [&](std::size_t from, std::span<std::int64_t> out) {
          index_.countOverlapBatch(q.first.slice(from, out.size()),
                                   q.ends.slice(from, out.size()),
                                   q.sequences.slice(from, out.size()), out);
        });
  }

  py::array_t<bool> anyStab(py::handle points, py::handle sequences,
                            int threads, py::handle codes) const {
    const Queries q = pointQueries(points, sequences, codes);
    // As countStab, with bool answers.
    return each<bool>(q, threads, [&](std::size_t from, std::span<bool> out) {
      index_.anyStabBatch(q.first.slice(from, out.size()),
                          q.sequences.slice(from, out.size()), out);
    });
  }

  py::array_t<bool> anyOverlap(py::handle starts, py::handle ends,
                               py::handle sequences, int threads,
                               py::handle codes) const {
    const Queries q = intervalQueries(starts, ends, sequences, codes);
    return each<bool>(q, threads, [&](std::size_t from, std::span<bool> out) {
      index_.anyOverlapBatch(q.first.slice(from, out.size()),
                             q.ends.slice(from, out.size()),
                             q.sequences.slice(from, out.size()), out);
    });
  }

  py::tuple nearest(py::handle points, py::handle sequences, int threads,
                    const std::string &side, std::int64_t distances,
                    py::handle codes) const {
    const Queries q = pointQueries(points, sequences, codes);
    // Checked before the first chunk, so a wrong side or distance is an error even for a batch of
    // no queries.
    const stabbing::Side chosen = sideOf(side, distances);
    // Unlike counts, the number of hits per query is not known beforehand, so each chunk returns
    // its own and ChunkNearest joins them.
    return nearestHits(q, threads, [&](std::size_t from, std::size_t count) {
      return index_.nearestBatch(chosen, q.first.slice(from, count),
                                 q.sequences.slice(from, count), 1, distances);
    });
  }

  py::tuple nearestToInterval(py::handle starts, py::handle ends,
                              py::handle sequences, int threads,
                              const std::string &side, std::int64_t distances,
                              py::handle codes) const {
    const Queries q = intervalQueries(starts, ends, sequences, codes);
    const stabbing::Side chosen = sideOf(side, distances);
    return nearestHits(q, threads, [&](std::size_t from, std::size_t count) {
      return index_.nearestToIntervalBatch(
          chosen, q.first.slice(from, count), q.ends.slice(from, count),
          q.sequences.slice(from, count), 1, distances);
    });
  }

  // Gives, for example, "<stabbing.IntervalIndex: 3 records on 2 sequences, half-open>"; an index
  // built without sequences leaves out the "on ..." part.
  std::string repr() const {
    std::string on;
    if (keys_.kind() != KeyKind::none)
      on = " on " + std::to_string(keys_.size()) +
           (keys_.size() == 1 ? " sequence" : " sequences");
    return "<stabbing.IntervalIndex: " + std::to_string(size()) + " records" +
           on + ", " + (closed() ? "closed" : "half-open") + ">";
  }

  // Saving, loading and pickling: the library's saved format, with the
  // kind of the sequence keys in a section of its own.
  void save(py::handle path) const;
  static Index load(py::handle path);
  py::bytes toBytes() const;
  static Index fromBytes(py::handle bytes);

private:
  // Leaves an index that is not ready to be asked: whoever uses it must set index_ first and keys_
  // after it, as fromFile does.
  Index() = default;
  Index(stabbing::IntervalIndex index, KeyKind kind);
  std::vector<stabbing::IntervalIndex::SavedSection> keySection() const;
  static Index fromSaved(stabbing::IntervalIndex index);

  /// The index's sequences are named (as a file names them).
  void learnNames() { keys_ = SequenceKeys(KeyKind::names, index_); }

  // Returns the queries by value. The caller must ask fault() of its own copy, since the function
  // that gives points at the object it was asked of.
  Queries pointQueries(py::handle points, py::handle sequences,
                       py::handle codes) const {
    Queries q;
    q.first = integerColumn(points, "points");
    // Needs q.first in place already, because q.size() is its length. Both sequences and codes go
    // in, and a single column of the library's codes comes out, so the rest of the path need not
    // know which one the caller used.
    q.sequences =
        keys_.queryCodes(index_, sequences, codes, q.size(), "points");
    return q;
  }

  Queries intervalQueries(py::handle starts, py::handle ends,
                          py::handle sequences, py::handle codes) const {
    Queries q;
    q.firstName = "starts";
    q.intervals = true;
    q.first = integerColumn(starts, "starts");
    q.ends = integerColumn(ends, "ends");
    // The chunks and queryFault cut or read ends by positions counted in starts, so the two must
    // be of equal length before either runs.
    checkLength(q.ends, q.size(), "ends", "starts");
    q.sequences =
        keys_.queryCodes(index_, sequences, codes, q.size(), "starts");
    return q;
  }

  /// The (query_index, id) pairs of a batch; batch(from, count) gives the
  /// hits of one chunk.
  template <class Batch>
  py::tuple pairs(const Queries &q, int threads, Batch batch) const {
    // Worked out once and given to both ChunkHits and answerInChunks, which must agree. On one
    // thread ChunkHits appends each chunk to a shared pair of vectors without a lock; if the
    // chunks were answered by more threads than it was told of, those appends would race and come
    // out of order.
    const unsigned t = threadCount(threads);
    return joined(q, t, ChunkHits(q.size(), t), batch);
  }

  /// The hits of a batch answered chunk by chunk into `hits` (ChunkHits or
  /// ChunkNearest), joined.
  template <class Joiner, class Batch>
  static py::tuple joined(const Queries &q, unsigned t, Joiner &&hits,
                          Batch batch) {
    // Returns only when the chunks are done, or throws, in which case the hits kept so far are
    // dropped and join is not reached.
    answerInChunks(
        q.size(), t,
        [&](std::size_t chunk, std::size_t from, std::size_t count) {
          // May run on several threads at once; the chunk number tells the joiner where these hits
          // belong, whatever order the chunks finish in.
          hits.keep(chunk, batch(from, count));
        },
        q.fault());
    // Builds Python arrays and so needs the GIL, which answerInChunks has taken back by the time
    // it returns.
    return hits.join();
  }

  /// One answer per query; batch(from, out) writes those of one chunk.
  template <class T, class Batch>
  py::array_t<T> each(const Queries &q, int threads, Batch batch) const {
    // Checked before the result is allocated, and also for an empty batch.
    const unsigned t = threadCount(threads);
    // The array starts out uninitialised. That is enough because the chunks cover 0 .. size - 1
    // without gaps, so a batch that succeeds has written every entry; one that fails throws and
    // the array is discarded.
    py::array_t<T> out(static_cast<py::ssize_t>(q.size()));
    // The pointer is taken while the GIL is held, so the chunks can write through it without
    // touching the Python object.
    T *const answers = out.mutable_data();
    answerInChunks(
        q.size(), t,
        [&](std::size_t, std::size_t from, std::size_t count) {
          // No two chunks share an entry, so the threads need no lock. For 20000 queries chunk 0
          // writes entries 0 .. 16383 and chunk 1 the remaining 3616, from 16384 on.
          batch(from, std::span<T>(answers + from, count));
        },
        q.fault());
    return out;
  }

  /// side= and distances= of a nearest query, checked.
  static stabbing::Side sideOf(const std::string &side,
                               std::int64_t distances) {
    // The signed type lets a negative number come this far and be named in the message.
    if (distances < 1)
      throw py::value_error("distances must be 1 or more, not " +
                            std::to_string(distances));
    // The match is exact, so "Before" is refused like any other word.
    if (side == "before")
      return stabbing::Side::before;
    if (side == "after")
      return stabbing::Side::after;
    throw py::value_error("side must be 'before' or 'after', not '" + side +
                          "'");
  }

  /// The (query_index, id, gap) triples of a nearest batch; batch(from,
  /// count) gives those of one chunk.
  template <class Batch>
  py::tuple nearestHits(const Queries &q, int threads, Batch batch) const {
    // ChunkNearest is not told the thread count: it keeps the chunks apart even on one thread, so
    // it does not depend on the order they arrive in.
    return joined(q, threadCount(threads), ChunkNearest(q.size()), batch);
  }

  // Must stay declared before keys_: members are initialised in the order of declaration, and the
  // saving constructor builds keys_ from this one.
  stabbing::IntervalIndex index_;
  // Holds the kind of key the caller used and turns keys into codes; it is handed index_ with each
  // lookup.
  SequenceKeys keys_;
};

// ------------------------------------------------------------ saving

/// The section of a saved file that tells a Python index what its sequence
/// keys were given as; absent from files the library or a tool wrote,
/// whose sequences are names.
constexpr const char *keySectionName = "python keys";

// The second initialiser reads the member index_, not the parameter, which has been moved from by
// then.
Index::Index(stabbing::IntervalIndex index, KeyKind kind)
    : index_(std::move(index)), keys_(kind, index_) {}

std::vector<stabbing::IntervalIndex::SavedSection> Index::keySection() const {
  // Static because the section is a view and not a copy: the byte must still be there when the
  // caller writes the file. Each byte equals its position, so the one picked at the kind's value
  // is that value. These numbers end up in saved files, so changing the values of KeyKind would
  // make existing files read as another kind.
  static const std::byte kinds[] = {std::byte{0}, std::byte{1}, std::byte{2}};
  return {{keySectionName, std::span(kinds).subspan(
                               static_cast<std::size_t>(keys_.kind()), 1)}};
}

Index Index::fromSaved(stabbing::IntervalIndex index) {
  // The answer for an index saved without the section.
  KeyKind kind = KeyKind::names;
  if (const auto section = index.savedSection(keySectionName)) {
    // Checked before the cast, so that only the three values keySection can write become a
    // KeyKind. An empty section, a longer one or a byte of 3 is refused.
    if (section->size() != 1 || std::to_integer<int>((*section)[0]) > 2)
      throw py::value_error("a saved index whose section '" +
                            std::string(keySectionName) + "' is damaged");
    kind = static_cast<KeyKind>(std::to_integer<int>((*section)[0]));
  }
  // The kind has been copied out by now; the section is read from the index, so it must not be
  // used after this move.
  return Index(std::move(index), kind);
}

std::string pathOf(py::handle pathLike) {
  return py::module_::import("os")
      .attr("fsdecode")(pathLike)
      .cast<std::string>();
}

void Index::save(py::handle path) const {
  // Calls Python and therefore comes before the GIL is released.
  const std::string file = pathOf(path);
  const auto sections = keySection();
  try {
    // Inside the try block on purpose: the guard is gone by the time the handler runs, so the
    // handler holds the GIL it needs to set a Python exception.
    py::gil_scoped_release release;
    index_.save(file, sections);
  } catch (const std::runtime_error &failure) {
    // Set directly through the C API, and error_already_set then carries it out through pybind11.
    PyErr_SetString(PyExc_OSError, failure.what());
    throw py::error_already_set();
  }
}

Index Index::load(py::handle path) {
  const std::string file = pathOf(path);
  try {
    // Lets the opened index outlive the block that releases the GIL, so that fromSaved runs with
    // the GIL held.
    std::optional<stabbing::IntervalIndex> opened;
    {
      py::gil_scoped_release release;
      opened = stabbing::IntervalIndex::open(file);
    }
    return fromSaved(std::move(*opened));
  } catch (const std::runtime_error &failure) {
    // Also catches the py::value_error fromSaved throws for a damaged key section, as that class
    // derives from std::runtime_error; it leaves here as a ValueError with the same text.
    throw py::value_error(failure.what());
  }
}

py::bytes Index::toBytes() const {
  const auto sections = keySection();
  // Has to be asked with the same sections that saveTo is given below, or the buffer would not
  // match what is written.
  const std::size_t size = index_.savedSize(sections);
  // A null pointer asks for bytes of this size with their contents not yet set, so the index is
  // written straight into the object without a second copy. Filling it in is allowed only because
  // nobody else has a reference to it yet.
  py::bytes bytes(nullptr, static_cast<py::ssize_t>(size));
  auto *at = reinterpret_cast<std::byte *>(PyBytes_AsString(bytes.ptr()));
  {
    py::gil_scoped_release release;
    // The GIL can be released while writing, since the bytes object is still known to this
    // function alone.
    index_.saveTo(std::span(at, size), sections);
  }
  return bytes;
}

Index Index::fromBytes(py::handle bytes) {
  std::span<const std::byte> given;
  std::shared_ptr<const void> owner;
  if (PyBytes_Check(bytes.ptr())) {
    // bytes never change: read in place, the object kept alive with the
    // index (and let go under the GIL).
    given = std::span(
        reinterpret_cast<const std::byte *>(PyBytes_AsString(bytes.ptr())),
        static_cast<std::size_t>(PyBytes_Size(bytes.ptr())));
    // Takes one reference, which the deleter gives back once, when the last copy of this pointer
    // goes.
    owner = std::shared_ptr<const void>(
        bytes.inc_ref().ptr(), [](const void *object) {
          // The last copy may go on a thread that does not hold the GIL at that moment; where it
          // is held already, taking it again does no harm.
          py::gil_scoped_acquire acquire;
          Py_DECREF(static_cast<PyObject *>(const_cast<void *>(object)));
        });
  } else {
    // Any other buffer may change under the index: copied.
    if (!PyObject_CheckBuffer(bytes.ptr()))
      throw py::type_error("from_bytes takes bytes or a buffer of bytes, not " +
                           std::string(Py_TYPE(bytes.ptr())->tp_name));
    const py::buffer_info info =
        py::reinterpret_borrow<py::buffer>(bytes).request();
    // The span below assumes single bytes lying side by side. A memoryview sliced with [::2], for
    // instance, has a stride of 2 and is refused.
    if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
      throw py::type_error("from_bytes takes bytes or a contiguous buffer of "
                           "bytes, not " +
                           std::string(Py_TYPE(bytes.ptr())->tp_name));
    given = std::span(static_cast<const std::byte *>(info.ptr),
                      static_cast<std::size_t>(info.size));
  }
  try {
    return fromSaved(
        stabbing::IntervalIndex::fromBytes(given, std::move(owner)));
  } catch (const std::runtime_error &failure) {
    throw py::value_error(failure.what());
  }
}

constexpr const char *saveDoc = R"(Writes the index to a file.

save(path) -> None

The library's saved format (docs/index-format.md): IntervalIndex.load maps
the file and answers from it in place, without building anything. OSError
when the file cannot be written.)";

constexpr const char *loadDoc = R"(The index saved in a file.

IntervalIndex.load(path) -> IntervalIndex

Maps the file and answers from it in place; its checksums are checked
first. ValueError naming the file and the reason for a file that cannot be
read, is not a saved index, is damaged or cut, or comes from another format
version or byte order. Files `stabbing index` writes load too (their
sequences are names).)";

constexpr const char *toBytesDoc = R"(The index as the bytes save writes.

to_bytes() -> bytes

What pickling uses: IntervalIndex.from_bytes(b) is the index again.)";

constexpr const char *fromBytesDoc = R"(The index from the bytes to_bytes gave.

IntervalIndex.from_bytes(b) -> IntervalIndex

bytes are read in place (the index keeps them alive); any other buffer is
copied first. ValueError for bytes that are not a saved index or are
damaged.)";

/// The saving methods of the index's class.
void defineSaving(py::class_<Index> &index) {
  using namespace pybind11::literals;
  index.def("save", &Index::save, "path"_a, saveDoc)
      .def_static("load", &Index::load, "path"_a, loadDoc)
      .def("to_bytes", &Index::toBytes, toBytesDoc)
      .def_static("from_bytes", &Index::fromBytes, "b"_a, fromBytesDoc)
      // Pickling (and so copy.deepcopy and multiprocessing) through the same
      // bytes: object.__reduce_ex__ gives the state to_bytes makes.
      .def(py::pickle(
          [](const Index &kept) { return kept.toBytes(); },
          [](const py::bytes &state) { return Index::fromBytes(state); }));
}

py::tuple readIntervals(py::handle path,
                        const std::optional<std::string> &format) {
  FileRecords records = readFile(path, format);
  // The three vectors are moved into arrays that own them, so no records are copied; the names
  // become a Python list of str through pybind11/stl.h. The order of the tuple is what callers
  // unpack, so it must match readDoc.
  return py::make_tuple(
      toArray(std::move(records.starts)), toArray(std::move(records.ends)),
      toArray(std::move(records.codes)), records.names, records.closed);
}

constexpr const char *moduleDoc = R"(The interval index, for numpy arrays.

The public names are those of the package `stabbing`; see its documentation.)";

constexpr const char *indexDoc =
    R"(An index over intervals: which of them contain a point or overlap an interval.

IntervalIndex(starts, ends, ids=None, sequences=None, closed=False)

Record k is the interval (starts[k], ends[k]) on sequence sequences[k], with
id ids[k]. starts and ends: one-dimensional arrays of any integer dtype
(numpy arrays, pandas columns, nullable Int64 ones included, or lists), read
where they lie (no copy); coordinates lie in -2**62 .. 2**62. Half-open
[start, end) by default, as in BED and Python slices (start == end holds
nothing); closed [start, end] with closed=True. A start after its end is a
ValueError; floats are a TypeError (convert whole numbers with
.astype(np.int64)).

ids: integers, one per record; by default the record positions 0 .. n-1.
sequences: one per record, either names (str or UTF-8 bytes; a pandas
Categorical is read through its categories) or integers; omitted, every
record lies on one sequence. A record whose sequence is missing (None, NaN,
pandas' NA) is a ValueError naming it.

A sequence means the same at build and at query: an index built from names
is asked by names (a name it does not hold, or a missing one, answers
nothing), one built from integers by those integers; asking one kind of the
other is a TypeError. Each sequence also has a code, its position in
`sequences` (order of first appearance): sequence_codes(...) gives them, and
the query methods take them as codes= instead of sequences=, which saves
reading names batch after batch.

To index the records of a file, IntervalIndex.from_file(path), or
IntervalIndex.from_intervals(read_intervals(path)) to look at them first.

The index keeps its own copy of what it needs; the arrays may be changed or
dropped afterwards. Queries come in batches of arrays and release the GIL, so
one index may be asked from several Python threads at once. threads=N spreads
one batch over N threads, 0 for one per usable processor (those the
process's affinity mask and cgroup CPU quota allow); the answers do not
depend on it, and a negative count is a ValueError. Ctrl-C interrupts a long
batch within a few tens of milliseconds (KeyboardInterrupt).)";

constexpr const char *fromFileDoc =
    R"(An index over the records of an interval file.

from_file(path, format=None) -> IntervalIndex

Reads BED, GFF3, GTF or the plain closed form (sequence, left, right;
1-based), plain or gzip-compressed; format ("bed", "gff", "gff3", "gtf",
"tsv") by default from the file name. A BED file gives a half-open index in
BED's own 0-based coordinates; the others a closed index in their 1-based
coordinates. Sequence names come from the file. A record's id is its position
among the records kept: comment, header, track and browser lines are skipped,
and so are BED records of length zero, which hold no position. A malformed
line is a ValueError naming the file and line; a missing file a
FileNotFoundError.)";

constexpr const char *fromIntervalsDoc =
    R"(An index over records as read_intervals gives them, their convention included.

from_intervals(records, ids=None) -> IntervalIndex

records: an Intervals (starts, ends, sequences, closed), or any object with
those attributes. The same as IntervalIndex(records.starts, records.ends,
ids=ids, sequences=records.sequences, closed=records.closed): a GFF, GTF or
tsv file's records are closed, a BED file's half-open, and an index built
without closed= would read the former wrongly. With ids=None it is the index
from_file(path) builds.

    records = stabbing.read_intervals("genes.gff3")
    index = stabbing.IntervalIndex.from_intervals(records))";

constexpr const char *sequenceCodesDoc =
    R"(The index's code of each sequence: one int64 per entry, -1 for a sequence it does not hold or a missing one.

sequence_codes(sequences) -> numpy.ndarray

sequences: names for an index built from names, integers for one built from
integers, as the queries take them (a pandas Categorical too). The code of a
sequence is its position in `sequences`. The query methods take such codes
as codes= instead of sequences=: queries asked batch after batch on the same
sequences look their names up once,

    codes = index.sequence_codes(variants.chrom)
    for window in (0, 1000, 10000):
        index.count_overlap(variants.pos - window, variants.pos + window, codes=codes)

A pandas Categorical needs none of this: given as sequences=, it is read
through its categories, each looked up once.)";

constexpr const char *stabDoc = R"(The records containing each point.

stab(points, sequences=None, threads=1, *, codes=None) -> (query_index, id)

Two aligned int64 arrays: pair k says that record id[k] contains
points[query_index[k]]. Pairs come grouped by query, in query order; within
one query, in no set order. sequences: one per point, names or integers as
the index was built from; or codes: the index's codes (sequence_codes), -1
for none. One of them is needed when the index holds more than one
sequence. threads: how many threads share the batch, 0 for one per usable
processor (as the affinity mask and a cgroup CPU quota allow; a negative
count is a ValueError); the answers do not depend on it.)";

constexpr const char *overlapDoc =
    R"(The records overlapping each query interval.

overlap(starts, ends, sequences=None, threads=1, *, codes=None) -> (query_index, id)

Query k is (starts[k], ends[k]) in the index's convention: half-open
[start, end), where touching records do not overlap and an empty query
overlaps nothing, or closed [start, end]. sequences, codes and threads as
stab takes them. Returns two aligned int64 arrays as stab does.)";

constexpr const char *countStabDoc =
    R"(How many records contain each point: one int64 per point.

count_stab(points, sequences=None, threads=1, *, codes=None) -> numpy.ndarray

sequences, codes and threads as stab takes them.)";

constexpr const char *countOverlapDoc =
    R"(How many records overlap each query interval: one int64 per query.

count_overlap(starts, ends, sequences=None, threads=1, *, codes=None) -> numpy.ndarray

sequences, codes and threads as stab takes them.)";

constexpr const char *anyStabDoc =
    R"(Whether some record contains each point: one bool per point.

any_stab(points, sequences=None, threads=1, *, codes=None) -> numpy.ndarray

sequences, codes and threads as stab takes them.)";

constexpr const char *anyOverlapDoc =
    R"(Whether some record overlaps each query interval: one bool per query.

any_overlap(starts, ends, sequences=None, threads=1, *, codes=None) -> numpy.ndarray

sequences, codes and threads as stab takes them.)";

constexpr const char *nearestDoc =
    R"(The records nearest each point on one side, out to `distances` gaps.

nearest(points, sequences=None, threads=1, *, side="after", distances=1, codes=None) -> (query_index, id, gap)

Three aligned int64 arrays: record id[k] lies on `side` of
points[query_index[k]], gap[k] positions away (the positions strictly
between them: 0 for a record that touches the point). side="before": the
records ending before the point; "after": those beginning after it.
Records containing the point are on neither side (stab gives those), nor
are empty records. Per point the records of the `distances` smallest gaps,
every record at each of them: triples grouped by query in query order,
within a query from the nearest out. sequences, codes and threads as stab
takes them; distances below 1 and another side are a ValueError.)";

constexpr const char *nearestToIntervalDoc =
    R"(The records nearest each query interval on one side, out to `distances` gaps.

nearest_to_interval(starts, ends, sequences=None, threads=1, *, side="after", distances=1, codes=None) -> (query_index, id, gap)

As nearest, for the intervals (starts[k], ends[k]) in the index's
convention: "before" the records ending before the interval's first
position, "after" those beginning after its last, the gap counted from that
position. Records overlapping the interval are on neither side. An empty
half-open query [b, b) has the records ending at or before b before it and
those beginning at or after b after it.)";

constexpr const char *readDoc = R"(The records of an interval file as arrays.

_read_intervals(path, format=None) -> (starts, ends, codes, names, closed)

The records from_file would index, in the same convention: starts and ends
int64, codes int32 (codes[k] names names[codes[k]]), closed a bool.)";

} // namespace
} // namespace stabbing_python

PYBIND11_MODULE(_core, m) {
  namespace py = pybind11;
  using stabbing_python::Index;
  using namespace pybind11::literals;
  m.doc() = stabbing_python::moduleDoc;
  // Must run at import: until then the remembered identifier is 0, no thread is taken for the main
  // one, and batches would not look for signals.
  stabbing_python::rememberMainThread();
  m.attr("__version__") = std::to_string(STABBING_VERSION_MAJOR) + "." +
                          std::to_string(STABBING_VERSION_MINOR) + "." +
                          std::to_string(STABBING_VERSION_PATCH);

  // Covers DataError wherever a bound function lets it escape, as readFile does. An exception of
  // another type leaves the lambda again, and pybind11 offers it to the next translator.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure)
        std::rethrow_exception(failure);
    } catch (const stabbing::data::DataError &error) {
      PyErr_SetString(error.line() > 0 ? PyExc_ValueError : PyExc_OSError,
                      error.what());
    }
  });

  py::class_<Index> index(m, "IntervalIndex", stabbing_python::indexDoc);
  // Pickle records a class by its module and name, so this makes pickles refer to
  // stabbing.IntervalIndex and not to the _core extension; the package must therefore offer the
  // class under that name.
  index.attr("__module__") = "stabbing";
  // Arrays are bound as plain handles, which accept any object, so the checks and messages come
  // from the code above and not from pybind11's conversion. What follows py::kw_only can be given
  // by keyword only. No GIL-releasing call guard is used, because each method needs the GIL for
  // its arguments and releases it by itself.
  index
      .def(py::init<py::handle, py::handle, py::handle, py::handle, bool>(),
           "starts"_a, "ends"_a = py::none(), "ids"_a = py::none(),
           "sequences"_a = py::none(), "closed"_a = false)
      .def_static("from_file", &Index::fromFile, "path"_a,
                  "format"_a = py::none(), stabbing_python::fromFileDoc)
      .def_static("from_intervals", &Index::fromIntervals, "records"_a,
                  "ids"_a = py::none(), stabbing_python::fromIntervalsDoc)
      .def("__len__", &Index::size)
      .def("__repr__", &Index::repr)
      .def_property_readonly("closed", &Index::closed,
                             "True for a closed index, False for half-open.")
      .def_property_readonly(
          "sequences", &Index::sequences,
          "The sequences the index holds, in code order: names (str) for an "
          "index built from names or a file, integers for one built from "
          "integers, () for one built without sequences.")
      .def_property_readonly("nbytes", &Index::heldBytes,
                             "Bytes the index holds.")
      .def("sequence_codes", &Index::sequenceCodes, "sequences"_a,
           stabbing_python::sequenceCodesDoc)
      .def("stab", &Index::stab, "points"_a, "sequences"_a = py::none(),
           "threads"_a = 1, py::kw_only(), "codes"_a = py::none(),
           stabbing_python::stabDoc)
      .def("overlap", &Index::overlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1, py::kw_only(),
           "codes"_a = py::none(), stabbing_python::overlapDoc)
      .def("count_stab", &Index::countStab, "points"_a,
           "sequences"_a = py::none(), "threads"_a = 1, py::kw_only(),
           "codes"_a = py::none(), stabbing_python::countStabDoc)
      .def("count_overlap", &Index::countOverlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1, py::kw_only(),
           "codes"_a = py::none(), stabbing_python::countOverlapDoc)
      .def("any_stab", &Index::anyStab, "points"_a, "sequences"_a = py::none(),
           "threads"_a = 1, py::kw_only(), "codes"_a = py::none(),
           stabbing_python::anyStabDoc)
      .def("nearest", &Index::nearest, "points"_a, "sequences"_a = py::none(),
           "threads"_a = 1, py::kw_only(), "side"_a = "after",
           "distances"_a = 1, "codes"_a = py::none(),
           stabbing_python::nearestDoc)
      .def("nearest_to_interval", &Index::nearestToInterval, "starts"_a,
           "ends"_a, "sequences"_a = py::none(), "threads"_a = 1, py::kw_only(),
           "side"_a = "after", "distances"_a = 1, "codes"_a = py::none(),
           stabbing_python::nearestToIntervalDoc)
      .def("any_overlap", &Index::anyOverlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1, py::kw_only(),
           "codes"_a = py::none(), stabbing_python::anyOverlapDoc);
  stabbing_python::defineSaving(index);

  // Gives a plain tuple with codes and names apart, which from_intervals does not take as it is:
  // that one looks for attributes, among them sequences.
  m.def("_read_intervals", &stabbing_python::readIntervals, "path"_a,
        "format"_a = py::none(), stabbing_python::readDoc);
}
