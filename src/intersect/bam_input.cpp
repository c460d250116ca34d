// Reading BAM with htslib, and an alignment's BED12 line.
#include "intersect/bam_input.h"

#include <stabbing/interval_reader.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

namespace stabbing::intersect {

HtsThreads::HtsThreads(unsigned threads) {
  // Without a pool htslib works on the caller's thread: a pool of one
  // would only add a hand-off.
  if (threads > 1)
    pool_.pool = hts_tpool_init(static_cast<int>(threads));
}

HtsThreads::~HtsThreads() {
  if (pool_.pool != nullptr)
    hts_tpool_destroy(pool_.pool);
}

void HtsThreads::attach(htsFile *file) {
  // A pool that cannot be attached leaves the file on the caller's thread.
  if (pool_.pool != nullptr)
    hts_set_opt(file, HTS_OPT_THREAD_POOL, &pool_);
}

Alignment newAlignment() {
  Alignment record(bam_init1());
  if (!record)
    throw std::bad_alloc();
  return record;
}

BamReader::BamReader(const std::string &path, HtsThreads &threads)
    : name_(path == "-" ? "standard input" : path) {
  errno = 0;
  file_.reset(sam_open(path.c_str(), "r"));
  if (!file_)
    throw DataError(name_, 0,
                    std::string("cannot open: ") +
                        (errno != 0 ? std::strerror(errno) : "not readable"));
  if (hts_get_format(file_.get())->format != bam)
    throw DataError(name_, 0, "not a BAM file");
  threads.attach(file_.get());
  header_.reset(sam_hdr_read(file_.get()));
  if (!header_)
    throw DataError(name_, 0, "cannot read the BAM header");
}

bool BamReader::next(bam1_t &record) {
  const int status = sam_read1(file_.get(), header_.get(), &record);
  if (status >= 0) {
    ++read_;
    return true;
  }
  if (status == -1)
    return false;
  throw DataError(name_, 0,
                  "damaged or cut-short BAM data after alignment " +
                      std::to_string(read_));
}

namespace {

void appendNumber(std::string &out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

/// The read's name as bedtools writes it: /1 and /2 mark the first and the
/// last read of a template, by those flags alone.
void appendName(std::string &out, const bam1_t &record) {
  out.append(bam_get_qname(&record));
  if (record.core.flag & BAM_FREAD1)
    out.append("/1");
  else if (record.core.flag & BAM_FREAD2)
    out.append("/2");
}

struct Block {
  std::int64_t begin, end;
};

/// The blocks of a mapped alignment, as bedtools makes them: an N closes the
/// block before it, empty or not; a deletion, like a match, lengthens the
/// block it is in; the last block is kept when it holds a base or is the
/// only one. Returns the alignment's end.
std::int64_t blocksOf(const bam1_t &record, std::vector<Block> &blocks) {
  blocks.clear();
  std::int64_t at = record.core.pos, from = at;
  const std::uint32_t *cigar = bam_get_cigar(&record);
  for (std::uint32_t k = 0; k < record.core.n_cigar; ++k) {
    const int op = bam_cigar_op(cigar[k]);
    const std::int64_t length = bam_cigar_oplen(cigar[k]);
    if (op == BAM_CREF_SKIP) {
      blocks.push_back({from, at});
      at += length;
      from = at;
    } else if (bam_cigar_type(op) & 2) { // consumes the reference
      at += length;
    }
  }
  if (at > from || blocks.empty())
    blocks.push_back({from, at});
  return at;
}

} // namespace

AlignmentBed bedOfAlignment(const bam1_t &record, const sam_hdr_t &header,
                            std::string &out) {
  AlignmentBed bed;
  bed.sequence = record.core.tid;
  const char *reference = record.core.tid >= 0
                              ? sam_hdr_tid2name(&header, record.core.tid)
                              : nullptr;
  const std::size_t start = out.size();
  out.append(reference != nullptr ? reference : ".");
  out.push_back('\t');
  bed.coordinatesFrom = static_cast<std::uint32_t>(out.size() - start);
  if ((record.core.flag & BAM_FUNMAP) || reference == nullptr) {
    // bedtools' line for an alignment without a place, word for word.
    out.append("-1\t-1");
    bed.coordinatesTo = static_cast<std::uint32_t>(out.size() - start);
    out.push_back('\t');
    appendName(out, record);
    out.push_back('\t');
    appendNumber(out, record.core.qual);
    out.append("\t.\t-1\t-1\t-1\t0,0,0\t0\t.\t.");
    return bed;
  }
  thread_local std::vector<Block> blocks;
  bed.mapped = true;
  bed.begin = record.core.pos;
  bed.end = blocksOf(record, blocks);
  appendNumber(out, bed.begin);
  out.push_back('\t');
  appendNumber(out, bed.end);
  bed.coordinatesTo = static_cast<std::uint32_t>(out.size() - start);
  out.push_back('\t');
  appendName(out, record);
  out.push_back('\t');
  appendNumber(out, record.core.qual);
  out.append(record.core.flag & BAM_FREVERSE ? "\t-\t" : "\t+\t");
  appendNumber(out, bed.begin);
  out.push_back('\t');
  appendNumber(out, bed.end);
  out.append("\t0,0,0\t");
  appendNumber(out, static_cast<std::int64_t>(blocks.size()));
  out.push_back('\t');
  for (const Block &block : blocks) {
    appendNumber(out, block.end - block.begin);
    out.push_back(',');
  }
  out.push_back('\t');
  for (const Block &block : blocks) {
    appendNumber(out, block.begin - bed.begin);
    out.push_back(',');
  }
  return bed;
}

} // namespace stabbing::intersect
