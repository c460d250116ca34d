#include "arrays.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace stabbing_python {

namespace {

std::string dtypeName(const py::array &array) {
  return py::str(array.dtype()).cast<std::string>();
}

/// One code point as UTF-8, appended to out.
void appendUtf8(std::uint32_t c, std::string &out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// A fixed-width element of a "U" array (UCS-4, padded with zeros) or an
/// "S" array (bytes, padded with zeros) as UTF-8.
std::string decodeFixed(const unsigned char *at, std::size_t width,
                        bool unicode) {
  std::string out;
  if (unicode) {
    std::size_t length = width / 4;
    std::uint32_t c = 0;
    while (length > 0 && (std::memcpy(&c, at + 4 * (length - 1), 4), c == 0))
      --length;
    for (std::size_t k = 0; k < length; ++k) {
      std::memcpy(&c, at + 4 * k, 4);
      appendUtf8(c, out);
    }
  } else {
    std::size_t length = width;
    while (length > 0 && at[length - 1] == 0)
      --length;
    out.assign(reinterpret_cast<const char *>(at), length);
  }
  return out;
}

/// Whether two fixed-width elements hold the same bytes: memcmp of a width
/// known only at run time is a call; this compares in words inline.
bool sameBytes(const unsigned char *a, const unsigned char *b,
               std::size_t width) {
  std::size_t k = 0;
  for (; k + 8 <= width; k += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y)
      return false;
  }
  for (; k < width; ++k)
    if (a[k] != b[k])
      return false;
  return true;
}

std::vector<std::int64_t> codesOfFixed(const py::array &names,
                                       const CodeOfName &codeOf) {
  const std::size_t n = static_cast<std::size_t>(names.size());
  const std::size_t width = static_cast<std::size_t>(names.itemsize());
  const bool unicode = names.dtype().kind() == 'U';
  const auto *data = static_cast<const unsigned char *>(names.data());
  const py::ssize_t stride = names.strides(0);
  std::vector<std::int64_t> codes;
  codes.reserve(n);
  // Names come in runs (files are grouped by sequence) and are few: each run
  // is found by comparing neighbours, and its name looked up among the raw
  // elements seen before.
  std::unordered_map<std::string, std::int64_t> seen;
  py::gil_scoped_release release;
  std::size_t k = 0;
  while (k < n) {
    const unsigned char *first = data + static_cast<py::ssize_t>(k) * stride;
    std::size_t end = k + 1;
    while (end < n && sameBytes(data + static_cast<py::ssize_t>(end) * stride,
                                first, width))
      ++end;
    std::string raw(reinterpret_cast<const char *>(first), width);
    auto found = seen.find(raw);
    if (found == seen.end())
      found = seen.emplace(std::move(raw),
                           codeOf(decodeFixed(first, width, unicode)))
                  .first;
    codes.insert(codes.end(), end - k, found->second);
    k = end;
  }
  return codes;
}

/// Whether two str objects hold the same text (a pandas column of names
/// holds equal names as distinct objects).
bool sameText(PyObject *a, PyObject *b) {
  if (!PyUnicode_Check(a) ||
      PyUnicode_GET_LENGTH(a) != PyUnicode_GET_LENGTH(b) ||
      PyUnicode_KIND(a) != PyUnicode_KIND(b))
    return false;
  return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b),
                     static_cast<std::size_t>(PyUnicode_GET_LENGTH(a)) *
                         PyUnicode_KIND(a)) == 0;
}

std::vector<std::int64_t> codesOfObjects(const py::array &names,
                                         const char *name,
                                         const CodeOfName &codeOf) {
  const std::size_t n = static_cast<std::size_t>(names.size());
  const auto *data = static_cast<const unsigned char *>(names.data());
  const py::ssize_t stride = names.strides(0);
  std::vector<std::int64_t> codes(n);
  std::unordered_map<PyObject *, std::int64_t> seen;
  PyObject *previous = nullptr;
  std::int64_t previousCode = 0;
  for (std::size_t k = 0; k < n; ++k) {
    PyObject *item = nullptr;
    std::memcpy(&item, data + static_cast<py::ssize_t>(k) * stride,
                sizeof item);
    if (item != previous &&
        (previous == nullptr || item == nullptr || !sameText(item, previous))) {
      auto found = seen.find(item);
      if (found == seen.end()) {
        if (item == nullptr || !PyUnicode_Check(item))
          throw py::type_error(std::string(name) + "[" + std::to_string(k) +
                               "] must be a str, not " +
                               (item == nullptr
                                    ? std::string("nothing")
                                    : std::string(Py_TYPE(item)->tp_name)));
        Py_ssize_t length = 0;
        const char *utf8 = PyUnicode_AsUTF8AndSize(item, &length);
        if (utf8 == nullptr)
          throw py::error_already_set();
        found = seen.emplace(item, codeOf(std::string_view(
                                       utf8, static_cast<std::size_t>(length))))
                    .first;
      }
      previous = item;
      previousCode = found->second;
    }
    codes[k] = previousCode;
  }
  return codes;
}

} // namespace

py::array oneDimensional(py::handle value, const char *name) {
  py::array array = py::array::ensure(value);
  if (!array)
    throw py::type_error(std::string(name) + " must be an array, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  if (array.ndim() != 1)
    throw py::value_error(std::string(name) +
                          " must be one-dimensional, not of shape " +
                          py::str(array.attr("shape")).cast<std::string>());
  if (!array.dtype().attr("isnative").cast<bool>())
    array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  return array;
}

bool holdsNames(const py::array &array) {
  const char kind = array.dtype().kind();
  return kind == 'U' || kind == 'S' || kind == 'O';
}

HeldColumn integerColumn(py::handle value, const char *name) {
  const bool given = py::isinstance<py::array>(value);
  py::array array = oneDimensional(value, name);
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    // numpy reads an empty list as floats: nothing to read either way.
    if (!given && array.size() == 0)
      return {};
    throw py::type_error(std::string(name) + " must hold integers, not " +
                         dtypeName(array));
  }
  HeldColumn held;
  held.column = stabbing::IntegerColumn(
      array.data(), static_cast<std::size_t>(array.size()), array.strides(0),
      static_cast<unsigned>(array.itemsize()), kind == 'i');
  held.owner = std::move(array);
  return held;
}

std::vector<std::int64_t> codesOfNames(const py::array &names, const char *name,
                                       const CodeOfName &codeOf) {
  if (names.dtype().kind() == 'O')
    return codesOfObjects(names, name, codeOf);
  return codesOfFixed(names, codeOf);
}

} // namespace stabbing_python
