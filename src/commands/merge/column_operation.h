// ColumnOperation and summarize: merge's -c and -o, the summary of a column
// over the records of a merged interval.
#ifndef STABBING_COMMANDS_MERGE_COLUMN_OPERATION_H
#define STABBING_COMMANDS_MERGE_COLUMN_OPERATION_H

#include "intersect/output_sink.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::commands {

/// bedtools' operations on a column.
enum class Operation {
  sum,
  min,
  max,
  absmin,
  absmax,
  mean,
  median,
  mode,
  antimode,
  stdev,
  sstdev,
  collapse,
  distinct,
  distinctSortNum,
  distinctSortNumDesc,
  distinctOnly,
  count,
  countDistinct,
  first,
  last
};

/// A column (1-based) and what to write of it.
struct ColumnOperation {
  unsigned column;
  Operation operation;
};

/// -c COLUMNS and -o OPERATIONS paired as bedtools pairs them: one column
/// with several operations, several columns with one operation, or as many
/// of each. Throws std::invalid_argument for an unknown operation, a column
/// that is not a whole number of at least 1, or lists that cannot be paired.
std::vector<ColumnOperation> pairColumns(std::string_view columns,
                                         std::string_view operations);

/// How numbers and lists are written.
struct SummaryFormat {
  int precision = 10;          ///< -prec: significant digits of numbers
  std::string delimiter = ","; ///< -delim: between the items of a list
};

/// Appends the summary of values (one column's fields over the records of
/// a merged interval, in their order) to out, as bedtools writes it:
/// numbers in %g with format.precision digits (distinct_sort_num with 6),
/// lists in the records' order (collapse) or in byte order (distinct,
/// distinct_only). A numeric operation over a field that is no number
/// writes "." and returns false; true otherwise. REQUIRES: values not empty.
bool summarize(Operation operation, std::span<const std::string_view> values,
               const SummaryFormat &format, intersect::OutputBuffer &out);

} // namespace stabbing::commands

#endif
