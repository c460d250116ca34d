// stabbing._core: the interval index for Python, batch-first, numpy in and
// numpy out. A thin client of the library: it reads the caller's arrays in
// place, turns names into codes, and releases the GIL while the index
// builds and answers.
#include "arrays.h"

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
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stabbing_python {
namespace {

using stabbing::Convention;
using stabbing::IntegerColumn;

/// A column of codes the binding made itself (from names).
HeldColumn ownedColumn(std::shared_ptr<const std::vector<std::int64_t>> codes) {
  HeldColumn held;
  held.column = IntegerColumn(std::span<const std::int64_t>(*codes));
  held.owner = py::capsule(
      new std::shared_ptr<const std::vector<std::int64_t>>(std::move(codes)),
      [](void *p) {
        delete static_cast<std::shared_ptr<const std::vector<std::int64_t>> *>(
            p);
      });
  return held;
}

void checkLength(const HeldColumn &column, std::size_t n, const char *name,
                 const char *of) {
  if (column.size() != n)
    throw py::value_error(std::string(name) + " has " +
                          std::to_string(column.size()) + " entries for " +
                          std::to_string(n) + " " + of);
}

unsigned threadCount(int threads) {
  if (threads < 0)
    throw py::value_error(
        "threads must be 0 (one per processor) or more, not " +
        std::to_string(threads));
  return static_cast<unsigned>(threads);
}

stabbing::data::FileFormat formatFor(const std::string &path,
                                     const std::optional<std::string> &format) {
  if (format) {
    if (const auto named = stabbing::data::formatByName(*format))
      return *named;
    throw py::value_error("format must be 'bed', 'gff', 'gff3', 'gtf', "
                          "'tsv' or 'vcf', not '" +
                          *format + "'");
  }
  if (const auto implied = stabbing::data::formatOfPath(path))
    return *implied;
  throw py::value_error(
      path +
      ": the name does not tell the format (.bed, .gff, .gff3, .gtf, .tsv, "
      "optionally .gz); give format='bed', 'gff', 'gtf' or 'tsv'");
}

/// The records of a file, 64-bit, in the convention the file's format
/// implies: BED half-open and 0-based as written, the others closed and
/// 1-based. Zero-length BED records, which hold no position, are left out.
struct FileRecords {
  std::vector<std::int64_t> starts, ends;
  std::vector<std::int32_t> codes; // into names
  std::vector<std::string> names;
  bool closed = false;
};

FileRecords readFile(py::handle pathLike,
                     const std::optional<std::string> &format) {
  const std::string path =
      py::module_::import("os").attr("fsdecode")(pathLike).cast<std::string>();
  const stabbing::FileFormat chosen = formatFor(path, format);
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    errno = ENOENT;
    PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, path.c_str());
    throw py::error_already_set();
  }
  FileRecords records;
  records.closed = chosen != stabbing::FileFormat::bed;
  stabbing::data::SequenceDictionary dictionary;
  {
    py::gil_scoped_release release;
    stabbing::IntervalReader reader(path, chosen);
    const std::int64_t shift = reader.format().startOffset();
    stabbing::IntervalRecord record;
    while (reader.next(record)) {
      if (record.begin == record.end)
        continue;
      records.starts.push_back(record.begin + shift);
      records.ends.push_back(record.end);
      records.codes.push_back(
          static_cast<std::int32_t>(dictionary.indexOf(record.sequence)));
    }
  }
  for (std::uint32_t k = 0; k < dictionary.size(); ++k)
    records.names.push_back(dictionary.name(k));
  return records;
}

// ------------------------------------------------------------ the index

class Index {
public:
  Index(py::handle starts, py::handle ends, py::handle ids,
        py::handle sequences, bool closed) {
    const HeldColumn begins = integerColumn(starts, "starts");
    const HeldColumn finishes = integerColumn(ends, "ends");
    const std::size_t n = begins.size();
    checkLength(finishes, n, "ends", "starts");
    HeldColumn idColumn;
    if (!ids.is_none()) {
      idColumn = integerColumn(ids, "ids");
      checkLength(idColumn, n, "ids", "records");
    }
    HeldColumn codes;
    std::vector<std::string> names;
    if (!sequences.is_none()) {
      const py::array given = oneDimensional(sequences, "sequences");
      if (holdsNames(given)) {
        std::unordered_map<std::string, std::int64_t> codeOf;
        codes = ownedColumn(std::make_shared<const std::vector<std::int64_t>>(
            codesOfNames(given, "sequences", [&](std::string_view name) {
              const auto [at, added] = codeOf.try_emplace(
                  std::string(name), static_cast<std::int64_t>(names.size()));
              if (added)
                names.emplace_back(name);
              return at->second;
            })));
      } else {
        codes = integerColumn(sequences, "sequences");
      }
      checkLength(codes, n, "sequences", "records");
    }
    const Convention convention =
        closed ? Convention::closed : Convention::halfOpen;
    py::gil_scoped_release release;
    index_ = stabbing::IntervalIndex::fromColumns(
        convention, begins.column, finishes.column, codes.column,
        idColumn.column, std::move(names));
    learnNames();
  }

  static Index fromFile(py::handle path,
                        const std::optional<std::string> &format) {
    FileRecords records = readFile(path, format);
    Index made;
    py::gil_scoped_release release;
    made.index_ = stabbing::IntervalIndex::fromColumns(
        records.closed ? Convention::closed : Convention::halfOpen,
        records.starts, records.ends, records.codes, {},
        std::move(records.names));
    made.learnNames();
    return made;
  }

  std::size_t size() const { return index_.size(); }
  bool closed() const { return index_.convention() == Convention::closed; }
  std::vector<std::string> sequences() const { return index_.sequenceNames(); }
  std::int64_t heldBytes() const { return index_.heldBytes(); }

  // Each query method answers an empty batch itself: the library reads an
  // empty sequences column as none given, which an index of several
  // sequences refuses even when there is nothing to ask.

  py::tuple stab(py::handle points, py::handle sequences, int threads) const {
    const HeldColumn positions = integerColumn(points, "points");
    const HeldColumn codes =
        querySequences(sequences, positions.size(), "points");
    const unsigned t = threadCount(threads);
    stabbing::Hits hits;
    if (positions.size() > 0) {
      py::gil_scoped_release release;
      hits = index_.stabBatch(positions.column, codes.column, t);
    }
    return py::make_tuple(toArray(std::move(hits.queries)),
                          toArray(std::move(hits.ids)));
  }

  py::tuple overlap(py::handle starts, py::handle ends, py::handle sequences,
                    int threads) const {
    const auto [begins, finishes] = queryIntervals(starts, ends);
    const HeldColumn codes = querySequences(sequences, begins.size(), "starts");
    const unsigned t = threadCount(threads);
    stabbing::Hits hits;
    if (begins.size() > 0) {
      py::gil_scoped_release release;
      hits =
          index_.overlapBatch(begins.column, finishes.column, codes.column, t);
    }
    return py::make_tuple(toArray(std::move(hits.queries)),
                          toArray(std::move(hits.ids)));
  }

  py::array_t<std::int64_t> countStab(py::handle points, py::handle sequences,
                                      int threads) const {
    const HeldColumn positions = integerColumn(points, "points");
    const HeldColumn codes =
        querySequences(sequences, positions.size(), "points");
    const unsigned t = threadCount(threads);
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(positions.size()));
    const std::span<std::int64_t> into(out.mutable_data(), positions.size());
    if (positions.size() > 0) {
      py::gil_scoped_release release;
      index_.countStabBatch(positions.column, codes.column, into, t);
    }
    return out;
  }

  py::array_t<std::int64_t> countOverlap(py::handle starts, py::handle ends,
                                         py::handle sequences,
                                         int threads) const {
    const auto [begins, finishes] = queryIntervals(starts, ends);
    const HeldColumn codes = querySequences(sequences, begins.size(), "starts");
    const unsigned t = threadCount(threads);
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(begins.size()));
    const std::span<std::int64_t> into(out.mutable_data(), begins.size());
    if (begins.size() > 0) {
      py::gil_scoped_release release;
      index_.countOverlapBatch(begins.column, finishes.column, codes.column,
                               into, t);
    }
    return out;
  }

  py::array_t<bool> anyStab(py::handle points, py::handle sequences,
                            int threads) const {
    const HeldColumn positions = integerColumn(points, "points");
    const HeldColumn codes =
        querySequences(sequences, positions.size(), "points");
    const unsigned t = threadCount(threads);
    py::array_t<bool> out(static_cast<py::ssize_t>(positions.size()));
    const std::span<bool> into(out.mutable_data(), positions.size());
    if (positions.size() > 0) {
      py::gil_scoped_release release;
      index_.anyStabBatch(positions.column, codes.column, into, t);
    }
    return out;
  }

  py::array_t<bool> anyOverlap(py::handle starts, py::handle ends,
                               py::handle sequences, int threads) const {
    const auto [begins, finishes] = queryIntervals(starts, ends);
    const HeldColumn codes = querySequences(sequences, begins.size(), "starts");
    const unsigned t = threadCount(threads);
    py::array_t<bool> out(static_cast<py::ssize_t>(begins.size()));
    const std::span<bool> into(out.mutable_data(), begins.size());
    if (begins.size() > 0) {
      py::gil_scoped_release release;
      index_.anyOverlapBatch(begins.column, finishes.column, codes.column, into,
                             t);
    }
    return out;
  }

  std::string repr() const {
    const std::size_t held = index_.sequenceNames().size();
    return "<stabbing.IntervalIndex: " + std::to_string(size()) +
           " records on " + std::to_string(held) +
           (held == 1 ? " sequence, " : " sequences, ") +
           (closed() ? "closed" : "half-open") + ">";
  }

private:
  Index() = default;

  /// The code of every name the index holds, and a code it holds none of,
  /// for names a query asks that it does not hold.
  void learnNames() {
    codeOfName_.clear();
    std::unordered_set<std::int64_t> codes;
    for (const std::string &name : index_.sequenceNames()) {
      const std::int64_t code = *index_.sequenceCode(name);
      codeOfName_.emplace(name, code);
      codes.insert(code);
    }
    absentCode_ = -1;
    while (codes.contains(absentCode_))
      --absentCode_;
  }

  std::pair<HeldColumn, HeldColumn> queryIntervals(py::handle starts,
                                                   py::handle ends) const {
    HeldColumn begins = integerColumn(starts, "starts");
    HeldColumn finishes = integerColumn(ends, "ends");
    checkLength(finishes, begins.size(), "ends", "starts");
    return {std::move(begins), std::move(finishes)};
  }

  /// The sequences of n queries: none, integer codes as given, or names
  /// turned into the index's codes.
  HeldColumn querySequences(py::handle sequences, std::size_t n,
                            const char *of) const {
    if (sequences.is_none())
      return {};
    const py::array given = oneDimensional(sequences, "sequences");
    HeldColumn codes;
    if (holdsNames(given)) {
      codes = ownedColumn(std::make_shared<const std::vector<std::int64_t>>(
          codesOfNames(given, "sequences", [this](std::string_view name) {
            const auto found = codeOfName_.find(std::string(name));
            return found == codeOfName_.end() ? absentCode_ : found->second;
          })));
    } else {
      codes = integerColumn(sequences, "sequences");
    }
    checkLength(codes, n, "sequences", of);
    return codes;
  }

  stabbing::IntervalIndex index_;
  std::unordered_map<std::string, std::int64_t> codeOfName_;
  std::int64_t absentCode_ = -1;
};

py::tuple readIntervals(py::handle path,
                        const std::optional<std::string> &format) {
  FileRecords records = readFile(path, format);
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
id ids[k]. starts and ends: one-dimensional arrays of any integer dtype,
read where they lie (no copy); coordinates lie in -2**62 .. 2**62.
Half-open [start, end) by default, as in BED and Python slices (start == end
holds nothing); closed [start, end] with closed=True. A start after its end
is a ValueError.

ids: integers, one per record; by default the record positions 0 .. n-1.
sequences: one per record, either names (str) or integer codes; omitted,
every record lies on one sequence. Queries then give their sequences the
same way: names (a name the index does not hold answers nothing) or codes.
For an index built from names, the code of a name is its position in
`sequences` (order of first appearance).

The index keeps its own copy of what it needs; the arrays may be changed or
dropped afterwards. Queries come in batches of numpy arrays and release the
GIL, so one index may be asked from several Python threads at once; threads=N
spreads one batch over N threads (0: one per processor), with the same
answers.)";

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

constexpr const char *stabDoc = R"(The records containing each point.

stab(points, sequences=None, threads=1) -> (query_index, id)

Two aligned int64 arrays: pair k says that record id[k] contains
points[query_index[k]]. Pairs come grouped by query, in query order; within
one query, in no set order. sequences: one per point, names or codes as at
construction; needed when the index holds more than one sequence.)";

constexpr const char *overlapDoc =
    R"(The records overlapping each query interval.

overlap(starts, ends, sequences=None, threads=1) -> (query_index, id)

Query k is (starts[k], ends[k]) in the index's convention: half-open
[start, end), where touching records do not overlap and an empty query
overlaps nothing, or closed [start, end]. Returns two aligned int64 arrays
as stab does.)";

constexpr const char *countStabDoc =
    R"(How many records contain each point: one int64 per point.

count_stab(points, sequences=None, threads=1) -> numpy.ndarray)";

constexpr const char *countOverlapDoc =
    R"(How many records overlap each query interval: one int64 per query.

count_overlap(starts, ends, sequences=None, threads=1) -> numpy.ndarray)";

constexpr const char *anyStabDoc =
    R"(Whether some record contains each point: one bool per point.

any_stab(points, sequences=None, threads=1) -> numpy.ndarray)";

constexpr const char *anyOverlapDoc =
    R"(Whether some record overlaps each query interval: one bool per query.

any_overlap(starts, ends, sequences=None, threads=1) -> numpy.ndarray)";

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
  m.attr("__version__") = std::to_string(STABBING_VERSION_MAJOR) + "." +
                          std::to_string(STABBING_VERSION_MINOR) + "." +
                          std::to_string(STABBING_VERSION_PATCH);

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
  index.attr("__module__") = "stabbing";
  index
      .def(py::init<py::handle, py::handle, py::handle, py::handle, bool>(),
           "starts"_a, "ends"_a, "ids"_a = py::none(),
           "sequences"_a = py::none(), "closed"_a = false)
      .def_static("from_file", &Index::fromFile, "path"_a,
                  "format"_a = py::none(), stabbing_python::fromFileDoc)
      .def("__len__", &Index::size)
      .def("__repr__", &Index::repr)
      .def_property_readonly("closed", &Index::closed,
                             "True for a closed index, False for half-open.")
      .def_property_readonly(
          "sequences",
          [](const Index &self) {
            return py::tuple(py::cast(self.sequences()));
          },
          "The names of the sequences the index holds, in code order.")
      .def_property_readonly("nbytes", &Index::heldBytes,
                             "Bytes the index holds.")
      .def("stab", &Index::stab, "points"_a, "sequences"_a = py::none(),
           "threads"_a = 1, stabbing_python::stabDoc)
      .def("overlap", &Index::overlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1,
           stabbing_python::overlapDoc)
      .def("count_stab", &Index::countStab, "points"_a,
           "sequences"_a = py::none(), "threads"_a = 1,
           stabbing_python::countStabDoc)
      .def("count_overlap", &Index::countOverlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1,
           stabbing_python::countOverlapDoc)
      .def("any_stab", &Index::anyStab, "points"_a, "sequences"_a = py::none(),
           "threads"_a = 1, stabbing_python::anyStabDoc)
      .def("any_overlap", &Index::anyOverlap, "starts"_a, "ends"_a,
           "sequences"_a = py::none(), "threads"_a = 1,
           stabbing_python::anyOverlapDoc);

  m.def("_read_intervals", &stabbing_python::readIntervals, "path"_a,
        "format"_a = py::none(), stabbing_python::readDoc);
}
