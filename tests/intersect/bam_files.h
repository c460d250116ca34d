// Test helper: BAM files written and read back through htslib's API, and
// random alignments of every shape the BED12 records of BAM must get right
// (spliced, deleted, clipped, inserted, unmapped, paired, reverse).
#ifndef STABBING_TESTS_INTERSECT_BAM_FILES_H
#define STABBING_TESTS_INTERSECT_BAM_FILES_H

#include <htslib/sam.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace stabbing::testing {

/// Two references, as every BAM file here has.
inline const std::string bamHeader = "@HD\tVN:1.6\tSO:unsorted\n"
                                     "@SQ\tSN:chr1\tLN:100000\n"
                                     "@SQ\tSN:chr2\tLN:50000\n"
                                     "@PG\tID:maker\tPN:bam_files.h\n";

/// Writes a BAM file (mode "wb") of the header's text and SAM record lines,
/// each parsed by htslib.
inline void writeBam(const std::string &path,
                     const std::vector<std::string> &records,
                     const std::string &header = bamHeader) {
  const auto fail = [&](const std::string &what) {
    throw std::runtime_error(path + ": " + what);
  };
  std::unique_ptr<samFile, int (*)(samFile *)> file(
      sam_open(path.c_str(), "wb"), hts_close);
  std::unique_ptr<sam_hdr_t, void (*)(sam_hdr_t *)> parsed(
      sam_hdr_parse(header.size(), header.c_str()), sam_hdr_destroy);
  std::unique_ptr<bam1_t, void (*)(bam1_t *)> record(bam_init1(), bam_destroy1);
  if (!file || !parsed || !record ||
      sam_hdr_write(file.get(), parsed.get()) < 0)
    fail("cannot start the file");
  for (const std::string &line : records) {
    std::string copy = line; // sam_parse1 may write into the text
    kstring_t text = {copy.size(), copy.size() + 1, copy.data()};
    if (sam_parse1(&text, parsed.get(), record.get()) < 0)
      fail("cannot parse " + line);
    if (sam_write1(file.get(), parsed.get(), record.get()) < 0)
      fail("cannot write " + line);
  }
  if (hts_close(file.release()) != 0)
    fail("cannot close the file");
}

/// A BAM file's header text and records as SAM lines, as htslib reads them.
struct DecodedBam {
  std::string header;
  std::vector<std::string> records;
  bool operator==(const DecodedBam &) const = default;
};

inline DecodedBam readBam(const std::string &path) {
  std::unique_ptr<samFile, int (*)(samFile *)> file(sam_open(path.c_str(), "r"),
                                                    hts_close);
  if (!file || hts_get_format(file.get())->format != bam)
    throw std::runtime_error(path + ": not a BAM file");
  std::unique_ptr<sam_hdr_t, void (*)(sam_hdr_t *)> header(
      sam_hdr_read(file.get()), sam_hdr_destroy);
  std::unique_ptr<bam1_t, void (*)(bam1_t *)> record(bam_init1(), bam_destroy1);
  if (!header)
    throw std::runtime_error(path + ": no header");
  DecodedBam decoded{sam_hdr_str(header.get()), {}};
  kstring_t line = {0, 0, nullptr};
  int status = 0;
  while ((status = sam_read1(file.get(), header.get(), record.get())) >= 0) {
    if (sam_format1(header.get(), record.get(), &line) < 0)
      break;
    decoded.records.emplace_back(line.s, line.l);
  }
  free(line.s);
  if (status != -1)
    throw std::runtime_error(path + ": damaged");
  return decoded;
}

/// `records` random SAM lines over chr1 and chr2 within [0, span): CIGARs
/// of matches, N gaps, deletions, insertions, =/X and clips; some reads
/// unmapped (placed or not), paired, reverse, secondary or duplicates; some
/// with a sequence and a tag, which BAM output must carry through.
inline std::vector<std::string> randomAlignments(std::uint64_t seed,
                                                 int records, int span) {
  std::mt19937_64 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  std::vector<std::string> lines;
  for (int k = 0; k < records; ++k) {
    int flag = 0;
    if (pick(2) == 0)
      flag |= BAM_FPAIRED | (pick(2) == 0 ? BAM_FREAD1 : BAM_FREAD2);
    if (pick(3) == 0)
      flag |= BAM_FREVERSE;
    if (pick(20) == 0)
      flag |= pick(2) == 0 ? BAM_FSECONDARY : BAM_FDUP;
    std::string name = "q"; // pairs share one
    name += std::to_string(k / 2);
    const int mapq = pick(61);
    if (pick(12) == 0) {
      const bool placed = pick(2) == 0;
      lines.push_back(name + "\t" + std::to_string(flag | BAM_FUNMAP) + "\t" +
                      (placed ? "chr2\t" + std::to_string(1 + pick(span))
                              : std::string("*\t0")) +
                      "\t" + std::to_string(mapq) + "\t*\t*\t0\t0\t*\t*");
      continue;
    }
    std::string cigar;
    int bases = 0; // of the read, for its sequence
    const auto add = [&](int length, char op, bool read) {
      cigar += std::to_string(length) + op;
      bases += read ? length : 0;
    };
    if (pick(8) == 0)
      add(1 + pick(10), 'S', true);
    else if (pick(8) == 0)
      add(1 + pick(10), 'H', false);
    const int segments = 1 + pick(4);
    for (int s = 0; s < segments; ++s) {
      if (s > 0) {
        const int gap = pick(10);
        if (gap < 5)
          add(10 + pick(300), 'N', false);
        else if (gap < 8)
          add(1 + pick(10), 'D', false);
        else
          add(1 + pick(5), 'I', true);
      }
      const int match = 1 + pick(60);
      if (pick(5) == 0) {
        add(match, '=', true);
        add(1, 'X', true);
      } else {
        add(match, 'M', true);
      }
    }
    if (pick(4) == 0)
      add(1 + pick(10), 'S', true);
    std::string sequence = "*";
    std::string tags;
    if (pick(2) == 0) {
      sequence.clear();
      for (int b = 0; b < bases; ++b)
        sequence.push_back("ACGT"[pick(4)]);
      tags = "\tNM:i:" + std::to_string(pick(5));
    }
    lines.push_back(name + "\t" + std::to_string(flag) + "\t" +
                    (pick(3) == 0 ? "chr2" : "chr1") + "\t" +
                    std::to_string(1 + pick(span)) + "\t" +
                    std::to_string(mapq) + "\t" + cigar + "\t*\t0\t0\t" +
                    sequence + "\t*" + tags);
  }
  return lines;
}

} // namespace stabbing::testing

#endif
