// Reading the caller's arrays: integer columns in place, pandas' nullable
// columns through their values, and sequence names decoded once per run.
#include "arrays.h"

#include "name_codes.h"

#include "support/utf8.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace stabbing_python {

// ------------------------------------------------------------ HeldColumn

HeldColumn::HeldColumn(py::object owner, const void *data, std::size_t size,
                       std::ptrdiff_t stride, unsigned width, bool isSigned)
    : owner_(std::move(owner)), data_(static_cast<const unsigned char *>(data)),
      size_(size), stride_(stride), width_(width), signed_(isSigned) {}

HeldColumn::HeldColumn(std::vector<std::int64_t> &&values)
    : values_(
          std::make_shared<const std::vector<std::int64_t>>(std::move(values))),
      data_(reinterpret_cast<const unsigned char *>(values_->data())),
      size_(values_->size()) {}

stabbing::IntegerColumn HeldColumn::slice(std::size_t from,
                                          std::size_t count) const {
  if (count == 0 || size_ == 0)
    return {};
  return stabbing::IntegerColumn(data_ + static_cast<std::ptrdiff_t>(from) *
                                             stride_,
                                 count, stride_, width_, signed_);
}

std::string entryName(const char *name, std::size_t k) {
  return std::string(name) + "[" + std::to_string(k) + "]";
}

std::string doesNotFit(const char *name, std::size_t k) {
  return entryName(name, k) + " does not fit in 64 signed bits";
}

const char *describe(NoKey why) {
  return why == NoKey::missing ? "is missing" : "is not valid UTF-8";
}

void checkLength(const HeldColumn &column, std::size_t n, const char *name,
                 const char *of) {
  if (column.size() != n)
    throw py::value_error(std::string(name) + " has " +
                          std::to_string(column.size()) + " entries for " +
                          std::to_string(n) + " " + of);
}

namespace {

std::string dtypeName(const py::array &array) {
  return py::str(array.dtype()).cast<std::string>();
}

/// The first k with marks[k] set, if any.
std::optional<std::size_t> firstMarked(const py::object &marks) {
  const auto flags = py::array_t<bool, py::array::c_style>::ensure(marks);
  const bool *data = flags.data();
  for (std::size_t k = 0; k < static_cast<std::size_t>(flags.size()); ++k)
    if (data[k])
      return k;
  return std::nullopt;
}

/// A pandas column of nullable values (Int64, UInt8, Float64, boolean, as
/// Series or array) as a numpy array of their dtype, missing entries read as
/// 0, and where they are missing; anything else as it is, with no marks.
std::pair<py::object, py::object> unmasked(py::handle value) {
  if (!isNullableColumn(value))
    return {py::reinterpret_borrow<py::object>(value), py::object()};
  py::object values = value.attr("to_numpy")(
      py::arg("dtype") = value.attr("dtype").attr("numpy_dtype"),
      py::arg("na_value") = py::int_(0));
  return {std::move(values),
          py::array::ensure(py::module_::import("numpy").attr("asarray")(
              value.attr("isna")()))};
}

/// Why a float array is no integer column, and how to make it one.
std::string floatHint(const py::array &array, const char *name) {
  const auto values = py::array_t<double, py::array::forcecast>::ensure(array);
  const double *data = values.data();
  bool whole = true;
  for (std::size_t k = 0; k < static_cast<std::size_t>(values.size()); ++k) {
    if (!std::isfinite(data[k]))
      return " (" + entryName(name, k) + " is " +
             (std::isnan(data[k]) ? "NaN" : "inf") +
             ": drop or fill the missing values, then convert with "
             ".astype(np.int64))";
    whole = whole && data[k] == std::floor(data[k]);
  }
  return whole ? "; its values are whole numbers: convert them with "
                 ".astype(np.int64)"
               : "";
}

// ------------------------------------------------------------ names

/// Whether text is well-formed UTF-8.
bool validUtf8(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    if (static_cast<unsigned char>(text[k]) < 0x80) {
      ++k;
      continue;
    }
    const std::size_t length = stabbing::support::utf8SequenceLength(text, k);
    if (length == 0)
      return false;
    k += length;
  }
  return true;
}

/// One code point as UTF-8, appended to out; false for a surrogate or a
/// value above U+10FFFF, which no UTF-8 text holds.
bool appendUtf8(std::uint32_t c, std::string &out) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    return false;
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
  return true;
}

/// A fixed-width element of a "U" array (UCS-4, padded with zeros) or an
/// "S" array (bytes, padded with zeros) as UTF-8; none when it is not text.
std::optional<std::string> decodeFixed(const unsigned char *at,
                                       std::size_t width, bool unicode) {
  std::string out;
  if (unicode) {
    std::size_t length = width / 4;
    std::uint32_t c = 0;
    while (length > 0 && (std::memcpy(&c, at + 4 * (length - 1), 4), c == 0))
      --length;
    for (std::size_t k = 0; k < length; ++k) {
      std::memcpy(&c, at + 4 * k, 4);
      if (!appendUtf8(c, out))
        return std::nullopt;
    }
    return out;
  }
  std::size_t length = width;
  while (length > 0 && at[length - 1] == 0)
    --length;
  out.assign(reinterpret_cast<const char *>(at), length);
  if (!validUtf8(out))
    return std::nullopt;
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
                                       const KeyCoder &coder) {
  const std::size_t n = static_cast<std::size_t>(names.size());
  const std::size_t width = static_cast<std::size_t>(names.itemsize());
  const bool unicode = names.dtype().kind() == 'U';
  const auto *data = static_cast<const unsigned char *>(names.data());
  const py::ssize_t stride = names.strides(0);
  std::vector<std::int64_t> codes;
  codes.reserve(n);
  // Names come in runs (files are grouped by sequence): each run is found by
  // comparing neighbours, and its name looked up among the raw elements seen
  // before, held as views into the array, which outlives the call.
  NameCodes seen;
  py::gil_scoped_release release;
  std::size_t k = 0;
  while (k < n) {
    const unsigned char *first = data + static_cast<py::ssize_t>(k) * stride;
    std::size_t end = k + 1;
    while (end < n && sameBytes(data + static_cast<py::ssize_t>(end) * stride,
                                first, width))
      ++end;
    const std::string_view raw(reinterpret_cast<const char *>(first), width);
    std::int64_t code = 0;
    if (const std::int64_t *known = seen.find(raw)) {
      code = *known;
    } else {
      const std::optional<std::string> text =
          decodeFixed(first, width, unicode);
      code = text ? coder.ofName(*text) : coder.ofNone(k, NoKey::notText);
      seen.add(raw, code);
    }
    codes.insert(codes.end(), end - k, code);
    k = end;
  }
  return codes;
}

/// None, a float NaN (pandas' missing entry of an object column) or
/// pandas' NA.
bool isMissingObject(PyObject *item) {
  if (item == Py_None)
    return true;
  if (PyFloat_Check(item))
    return std::isnan(PyFloat_AS_DOUBLE(item));
  return std::string_view(Py_TYPE(item)->tp_name).ends_with("NAType");
}

/// The text of one object of an array of names, as UTF-8 viewed where the
/// object keeps it; none (with why) for a missing entry or one that is not
/// text. Throws py::type_error for an object that is not a name.
std::optional<std::string_view> textOfObject(PyObject *item, std::size_t k,
                                             const char *name, NoKey &why) {
  // The common case first: an ASCII str, whose characters are its UTF-8.
  if (item != nullptr && PyUnicode_CheckExact(item) &&
      PyUnicode_IS_COMPACT_ASCII(item))
    return std::string_view(
        static_cast<const char *>(PyUnicode_DATA(item)),
        static_cast<std::size_t>(PyUnicode_GET_LENGTH(item)));
  if (item == nullptr || isMissingObject(item)) {
    why = NoKey::missing;
    return std::nullopt;
  }
  why = NoKey::notText;
  if (PyBytes_Check(item)) {
    const std::string_view bytes(
        PyBytes_AS_STRING(item),
        static_cast<std::size_t>(PyBytes_GET_SIZE(item)));
    return validUtf8(bytes) ? std::optional(bytes) : std::nullopt;
  }
  if (!PyUnicode_Check(item))
    throw py::type_error(entryName(name, k) + " must be a str, not " +
                         std::string(Py_TYPE(item)->tp_name));
  Py_ssize_t length = 0;
  const char *utf8 = PyUnicode_AsUTF8AndSize(item, &length);
  if (utf8 == nullptr) { // a lone surrogate
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(utf8, static_cast<std::size_t>(length));
}

std::vector<std::int64_t> codesOfObjects(const py::array &names,
                                         const char *name,
                                         const KeyCoder &coder) {
  const std::size_t n = static_cast<std::size_t>(names.size());
  const auto *data = static_cast<const unsigned char *>(names.data());
  const py::ssize_t stride = names.strides(0);
  std::vector<std::int64_t> codes(n);
  // Texts are views into the objects, which the array holds. A run of equal
  // names is found by comparing each name with the one before, as the same
  // object or the same text (a column made from a numpy array holds a new
  // object per row); only a new run looks its name up.
  NameCodes seen;
  PyObject *previous = nullptr;
  std::optional<std::string_view> previousText;
  std::int64_t previousCode = 0;
  for (std::size_t k = 0; k < n; ++k) {
    PyObject *item = nullptr;
    std::memcpy(&item, data + static_cast<py::ssize_t>(k) * stride,
                sizeof item);
    if (k == 0 || item != previous) {
      NoKey why = NoKey::missing;
      const std::optional<std::string_view> text =
          textOfObject(item, k, name, why);
      if (k > 0 && text && previousText && *text == *previousText) {
        previous = item;
        codes[k] = previousCode;
        continue;
      }
      if (!text) {
        previousCode = coder.ofNone(k, why);
      } else if (const std::int64_t *known = seen.find(*text)) {
        previousCode = *known;
      } else {
        previousCode = coder.ofName(*text);
        seen.add(*text, previousCode);
      }
      previous = item;
      previousText = text;
    }
    codes[k] = previousCode;
  }
  return codes;
}

} // namespace

bool isDataFrame(py::handle value) {
  return !py::isinstance<py::array>(value) && py::hasattr(value, "columns") &&
         py::hasattr(value, "iloc");
}

py::array oneDimensional(py::handle value, const char *name) {
  if (isDataFrame(value))
    throw py::type_error(std::string(name) +
                         " must be an array, not a data frame: give one "
                         "column (df['start']), or index a frame's intervals "
                         "with IntervalIndex.from_frame(df)");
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

bool isNullableColumn(py::handle value) {
  if (py::isinstance<py::array>(value) || !py::hasattr(value, "dtype"))
    return false;
  const py::object dtype = value.attr("dtype");
  return !py::isinstance<py::dtype>(dtype) &&
         py::hasattr(dtype, "numpy_dtype") && py::hasattr(value, "isna") &&
         py::hasattr(value, "to_numpy");
}

bool holdsNames(const py::array &array) {
  const char kind = array.dtype().kind();
  return kind == 'U' || kind == 'S' || kind == 'O';
}

HeldColumn integerColumn(py::handle value, const char *name,
                         py::object *missing) {
  const bool given = py::isinstance<py::array>(value);
  auto [values, marks] = unmasked(value);
  if (marks) {
    if (missing != nullptr) {
      *missing = py::array_t<bool, py::array::c_style>::ensure(marks);
    } else if (const std::optional<std::size_t> k = firstMarked(marks)) {
      throw py::value_error(entryName(name, *k) +
                            " is missing (pandas' NA): drop or fill the "
                            "missing values first");
    }
  }
  py::array array = oneDimensional(values, name);
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    // numpy reads an empty list as floats: nothing to read either way.
    if (!given && array.size() == 0)
      return {};
    throw py::type_error(std::string(name) + " must hold integers, not " +
                         dtypeName(array) +
                         (kind == 'f' ? floatHint(array, name) : ""));
  }
  const void *data = array.data();
  const auto size = static_cast<std::size_t>(array.size());
  const py::ssize_t stride = array.strides(0);
  const auto width = static_cast<unsigned>(array.itemsize());
  return HeldColumn(std::move(array), data, size, stride, width, kind == 'i');
}

std::vector<std::int64_t> codesOfNames(const py::array &names, const char *name,
                                       const KeyCoder &coder) {
  if (names.dtype().kind() == 'O')
    return codesOfObjects(names, name, coder);
  return codesOfFixed(names, coder);
}

} // namespace stabbing_python
