// The table and the TSV file of the comparison's results.
#include "compare/result_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tamo::compare {

namespace {

// NaN is spelled out because printf may put a sign before it.
std::string formatNumber(double value, int decimals) {
  if (std::isnan(value))
    return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

/// "failed: REASON" or "left out: REASON" for a row that was not measured,
/// else empty.
std::string statusOf(const ResultRow &r) {
  // A failure takes precedence if both reasons are set; an empty result means the row was
  // measured.
  if (!r.failure.empty())
    return "failed: " + r.failure;
  if (!r.leftOut.empty())
    return "left out: " + r.leftOut;
  return {};
}

} // namespace

void printTable(const std::vector<ResultRow> &rows, bool withCounts) {
  int width = 18;
  for (const ResultRow &r : rows)
    width = std::max(width, static_cast<int>(r.structure.size()));
  std::printf("%-*s %12s %12s %12s %12s %12s %14s %14s %7s", width, "structure",
              "build ns/iv", "ns/query", "ns/result", "ns/query rnd",
              "ns/res rnd", "bytes", "peak RSS", "threads");
  if (withCounts)
    std::printf(" %12s %12s", "count ns/q", "count rnd");
  std::printf("\n");
  for (const ResultRow &r : rows) {
    // Unmeasured rows show the reason in place of the figures, whose defaults could otherwise pass
    // for measurements.
    if (const std::string status = statusOf(r); !status.empty()) {
      std::printf("%-*s %s\n", width, r.structure.c_str(), status.c_str());
      continue;
    }
    std::printf("%-*s %12s %12s %12s %12s %12s %14" PRId64 " %14" PRId64
                " %7" PRId64,
                width, r.structure.c_str(),
                formatNumber(r.buildNsPerInterval, 1).c_str(),
                formatNumber(r.nsPerQuery, 1).c_str(),
                formatNumber(r.nsPerResult, 2).c_str(),
                formatNumber(r.nsPerQueryRandom, 1).c_str(),
                formatNumber(r.nsPerResultRandom, 2).c_str(), r.bytes,
                r.peakRssBytes, r.threads);
    if (withCounts)
      std::printf(" %12s %12s", formatNumber(r.countNsPerQuery, 1).c_str(),
                  formatNumber(r.countNsPerQueryRandom, 1).c_str());
    std::printf("\n");
  }
}

void printParts(const std::vector<ResultRow> &rows) {
  bool first = true;
  for (const ResultRow &r : rows) {
    // Skipping rows without intervals also keeps the division below from dividing by zero.
    if (r.bytesByPart.empty() || r.intervals <= 0)
      continue;
    // True just for the first row printed, so one blank line separates the parts from the table,
    // and none appears when no row has parts.
    if (std::exchange(first, false))
      std::printf("\n");
    std::string line = r.structure + " holds, bytes per interval:";
    for (std::size_t k = 0; k < r.bytesByPart.size(); ++k)
      line += (k == 0 ? " " : ", ") + r.bytesByPart[k].first + " " +
              formatNumber(static_cast<double>(r.bytesByPart[k].second) /
                               static_cast<double>(r.intervals),
                           2);
    std::printf("%s\n", line.c_str());
  }
}

std::string tsvHeader(bool withCounts) {
  // The column order must match tsvLine, which writes values by position; the counts follow status
  // so that the first fifteen columns stay the same either way.
  std::string header =
      "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_"
      "ns_per_interval\tns_per_query\tns_per_result\tns_per_query_"
      "random\tns_per_result_random\tbytes\tpeak_rss_bytes\tthreads\tstatus";
  if (withCounts)
    header += "\tcount_ns_per_query\tcount_ns_per_query_random";
  return header;
}

std::string tsvLine(const ResultRow &r, bool withCounts) {
  std::string line = r.dataset + "\t" + r.structure + "\t" +
                     std::to_string(r.intervals) + "\t" +
                     std::to_string(r.points) + "\t";
  std::string counts;
  if (withCounts) {
    counts += '\t';
    counts += formatNumber(r.countNsPerQuery, 3);
    counts += '\t';
    counts += formatNumber(r.countNsPerQueryRandom, 3);
  }
  if (std::string status = statusOf(r); !status.empty()) {
    // Nothing was measured; the reason on one line.
    std::replace_if(
        status.begin(), status.end(),
        [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    // Four columns are already written; ten nan fill results to threads, which puts the status in
    // the fifteenth column, as in the header.
    for (int k = 0; k < 10; ++k)
      line += "nan\t";
    return line + status + (withCounts ? "\tnan\tnan" : "");
  }
  return line + std::to_string(r.results) + "\t" +
         formatNumber(r.readSeconds, 6) + "\t" +
         formatNumber(r.buildNsPerInterval, 3) + "\t" +
         formatNumber(r.nsPerQuery, 3) + "\t" + formatNumber(r.nsPerResult, 3) +
         "\t" + formatNumber(r.nsPerQueryRandom, 3) + "\t" +
         formatNumber(r.nsPerResultRandom, 3) + "\t" + std::to_string(r.bytes) +
         "\t" + std::to_string(r.peakRssBytes) + "\t" +
         std::to_string(r.threads) + "\tok" + counts;
}

TsvOutput::TsvOutput(std::string path) : path_(std::move(path)) {
  if (path_.empty())
    return;
  // O_EXCL makes this open succeed only when the file is new, which is how created_ knows whether
  // the destructor may remove it.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created_ = fd_ >= 0;
  // Opened without O_TRUNC, so an existing file keeps its contents until write replaces them.
  if (fd_ < 0 && errno == EEXIST)
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw OutputError("cannot write " + path_ + ": " + std::strerror(errno));
}

TsvOutput::~TsvOutput() {
  if (fd_ >= 0)
    ::close(fd_);
  if (created_ && !written_)
    ::unlink(path_.c_str());
}

bool TsvOutput::write(const std::vector<ResultRow> &rows, bool withCounts) {
  // Also true after a completed write, which resets fd_, so a second call does nothing.
  if (fd_ < 0)
    return true;
  std::string text = tsvHeader(withCounts) + '\n';
  for (const ResultRow &row : rows)
    text += tsvLine(row, withCounts) + '\n';
  // Set before any byte goes out, so from here on the destructor keeps a file it created, even if
  // writing then fails.
  written_ = true;
  // A pipe or a device cannot be truncated; a regular file must be.
  struct stat info {};
  // Without truncation, results shorter than the old contents would leave the old tail behind
  // them.
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd_, 0) != 0)
    return failed();
  for (std::size_t done = 0; done < text.size();) {
    // The call may take fewer bytes than asked: if 4096 of 10000 go out, the next round sends the
    // remaining 5904 from offset 4096.
    const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote < 0)
      return failed();
    done += static_cast<std::size_t>(wrote);
  }
  // fd_ is cleared before the close so that the destructor cannot close the same number again,
  // even when close reports an error.
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || failed();
}

// Reads errno, so it must be called straight after the failing call; returning false lets callers
// pass its result on.
bool TsvOutput::failed() const {
  std::fprintf(stderr, "stabbing-compare: cannot write %s: %s\n", path_.c_str(),
               std::strerror(errno));
  return false;
}

} // namespace tamo::compare
