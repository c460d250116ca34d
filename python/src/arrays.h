// The caller's arrays as the index reads them: integer arrays (numpy or
// pandas) viewed where they lie, arrays of sequence names turned into
// integer codes, and answers handed back as arrays that own the index's
// vectors.
#ifndef STABBING_PYTHON_ARRAYS_H
#define STABBING_PYTHON_ARRAYS_H

#include <stabbing/interval_index.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing_python {

namespace py = pybind11;

/// A one-dimensional column of integers, and what keeps its memory alive
/// while it is read: a caller's array, read in place (copied, moved and
/// dropped only with the GIL held), or a vector the binding made (any time).
/// Cut into slices for batches answered a chunk at a time.
class HeldColumn {
public:
  /// The empty column: none given.
  HeldColumn() = default;
  /// size integers of width bytes, the first at data, stride bytes apart.
  HeldColumn(py::object owner, const void *data, std::size_t size,
             std::ptrdiff_t stride, unsigned width, bool isSigned);
  /// A column over a vector it keeps alive.
  explicit HeldColumn(std::vector<std::int64_t> &&values);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  stabbing::IntegerColumn column() const { return slice(0, size_); }
  /// Entries from .. from + count - 1; the empty column when this is empty.
  stabbing::IntegerColumn slice(std::size_t from, std::size_t count) const;
  /// Entry k, or false when it does not fit in 64 signed bits.
  bool read(std::size_t k, std::int64_t &value) const {
    return column().read(k, value);
  }

private:
  py::object owner_;
  std::shared_ptr<const std::vector<std::int64_t>> values_;
  const unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
  std::ptrdiff_t stride_ = 8;
  unsigned width_ = 8;
  bool signed_ = true;
};

/// How messages name entry k of a parameter: "name[k]".
std::string entryName(const char *name, std::size_t k);
/// The message for an entry that does not fit in 64 signed bits.
std::string doesNotFit(const char *name, std::size_t k);
/// Throws py::value_error unless column has n entries, one per `of`.
void checkLength(const HeldColumn &column, std::size_t n, const char *name,
                 const char *of);

/// value (an array or anything numpy turns into one) as a one-dimensional
/// array in native byte order; anything else is refused with py::type_error
/// or py::value_error naming `name`.
py::array oneDimensional(py::handle value, const char *name);

/// Whether value is a pandas DataFrame (or another frame of columns), which
/// every parameter refuses with a hint.
bool isDataFrame(py::handle value);

/// Whether a one-dimensional array holds names (str, bytes or Python
/// objects) rather than integers.
bool holdsNames(const py::array &array);

/// Whether value is a pandas column of nullable values (Int64, UInt8,
/// Float64, boolean; a Series or an array), which numpy reads as objects.
bool isNullableColumn(py::handle value);

/// An integer array as a column, without copying it (only an array in the
/// other byte order is converted first). pandas' nullable columns (Int64,
/// UInt32, ...) are read through their values: a missing entry is a
/// py::value_error naming it, unless `missing` is given, which then receives
/// a bool array marking them (or stays null). Throws py::type_error for
/// arrays of another kind (floats, with a hint to convert where they hold
/// whole numbers; bools; strings) and py::value_error for arrays of more than
/// one dimension.
HeldColumn integerColumn(py::handle value, const char *name,
                         py::object *missing = nullptr);

/// Why a row of sequences holds no usable key.
enum class NoKey {
  missing, ///< None, NaN, pandas' NA, a categorical's -1
  notText, ///< a name that is not valid UTF-8
};
/// How messages say it: "is missing", "is not valid UTF-8".
const char *describe(NoKey why);

/// Turns the keys of a column of sequences into codes: ofName for a name
/// (UTF-8), asked once per distinct name of a column; ofInteger for an
/// integer, asked once per run of equal integers; ofNone for a row that
/// holds no usable key, which may throw. The functions may be called without
/// the GIL and must not touch Python.
struct KeyCoder {
  std::function<std::int64_t(std::string_view)> ofName;
  std::function<std::int64_t(std::int64_t)> ofInteger;
  std::function<std::int64_t(std::size_t row, NoKey why)> ofNone;
};

/// The code of every name of a one-dimensional array of names (numpy's "U"
/// and "S" read without the GIL; Python objects need it, each a str, bytes
/// or missing: py::type_error naming `name` otherwise).
std::vector<std::int64_t> codesOfNames(const py::array &names, const char *name,
                                       const KeyCoder &coder);

/// A vector handed to numpy: the array owns the vector's memory, no copy.
template <class T> py::array_t<T> toArray(std::vector<T> &&values) {
  if (values.empty())
    return py::array_t<T>(0);
  auto held = std::make_unique<std::vector<T>>(std::move(values));
  const py::capsule owner(
      held.get(), [](void *p) { delete static_cast<std::vector<T> *>(p); });
  std::vector<T> *kept = held.release(); // the capsule owns it now
  return py::array_t<T>({static_cast<py::ssize_t>(kept->size())},
                        {static_cast<py::ssize_t>(sizeof(T))}, kept->data(),
                        owner);
}

} // namespace stabbing_python

#endif
