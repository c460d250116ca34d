// The operations of merge -o.
#include "commands/merge/column_operation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

namespace stabbing::commands {

namespace {

// Reads the -c and -o lists of merge and boils a run of fields down to one output field.
// pairColumns checks both lists and matches columns with operations by this table; summarize then
// answers the operations that work on text and hands the others to summarizeNumbers, which parses
// the fields first. The answer goes straight to the output buffer. The result is false only when a
// numeric operation meets a field that is not a number, after '.' has been written in its place.
constexpr std::array<std::pair<std::string_view, Operation>, 20> names{{
    {"sum", Operation::sum},
    {"min", Operation::min},
    {"max", Operation::max},
    {"absmin", Operation::absmin},
    {"absmax", Operation::absmax},
    {"mean", Operation::mean},
    {"median", Operation::median},
    {"mode", Operation::mode},
    {"antimode", Operation::antimode},
    {"stdev", Operation::stdev},
    {"sstdev", Operation::sstdev},
    {"collapse", Operation::collapse},
    {"distinct", Operation::distinct},
    {"distinct_sort_num", Operation::distinctSortNum},
    {"distinct_sort_num_desc", Operation::distinctSortNumDesc},
    {"distinct_only", Operation::distinctOnly},
    {"count", Operation::count},
    {"count_distinct", Operation::countDistinct},
    {"first", Operation::first},
    {"last", Operation::last},
}};

// Empty items are kept, so that callers can refuse them: "1,,2" gives "1", "" and "2". The items
// are views into list.
std::vector<std::string_view> split(std::string_view list) {
  std::vector<std::string_view> items;
  while (true) {
    const auto comma = list.find(',');
    items.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos)
      return items;
    list.remove_prefix(comma + 1);
  }
}

// precision counts significant digits, not decimals: at 6, 1234567 is written 1.23457e+06, at 10
// it is written 1234567.
void appendNumber(double value, int precision, intersect::OutputBuffer &out) {
  // As printf's %.*g writes it.
  char *at = out.room(64);
  out.commit(
      std::to_chars(at, at + 64, value, std::chars_format::general, precision)
          .ptr);
}

template <class Items>
void appendList(const Items &items, const SummaryFormat &format,
                intersect::OutputBuffer &out) {
  bool first = true;
  for (const std::string_view item : items) {
    if (!first)
      out.append(format.delimiter);
    out.append(item);
    first = false;
  }
}

/// The fields as numbers; false when one is none.
bool numbers(std::span<const std::string_view> values,
             std::vector<double> &parsed) {
  parsed.clear();
  for (const std::string_view value : values) {
    double number = 0;
    const char *end = value.data() + value.size();
    // The number must fill the whole field: "12" and "1e3" pass, while "12x", "+5" and " 5" do
    // not, as from_chars takes neither a leading plus nor spaces.
    const auto result = std::from_chars(value.data(), end, number);
    if (value.empty() || result.ec != std::errc() || result.ptr != end)
      return false;
    parsed.push_back(number);
  }
  return true;
}

/// Each distinct field with its count, in byte order.
std::map<std::string_view, std::size_t>
tally(std::span<const std::string_view> values) {
  // The keys are views, so the text behind values must outlive the map.
  std::map<std::string_view, std::size_t> counts;
  for (const std::string_view value : values)
    ++counts[value];
  return counts;
}

// One field that is not a number spoils the whole answer, which becomes '.'. REQUIRES: values is
// not empty, since the mean divides by their number and the extremes dereference an element.
bool summarizeNumbers(Operation operation,
                      std::span<const std::string_view> values,
                      const SummaryFormat &format,
                      intersect::OutputBuffer &out) {
  std::vector<double> x;
  if (!numbers(values, x)) {
    out.push('.');
    return false;
  }
  const auto n = static_cast<double>(x.size());
  double sum = 0;
  for (const double v : x)
    sum += v;
  // Compares without the sign, but the element found still has it, hence the fabs on the result:
  // for -7 and 3, absmax is 7 and absmin 3.
  const auto byMagnitude = [](double a, double b) {
    return std::fabs(a) < std::fabs(b);
  };
  double result = 0;
  switch (operation) {
  case Operation::sum:
    result = sum;
    break;
  case Operation::mean:
    result = sum / n;
    break;
  case Operation::min:
    result = *std::min_element(x.begin(), x.end());
    break;
  case Operation::max:
    result = *std::max_element(x.begin(), x.end());
    break;
  case Operation::absmin:
    result = std::fabs(*std::min_element(x.begin(), x.end(), byMagnitude));
    break;
  case Operation::absmax:
    result = std::fabs(*std::max_element(x.begin(), x.end(), byMagnitude));
    break;
  case Operation::median: {
    std::sort(x.begin(), x.end());
    const std::size_t half = x.size() / 2;
    // An even number of values takes the mean of the middle two: 1, 3, 10, 20 has half = 2 and
    // gives (3 + 10) / 2 = 6.5.
    result = x.size() % 2 == 1 ? x[half] : (x[half - 1] + x[half]) / 2;
    break;
  }
  case Operation::stdev:
  case Operation::sstdev: {
    // One value would divide by n - 1 = 0. The '.' here does not mean a bad field, so the answer
    // is still true.
    if (operation == Operation::sstdev && x.size() < 2) {
      out.push('.');
      return true;
    }
    const double mean = sum / n;
    double squares = 0;
    for (const double v : x)
      squares += (v - mean) * (v - mean);
    // For 2, 4 and 6 the mean is 4 and squares is 8: stdev is sqrt(8 / 3) = 1.63299, sstdev sqrt(8
    // / 2) = 2.
    result = std::sqrt(squares / (operation == Operation::stdev ? n : n - 1));
    break;
  }
  case Operation::distinctSortNum:
  case Operation::distinctSortNumDesc: {
    std::sort(x.begin(), x.end());
    // unique drops only neighbours, so the sort must come first. Equality is that of numbers: "1"
    // and "1.0" leave a single 1.
    x.erase(std::unique(x.begin(), x.end()), x.end());
    if (operation == Operation::distinctSortNumDesc)
      std::reverse(x.begin(), x.end());
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (k > 0)
        out.append(format.delimiter);
      appendNumber(x[k], 6, out); // as bedtools writes these lists
    }
    return true;
  }
  default:
    break;
  }
  appendNumber(result, format.precision, out);
  return true;
}

} // namespace

std::vector<ColumnOperation> pairColumns(std::string_view columns,
                                         std::string_view operations) {
  std::vector<unsigned> numbersGiven;
  for (const std::string_view item : split(columns)) {
    unsigned column = 0;
    const auto result =
        std::from_chars(item.data(), item.data() + item.size(), column);
    // Refuses an empty item, 0, a sign, trailing text such as "3x", and a number too large for
    // unsigned.
    if (item.empty() || result.ec != std::errc() ||
        result.ptr != item.data() + item.size() || column == 0)
      throw std::invalid_argument("-c '" + std::string(columns) +
                                  "': columns are whole numbers from 1, "
                                  "separated by commas");
    numbersGiven.push_back(column);
  }
  std::vector<Operation> operationsGiven;
  for (const std::string_view item : split(operations)) {
    // Names must match exactly, case included.
    const auto named =
        std::find_if(names.begin(), names.end(),
                     [&](const auto &entry) { return entry.first == item; });
    if (named == names.end())
      throw std::invalid_argument("-o: no operation '" + std::string(item) +
                                  "' (see --help)");
    operationsGiven.push_back(named->second);
  }
  const std::size_t c = numbersGiven.size(), o = operationsGiven.size();
  if (c != o && c != 1 && o != 1)
    throw std::invalid_argument(
        "-c and -o: give one column, one operation or as many of each");
  std::vector<ColumnOperation> pairs;
  // A single entry is repeated to fit the longer list: columns 4,5 with sum give (4, sum) and (5,
  // sum); column 4 with min,max gives (4, min) and (4, max). Two columns with three operations
  // were refused above.
  for (std::size_t k = 0; k < std::max(c, o); ++k)
    pairs.push_back(
        {numbersGiven[c == 1 ? 0 : k], operationsGiven[o == 1 ? 0 : k]});
  return pairs;
}

// REQUIRES: values is not empty for first, last, mode, antimode and the numeric operations, which
// read an element without asking whether there is one.
bool summarize(Operation operation, std::span<const std::string_view> values,
               const SummaryFormat &format, intersect::OutputBuffer &out) {
  switch (operation) {
  case Operation::count:
    out.appendNumber(static_cast<std::int64_t>(values.size()));
    return true;
  case Operation::countDistinct:
    // Distinct as text, so "1" and "1.0" count as two here.
    out.appendNumber(static_cast<std::int64_t>(tally(values).size()));
    return true;
  case Operation::first:
    out.append(values.front());
    return true;
  case Operation::last:
    out.append(values.back());
    return true;
  case Operation::collapse:
    appendList(values, format, out);
    return true;
  case Operation::distinct: {
    std::vector<std::string_view> items;
    // The map puts the fields in byte order, not in order of appearance: "b,a,b" gives "a,b", and
    // "10" comes before "9".
    for (const auto &[value, count] : tally(values))
      items.push_back(value);
    appendList(items, format, out);
    return true;
  }
  case Operation::distinctOnly: {
    // bedtools writes the delimiter before every unique field but the
    // first distinct one, unique or not: "a,a,b" writes ",b".
    bool first = true;
    for (const auto &[value, count] : tally(values)) {
      if (count == 1) {
        if (!first)
          out.append(format.delimiter);
        out.append(value);
      }
      first = false;
    }
    return true;
  }
  case Operation::mode:
  case Operation::antimode: {
    // Ties go to the first in byte order, as in bedtools.
    const auto counts = tally(values);
    auto best = counts.begin();
    // The comparisons are strict, so an equal count never replaces an earlier field: for "b,a,c,c"
    // mode is c and antimode is a.
    for (auto at = counts.begin(); at != counts.end(); ++at)
      if (operation == Operation::mode ? at->second > best->second
                                       : at->second < best->second)
        best = at;
    out.append(best->first);
    return true;
  }
  default:
    return summarizeNumbers(operation, values, format, out);
  }
}

} // namespace stabbing::commands
