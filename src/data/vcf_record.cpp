// RecordFormat::parseVcf: the extent of a VCF record, as bedtools reads it.
#include <stabbing/interval_reader.h>

#include "data/fields.h"

namespace stabbing {

namespace {

/// The end INFO gives a symbolic allele starting at begin: END's value or
/// begin + |SVLEN|, whichever key comes first.
bool symbolicEnd(std::string_view info, std::int64_t begin, std::int64_t &end,
                 std::string &why) {
  while (!info.empty()) {
    const std::size_t semicolon = info.find(';');
    const std::string_view entry = info.substr(0, semicolon);
    // info moves on before the entry is examined, so the continue below cannot stay on one entry.
    info = semicolon == std::string_view::npos ? std::string_view()
                                               : info.substr(semicolon + 1);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = entry.substr(0, equals);
    const std::string_view value = entry.substr(equals + 1);
    std::int64_t number = 0;
    if (key == "END") {
      if (!data::readWhole(value, number)) {
        why = "END '" + std::string(value) + "' is not a whole number";
        return false;
      }
      // END is the 1-based last base, which equals the exclusive 0-based end, so it needs no
      // shift. parseVcf checks its range.
      end = number;
      return true;
    }
    if (key == "SVLEN") {
      // The first length of a list; like bedtools, digits followed by more
      // text count as the number they start.
      if (!data::readLeadingWhole(value.substr(0, value.find(',')), number)) {
        why = "SVLEN '" + std::string(value) + "' is not a whole number";
        return false;
      }
      // Deletions are often given a negative length: begin 99 with SVLEN=-100 ends at 199.
      end = begin + (number < 0 ? -number : number);
      return true;
    }
  }
  why = "a symbolic allele needs END or SVLEN in INFO";
  return false;
}

} // namespace

bool RecordFormat::parseVcf(std::string_view line, IntervalRecord &record,
                            std::string &why) const {
  data::Fields fields(line);
  std::string_view chrom, pos, ref, alt, info;
  const std::size_t posAt = line.find('\t') + 1;
  if (!fields.next(chrom) || !fields.next(pos) || !fields.skip(1) ||
      !fields.next(ref) || !fields.next(alt)) {
    why = "expected at least 5 tab-separated columns, found " +
          std::to_string(columns(line));
    return false;
  }
  if (chrom.empty()) {
    why = "the sequence name is empty";
    return false;
  }
  std::int64_t position = 0;
  if (!data::readWhole(pos, position) || position > largestCoordinate) {
    why = "POS '" + std::string(pos) + "' is not a whole number";
    return false;
  }
  if (position < 1) {
    why = "POS " + std::to_string(position) +
          " lies before the first base (1-based coordinates)";
    return false;
  }
  // REF's length gives the extent: POS 100 with REF "ACG" covers 99 to 102.
  const std::int64_t begin = position - 1;
  std::int64_t end = begin + static_cast<std::int64_t>(ref.size());
  if (!alt.empty() && alt.front() == '<') {
    // An insertion takes up no reference bases, so it becomes an empty interval at begin and INFO
    // is not read.
    if (alt.starts_with("<INS")) {
      end = begin;
    } else {
      // QUAL and FILTER lie between ALT and INFO. An empty INFO ends in symbolicEnd's complaint
      // about missing keys.
      fields.skip(2);
      fields.next(info);
      if (!symbolicEnd(info, begin, end, why))
        return false;
    }
    // With POS 100, END=98 is below begin 99 and refused, while END=99 leaves an empty interval
    // and passes. The message is replaced when the end is beyond the limit instead.
    if (end < begin || end > largestCoordinate) {
      why = "end " + std::to_string(end) + " is before POS " +
            std::to_string(position);
      if (end > largestCoordinate)
        why = "end " + std::to_string(end) + " is too large";
      return false;
    }
  }
  // Filled in after the last check, so a refused line leaves these fields as they were. The
  // coordinate offsets cover POS alone, as VCF has no end column.
  record.sequence = chrom;
  record.begin = begin;
  record.end = end;
  record.coordinatesFrom = static_cast<std::uint32_t>(posAt);
  record.coordinatesTo = static_cast<std::uint32_t>(posAt + pos.size());
  return true;
}

} // namespace stabbing
