// The first faulty record or query, found again by the binding: the library
// names its own parameters, and rows within the chunk it was given.
#include "faults.h"

#include <optional>

namespace stabbing_python {

namespace {

constexpr std::int64_t coordinateBound = std::int64_t{1} << 62;
constexpr const char *outOfBounds = "a coordinate lies outside -2^62 .. 2^62";

bool inBounds(std::int64_t x) {
  return x >= -coordinateBound && x <= coordinateBound;
}

/// Entry k of column (0 for the empty column), or the message saying it does
/// not fit.
std::optional<std::string> readInto(const HeldColumn &column, const char *name,
                                    std::size_t k, std::int64_t &value) {
  value = 0;
  if (column.empty() || column.read(k, value))
    return std::nullopt;
  return doesNotFit(name, k);
}

/// What is wrong with the interval (start, end), or null.
const char *intervalFault(std::int64_t start, std::int64_t end) {
  if (!inBounds(start) || !inBounds(end))
    return outOfBounds;
  if (end < start)
    return "its end lies before its start";
  return nullptr;
}

std::string interval(std::int64_t start, std::int64_t end) {
  return "start " + std::to_string(start) + ", end " + std::to_string(end);
}

} // namespace

std::string recordFault(const HeldColumn &starts, const HeldColumn &ends,
                        const HeldColumn &sequences, const HeldColumn &ids,
                        const SequenceName &sequenceName) {
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::int64_t start, end, code, id;
    for (const auto &unread :
         {readInto(starts, "starts", k, start), readInto(ends, "ends", k, end),
          readInto(sequences, "sequences", k, code),
          readInto(ids, "ids", k, id)})
      if (unread)
        return *unread;
    if (const char *fault = intervalFault(start, end)) {
      const std::string name = sequenceName(code);
      return "record " + std::to_string(k) + " (" +
             (name.empty() ? "" : name + ", ") + interval(start, end) +
             "): " + fault;
    }
  }
  return "";
}

std::string queryFault(const char *firstName, const HeldColumn &first,
                       const HeldColumn *ends, const HeldColumn &sequences,
                       std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    std::int64_t start, end, code;
    for (const auto &unread :
         {readInto(first, firstName, k, start),
          ends != nullptr ? readInto(*ends, "ends", k, end) : std::nullopt,
          readInto(sequences, "sequences", k, code)})
      if (unread)
        return *unread;
    const std::string query = "query " + std::to_string(k);
    if (ends == nullptr) {
      if (!inBounds(start))
        return query + " (point " + std::to_string(start) +
               "): it lies outside -2^62 .. 2^62";
    } else if (const char *fault = intervalFault(start, end)) {
      return query + " (" + interval(start, end) + "): " + fault;
    }
  }
  return "";
}

} // namespace stabbing_python
