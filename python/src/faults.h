// Why the library refused records or queries, said again in the words of
// Python's parameters (starts, ends, points) and with the row in the whole
// batch, not in the chunk the library was given.
#ifndef STABBING_PYTHON_FAULTS_H
#define STABBING_PYTHON_FAULTS_H

#include "arrays.h"

#include <cstdint>
#include <functional>
#include <string>

namespace stabbing_python {

/// Names a record's sequence by its code in messages; "" for an index of
/// one sequence.
using SequenceName = std::function<std::string(std::int64_t code)>;

/// The first fault among the records (a value that does not fit in 64
/// signed bits, a coordinate outside -2^62 .. 2^62, an end before its
/// start), or "" when there is none.
std::string recordFault(const HeldColumn &starts, const HeldColumn &ends,
                        const HeldColumn &sequences, const HeldColumn &ids,
                        const SequenceName &sequenceName);

/// The first fault among queries from .. to - 1: points when ends is null,
/// otherwise the intervals (first[k], ends[k]); firstName is the name of
/// the first column. "" when there is none.
std::string queryFault(const char *firstName, const HeldColumn &first,
                       const HeldColumn *ends, const HeldColumn &sequences,
                       std::size_t from, std::size_t to);

} // namespace stabbing_python

#endif
