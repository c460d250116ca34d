// What a record's or a query's sequence is: the keys an index was built from
// (names or integers), and the caller's sequences (numpy arrays, pandas
// Series, Categoricals and nullable columns) turned into the library's codes.
#ifndef STABBING_PYTHON_SEQUENCE_KEYS_H
#define STABBING_PYTHON_SEQUENCE_KEYS_H

#include "arrays.h"

#include <stabbing/interval_index.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace stabbing_python {

/// What an index's sequences were given as: nothing (one sequence), names
/// or integers. Queries must give theirs the same way.
enum class KeyKind { none, names, integers };

/// The sequences of records as the library takes them: a code per record,
/// and for names the name of each code.
struct RecordSequences {
  KeyKind kind = KeyKind::none;
  HeldColumn codes;
  std::vector<std::string> names;
};

/// Reads the records' sequences (None: one sequence for all). Names get codes
/// in order of first appearance; integers are the codes themselves, read in
/// place. A record whose sequence is missing (None, NaN, pandas' NA, a
/// categorical's -1) or a name that is not valid UTF-8 is a py::value_error
/// naming the row.
RecordSequences recordSequences(py::handle sequences);

/// The sequence keys of one built index, and the translation of a query's
/// sequences into the library's codes. A key means the same at build and at
/// query: names answer names, integers integers; asked the other kind, a
/// py::type_error says what to give. The index's own codes are the
/// positions of its keys in keys() (first appearance), taken only through
/// codes= and given by positions(). Names are looked up in the library's
/// own table (their codes are their positions); integers keep a map from
/// key to position, one entry per sequence. Holds no Python object and
/// never changes after construction: asked from any thread, with or without
/// the GIL. Every call takes the index it was made for.
class SequenceKeys {
public:
  SequenceKeys() = default;
  SequenceKeys(KeyKind kind, const stabbing::IntervalIndex &index);

  KeyKind kind() const { return kind_; }
  /// The sequences holding records.
  std::size_t size() const { return size_; }
  /// The keys in code order: str for names, int for integers, none when the
  /// index was built without sequences. Needs the GIL.
  py::tuple keys(const stabbing::IntervalIndex &index) const;

  /// One library code per query of n, from `sequences` (keys) or `codes`
  /// (the index's own codes, -1 for none), at most one of them given; none
  /// while the index holds at most one sequence. A key or code the index does
  /// not hold, and a missing key, gets a code the library holds none of.
  /// `of` names the queries' first parameter, for messages.
  HeldColumn queryCodes(const stabbing::IntervalIndex &index,
                        py::handle sequences, py::handle codes, std::size_t n,
                        const char *of) const;

  /// The index's code of each key of `sequences`, -1 for keys it does not
  /// hold and missing ones.
  py::array_t<std::int64_t> positions(const stabbing::IntervalIndex &index,
                                      py::handle sequences) const;

private:
  HeldColumn fromCodes(py::handle codes) const;
  KeyCoder libraryCoder(const stabbing::IntervalIndex &index) const;
  KeyCoder positionCoder(const stabbing::IntervalIndex &index) const;

  KeyKind kind_ = KeyKind::none;
  std::size_t size_ = 0;
  std::vector<std::int64_t> libraryCodes_; // by position, for integer keys
  std::unordered_map<std::int64_t, std::size_t> positionOfCode_;
  std::int64_t absentCode_ = -1;  // a library code held by no sequence
  bool codesArePositions_ = true; // then codes= goes to the library as given
};

} // namespace stabbing_python

#endif
