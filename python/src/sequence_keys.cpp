// Sequence keys: reading the caller's sequences of any form once, and
// coding them for a build, for a query, or as the index's own codes.
#include "sequence_keys.h"

#include <pybind11/stl.h>

#include <optional>

namespace stabbing_python {

namespace {

/// The caller's sequences, read but not yet coded: names, integers (with
/// where a nullable column misses them), or a pandas Categorical's codes
/// and categories. The empty list has no kind and fits any index.
struct CallerKeys {
  // For a categorical this is the kind of its categories, not of its integer codes.
  KeyKind kind = KeyKind::none;
  std::size_t size = 0;
  py::array names;       // names, unless categorical
  HeldColumn integers;   // integers, or the categorical's codes
  py::object missing;    // null, or bools: where nullable integers miss
  // When set, integers holds positions in this array rather than keys, so code that takes integers
  // as keys has to test this first.
  py::object categories; // null, or a categorical's categories (an array)
};

// Recognises a pandas categorical by its dtype's name, so pandas itself is never imported. Numpy
// arrays, plain lists and columns with a numpy dtype all answer false.
bool isCategorical(py::handle value) {
  if (py::isinstance<py::array>(value) || !py::hasattr(value, "dtype"))
    return false;
  const py::object dtype = value.attr("dtype");
  return !py::isinstance<py::dtype>(dtype) && py::hasattr(dtype, "name") &&
         py::str(dtype.attr("name")).cast<std::string>() == "category";
}

// Tries the forms in a fixed order: categorical, then names, then integers. The categorical goes
// first because its rows are codes that mean nothing without the categories beside them.
CallerKeys readKeys(py::handle value, const char *name) {
  CallerKeys keys;
  if (isCategorical(value)) {
    // A Series holds its codes and categories in .cat; a Categorical and a
    // CategoricalIndex hold them themselves.
    const py::object categorical =
        py::hasattr(value, "cat") ? value.attr("cat")
                                  : py::reinterpret_borrow<py::object>(value);
    const py::object asarray = py::module_::import("numpy").attr("asarray");
    // No place for missing marks is passed here: a categorical marks a missing row with code -1,
    // which codeKeys handles.
    keys.integers = integerColumn(asarray(categorical.attr("codes")), name);
    const py::array categories =
        oneDimensional(asarray(categorical.attr("categories")), name);
    keys.categories = categories;
    // Numpy's kind letters: 'i' is signed and 'u' unsigned integers. Other categories that are not
    // names, such as floats, are refused below.
    const char kind = categories.dtype().kind();
    if (holdsNames(categories))
      keys.kind = KeyKind::names;
    else if (kind == 'i' || kind == 'u')
      keys.kind = KeyKind::integers;
    else
      throw py::type_error(std::string(name) +
                           ": a Categorical's categories must be names or "
                           "integers, not " +
                           py::str(categories.dtype()).cast<std::string>());
    keys.size = keys.integers.size();
    return keys;
  }
  // A nullable column skips the test for names and goes straight to integerColumn, which also
  // reports where it misses values.
  if (!isNullableColumn(value)) {
    py::array array = oneDimensional(value, name);
    if (holdsNames(array)) {
      keys.kind = KeyKind::names;
      // The size has to be taken before the move on the next line, which leaves array without its
      // object.
      keys.size = static_cast<std::size_t>(array.size());
      keys.names = std::move(array);
      return keys;
    }
  }
  keys.integers = integerColumn(value, name, &keys.missing);
  // Only an empty value that is neither a numpy array nor a nullable column ends with no kind; an
  // empty numpy array that gets this far counts as integers.
  keys.size = keys.integers.size();
  // An empty list reads as floats: no kind.
  keys.kind = keys.size == 0 && !py::isinstance<py::array>(value) &&
                      !isNullableColumn(value)
                  ? KeyKind::none
                  : KeyKind::integers;
  return keys;
}

/// A categorical's categories, each a name (or none, when not UTF-8) or an
/// integer.
struct Category {
  // Also empty for integer categories, so codeKeys looks at the kind of the keys before it reads
  // this.
  std::optional<std::string> name;
  std::int64_t value = 0;
};

// Copies the categories into plain C++ values, one per position, so that codeKeys can work on them
// after giving up the GIL.
std::vector<Category> readCategories(const py::array &categories,
                                     const char *name) {
  std::vector<Category> read(static_cast<std::size_t>(categories.size()));
  if (holdsNames(categories)) {
    // Categories are distinct: each is coded by its position.
    std::vector<std::optional<std::string>> names;
    // This coder collects instead of looking up: each name is appended and its code is its place
    // in names. The integer callback stays empty because this branch codes names only.
    const KeyCoder collect{[&](std::string_view text) {
                             names.emplace_back(text);
                             return static_cast<std::int64_t>(names.size() - 1);
                           },
                           {},
                           [&](std::size_t, NoKey) {
                             // A category without usable text still takes a slot, so the codes
                             // handed out stay in step with names.
                             names.emplace_back();
                             return static_cast<std::int64_t>(names.size() - 1);
                           }};
    const std::vector<std::int64_t> codes =
        codesOfNames(categories, name, collect);
    // Going through codes puts each name at its category's position, whatever order the callbacks
    // ran in.
    for (std::size_t c = 0; c < read.size(); ++c)
      read[c].name = names[static_cast<std::size_t>(codes[c])];
  } else {
    const HeldColumn values = integerColumn(categories, name);
    // Every category is checked, even one that no row uses: an unsigned category of
    // 9223372036854775808 raises here.
    for (std::size_t c = 0; c < read.size(); ++c)
      if (!values.read(c, read[c].value))
        throw py::value_error(std::string(name) + ": category " +
                              std::to_string(c) +
                              " does not fit in 64 signed bits");
  }
  return read;
}

/// The code of every row of keys, asking coder once per run of equal
/// integers and once per category.
std::vector<std::int64_t> codeKeys(const CallerKeys &keys, const char *name,
                                   const KeyCoder &coder) {
  // A categorical of names has kind names too, but its rows are in integers and names is empty, so
  // it must not take this path.
  if (keys.kind == KeyKind::names && !keys.categories)
    return codesOfNames(keys.names, name, coder);
  std::vector<std::int64_t> codes(keys.size);
  if (keys.categories) {
    const std::vector<Category> categories =
        readCategories(keys.categories.cast<py::array>(), name);
    const bool named = keys.kind == KeyKind::names;
    // Everything that needs Python was read above; the loop works on C++ data. If a coder throws,
    // unwinding takes the GIL back before the exception reaches Python.
    py::gil_scoped_release release;
    // One slot per category, filled when a row first uses it. With categories x, y, z and rows 2,
    // 0, 2, the coder is asked for z, then x, and never for y; a build therefore numbers z as 0
    // and x as 1.
    std::vector<std::optional<std::int64_t>> codeOf(categories.size());
    for (std::size_t k = 0; k < keys.size; ++k) {
      std::int64_t c = -1;
      keys.integers.read(k, c);
      // Any code outside the categories counts as missing, -1 included. The sign is tested first
      // because a negative value cast to size_t would become huge.
      if (c < 0 || static_cast<std::size_t>(c) >= categories.size()) {
        codes[k] = coder.ofNone(k, NoKey::missing);
        continue;
      }
      std::optional<std::int64_t> &code = codeOf[static_cast<std::size_t>(c)];
      if (!code) {
        const Category &category = categories[static_cast<std::size_t>(c)];
        if (!named)
          code = coder.ofInteger(category.value);
        else if (category.name)
          code = coder.ofName(*category.name);
        else // a build refuses the row; a query answers the category nothing
          code = coder.ofNone(k, NoKey::notText);
      }
      codes[k] = *code;
    }
    return codes;
  }
  // The pointer is fetched while the GIL is held, and keys.missing keeps the array alive for the
  // whole loop.
  const bool *missing =
      keys.missing
          ? static_cast<const bool *>(keys.missing.cast<py::array>().data())
          : nullptr;
  py::gil_scoped_release release;
  std::int64_t last = 0, lastCode = 0;
  for (std::size_t k = 0; k < keys.size; ++k) {
    // Tested before the value is read, so whatever number is stored under a missing mark is
    // ignored.
    if (missing != nullptr && missing[k]) {
      codes[k] = coder.ofNone(k, NoKey::missing);
      continue;
    }
    std::int64_t value = 0;
    if (!keys.integers.read(k, value))
      throw py::value_error(doesNotFit(name, k));
    if (k == 0 || value != last) {
      last = value;
      lastCode = coder.ofInteger(value);
    }
    codes[k] = lastCode;
  }
  return codes;
}

// Needs a given kind that is not none and differs from the built one, as checkKind ensures; two
// messages then cover both cases.
std::string kindMismatch(KeyKind given, const char *name) {
  if (given == KeyKind::names)
    return std::string(name) +
           " holds names, but the index was built from integer sequences: "
           "ask with integers, as at build";
  return std::string(name) +
         " holds integers, but the index was built from sequence names: ask "
         "with names (a pandas Categorical as it is, not its .cat.codes), or "
         "with the index's own codes as codes= (index.sequence_codes(names) "
         "gives them)";
}

// The test on the built kind comes first, so even an empty list is refused by an index without
// sequences. Otherwise an empty list passes for either kind.
void checkKind(const CallerKeys &keys, KeyKind built, const char *name) {
  if (built == KeyKind::none)
    throw py::type_error("the index was built without sequences: ask without " +
                         std::string(name));
  if (keys.kind != KeyKind::none && keys.kind != built)
    throw py::type_error(kindMismatch(keys.kind, name));
}

} // namespace

RecordSequences recordSequences(py::handle sequences) {
  RecordSequences made;
  if (sequences.is_none())
    return made;
  const CallerKeys keys = readKeys(sequences, "sequences");
  made.kind = keys.kind;
  // Only plain integers can be taken as they are. A categorical's codes still need translating to
  // its categories, and a nullable column may hold rows that must be refused.
  if (keys.kind == KeyKind::integers && !keys.categories && !keys.missing) {
    made.codes = keys.integers;
    return made;
  }
  // A column asks each distinct name once: its code is its number.
  const KeyCoder coder{
      [&](std::string_view name) {
        // Names b, a, b give names {b, a} and codes 0, 1, 0.
        made.names.emplace_back(name);
        return static_cast<std::int64_t>(made.names.size() - 1);
      },
      [](std::int64_t value) { return value; },
      [](std::size_t row, NoKey why) -> std::int64_t {
        throw py::value_error(
            entryName("sequences", row) + " " + describe(why) +
            (why == NoKey::missing ? ": every record needs a sequence" : ""));
      }};
  // Coding also fills made.names, through the reference the coder holds.
  made.codes = HeldColumn(codeKeys(keys, "sequences", coder));
  return made;
}

SequenceKeys::SequenceKeys(KeyKind kind, const stabbing::IntervalIndex &index)
    : kind_(kind), size_(index.sequenceCount()) {
  // Names were coded by first appearance, so a name's code is its position
  // and the library's table finds it. Integer keys are the library's codes,
  // which positions translate to.
  if (kind != KeyKind::integers)
    return;
  libraryCodes_ = index.sequenceCodes();
  // Stops at the first code that differs from its position: codes 0, 1, 2 keep the flag, while 7,
  // 3 clear it at once. No codes at all leave it set.
  for (std::size_t p = 0; p < libraryCodes_.size() && codesArePositions_; ++p)
    codesArePositions_ = libraryCodes_[p] == static_cast<std::int64_t>(p);
  if (codesArePositions_) {
    // Codes that equal their positions start at 0, so -1 is free to mean a sequence that is not
    // there.
    absentCode_ = -1;
    return;
  }
  positionOfCode_.reserve(libraryCodes_.size());
  for (std::size_t p = 0; p < libraryCodes_.size(); ++p)
    positionOfCode_.emplace(libraryCodes_[p], p);
  // Caller's integers may be negative, so -1 can be a real key. With keys -1, -2 and 5 the search
  // settles on -3; it ends because the map is finite.
  while (positionOfCode_.contains(absentCode_))
    --absentCode_;
}

py::tuple SequenceKeys::keys(const stabbing::IntervalIndex &index) const {
  if (kind_ == KeyKind::names)
    return py::tuple(py::cast(index.sequenceNames()));
  if (kind_ == KeyKind::integers)
    return py::tuple(py::cast(libraryCodes_));
  return py::tuple();
}

// The callbacks refer to index and to this object without owning them, so the coder must not
// outlive either; queryCodes uses it up within one call.
KeyCoder
SequenceKeys::libraryCoder(const stabbing::IntervalIndex &index) const {
  return {[&index](std::string_view name) {
            return index.sequenceCode(name).value_or(-1);
          },
          // An integer key is the library's code of its sequence.
          [](std::int64_t value) { return value; },
          [this](std::size_t, NoKey) { return absentCode_; }};
}

KeyCoder
SequenceKeys::positionCoder(const stabbing::IntervalIndex &index) const {
  return {[&index](std::string_view name) -> std::int64_t {
            return index.sequenceCode(name).value_or(-1);
          },
          [this](std::int64_t value) -> std::int64_t {
            // No map was built in this case, so a range test replaces the lookup: with three
            // sequences, 2 stays 2 and 3 gives -1.
            if (codesArePositions_)
              return value >= 0 && static_cast<std::size_t>(value) < size_
                         ? value
                         : -1;
            // With library codes 7, 3 the key 3 gives position 1, and 5 gives -1.
            const auto found = positionOfCode_.find(value);
            return found == positionOfCode_.end()
                       ? -1
                       : static_cast<std::int64_t>(found->second);
          },
          [](std::size_t, NoKey) -> std::int64_t { return -1; }};
}

HeldColumn SequenceKeys::queryCodes(const stabbing::IntervalIndex &index,
                                    py::handle sequences, py::handle codes,
                                    std::size_t n, const char *of) const {
  if (!sequences.is_none() && !codes.is_none())
    throw py::type_error("give sequences or codes, not both");
  HeldColumn coded;
  if (!codes.is_none()) {
    coded = fromCodes(codes);
    checkLength(coded, n, "codes", of);
    return coded;
  }
  if (sequences.is_none()) {
    // Leaving the sequence out is ambiguous only with two or more sequences and at least one
    // query; otherwise the empty column is returned.
    if (n > 0 && size() > 1)
      throw py::value_error("the index holds " + std::to_string(size()) +
                            " sequences: give each query's sequence "
                            "(sequences=, or codes=)");
    return coded;
  }
  const CallerKeys keys = readKeys(sequences, "sequences");
  checkKind(keys, kind_, "sequences");
  // An empty list, which has no kind, takes this branch as well. An integer key the index lacks
  // needs no translation, since it is a code that no sequence has.
  if (keys.kind != KeyKind::names && !keys.categories && !keys.missing)
    coded = keys.integers; // integer keys are the library's codes
  else
    coded = HeldColumn(codeKeys(keys, "sequences", libraryCoder(index)));
  checkLength(coded, n, "sequences", of);
  return coded;
}

py::array_t<std::int64_t>
SequenceKeys::positions(const stabbing::IntervalIndex &index,
                        py::handle sequences) const {
  const CallerKeys keys = readKeys(sequences, "sequences");
  checkKind(keys, kind_, "sequences");
  if (keys.kind == KeyKind::none)
    return py::array_t<std::int64_t>(0);
  // codeKeys has taken the GIL back by the time it returns, as toArray needs it to make a numpy
  // array.
  return toArray(codeKeys(keys, "sequences", positionCoder(index)));
}

HeldColumn SequenceKeys::fromCodes(py::handle codes) const {
  if (kind_ == KeyKind::none)
    throw py::type_error("the index was built without sequences: ask "
                         "without codes");
  const HeldColumn given = integerColumn(codes, "codes");
  const auto held = static_cast<std::int64_t>(size());
  std::vector<std::int64_t> translated;
  {
    // The braces end the release, so the GIL is held again when the result is returned.
    py::gil_scoped_release release;
    if (!codesArePositions_)
      translated.resize(given.size());
    // Runs even when nothing is translated, because every code must still be checked against the
    // range.
    for (std::size_t k = 0; k < given.size(); ++k) {
      std::int64_t code = 0;
      if (!given.read(k, code))
        throw py::value_error(doesNotFit("codes", k));
      // With three sequences -1, 0, 1 and 2 pass and 3 raises; with none, only -1 passes.
      if (code < -1 || code >= held)
        throw py::value_error(entryName("codes", k) + " = " +
                              std::to_string(code) + ": the index holds " +
                              std::to_string(held) + " sequences (codes 0 .. " +
                              std::to_string(held - 1) + ", -1 for none)");
      // With library codes 7, 3 the given codes 1, -1, 0 become 3, absentCode_, 7.
      if (!codesArePositions_)
        translated[k] = code < 0
                            ? absentCode_
                            : libraryCodes_[static_cast<std::size_t>(code)];
    }
  }
  if (codesArePositions_)
    return given; // -1 names no sequence of the library either
  return HeldColumn(std::move(translated));
}

} // namespace stabbing_python
