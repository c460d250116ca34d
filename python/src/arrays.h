// The caller's numpy arrays as the index reads them: integer arrays viewed
// where they lie, arrays of sequence names turned into integer codes, and
// answers handed back as arrays that own the index's vectors.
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

/// A one-dimensional integer array seen as a column, and the reference that
/// keeps its memory alive while the column is read.
struct HeldColumn {
  py::object owner;
  stabbing::IntegerColumn column;
  std::size_t size() const { return column.size(); }
};

/// value (an array or anything numpy turns into one) as a one-dimensional
/// array in native byte order; anything else is refused with py::type_error
/// or py::value_error naming `name`.
py::array oneDimensional(py::handle value, const char *name);

/// Whether a one-dimensional array holds names (str, bytes or Python
/// objects) rather than integers.
bool holdsNames(const py::array &array);

/// An integer array as a column, without copying it (only an array in the
/// other byte order is converted first). Throws py::type_error for arrays
/// of another kind (floats, bools, strings) and py::value_error for arrays
/// of more than one dimension.
HeldColumn integerColumn(py::handle value, const char *name);

/// Gives the code of one name (UTF-8).
using CodeOfName = std::function<std::int64_t(std::string_view)>;

/// The code of every name of a one-dimensional array of names, asking
/// codeOf once per distinct name. Arrays of str (numpy's "U") and bytes
/// ("S") are read without the GIL; arrays of Python objects need it, and
/// each object must be a str (py::type_error otherwise, naming `name`).
std::vector<std::int64_t> codesOfNames(const py::array &names, const char *name,
                                       const CodeOfName &codeOf);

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
