// merge's command line: bedtools' option names.
#include "commands/merge/merge_options.h"

#include <optional>
#include <stdexcept>

namespace stabbing::commands {

namespace {
// Turns merge's arguments into a MergeOptions and builds its help text. The parser offers each
// argument to the shared reader first and tries merge's own names after that; checks that involve
// several options wait until the loop ends, because options may come in any order. One mask of
// shared options goes to the reader, the final check and the help, which keeps the three in step.
constexpr unsigned shared = takesHeader | takesFormats;
}

MergeOptions parseMergeOptions(int argc, const char *const *argv) {
  MergeOptions options;
  // Kept as optional text until the loop ends: pairing needs both lists, and an absent list must
  // be told from a given one for its default to apply.
  std::optional<std::string> columns, operations;
  support::OptionReader args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.argument();
    if (readSharedOption(args, shared, options.common))
      continue;
    if (arg == "-i") {
      // An empty aPath stands for no -i so far; a second -i is refused instead of replacing the
      // first.
      if (!options.common.aPath.empty())
        throw std::invalid_argument("-i is given twice");
      options.common.aPath = inputPath(args.value());
    } else if (arg == "-d") {
      // Negative values are valid because merging tests begin - end <= distance: with -5, an
      // interval ending at 100 takes a record starting at 95 (-5) but not one at 96 (-4).
      options.distance = args.wholeNumber<std::int64_t>(
          -RecordFormat::largestCoordinate, RecordFormat::largestCoordinate);
    } else if (arg == "-s") {
      options.byStrand = true;
    } else if (arg == "-S") {
      const std::string_view strand = args.value();
      if (strand != "+" && strand != "-")
        throw std::invalid_argument("-S takes + or -, not '" +
                                    std::string(strand) + "'");
      // The check above leaves a single character, so '\0' remains free to mean that no -S was
      // given.
      options.onlyStrand = strand[0];
    } else if (arg == "-c") {
      columns = std::string(args.value());
    } else if (arg == "-o") {
      operations = std::string(args.value());
    } else if (arg == "-delim") {
      options.format.delimiter = std::string(args.value());
    } else if (arg == "-prec") {
      options.format.precision = args.wholeNumber<int>(1, 100);
    } else {
      rejectArgument(args);
    }
  }
  // Help returns ahead of the checks below, so it is not refused for options that conflict.
  if (options.common.help)
    return options;
  if (options.byStrand && options.onlyStrand != '\0')
    throw std::invalid_argument("-s and -S exclude each other");
  // As in bedtools: -c alone is summed, -o alone reads column 5.
  if (columns || operations)
    options.columns =
        pairColumns(columns.value_or("5"), operations.value_or("sum"));
  checkSharedOptions(options.common, shared, "-i");
  return options;
}

// The defaults named in the text repeat those set in MergeOptions, SummaryFormat and the parser;
// change them together.
std::string mergeUsage(std::string_view program) {
  return "usage: " + std::string(program) + R"( -i FILE [options]

Merges the records of a file that overlap or touch into one interval each,
as bedtools merge does, with the same option names; the input need not be
sorted. Writes BED: sequence, start, end, then a column per -c/-o pair, the
intervals of each sequence in order of start, the sequences in the order
they first appear.

options:
  -d N              merge records at most N bases apart (default 0: records
                    that overlap or touch); a negative N asks an overlap of
                    at least -N bases
  -s                merge each strand apart; records on neither + nor - are
                    left out
  -S + or -S -      merge the records of that strand only
  -c COLUMNS        columns (1-based, comma-separated) to summarize over
                    each interval's records (default 5 when -o is given)
  -o OPERATIONS     what to write of them (default sum): sum, min, max,
                    absmin, absmax, mean, median, mode, antimode, stdev,
                    sstdev, collapse, distinct, distinct_sort_num,
                    distinct_sort_num_desc, distinct_only, count,
                    count_distinct, first, last; one column with several
                    operations, several columns with one, or pairs
  -delim TEXT       between the items of a list (default ",")
  -prec N           significant digits of numbers (default 10)
)" + sharedUsage(shared) +
         "\n" + filesUsage + exitStatusUsage;
}

} // namespace stabbing::commands
