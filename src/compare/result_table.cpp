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

namespace tamo::compare {

namespace {

std::string formatNumber(double value, int decimals) {
  if (std::isnan(value))
    return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

} // namespace

void printTable(const std::vector<ResultRow> &rows) {
  int width = 18;
  for (const ResultRow &r : rows)
    width = std::max(width, static_cast<int>(r.structure.size()));
  std::printf("%-*s %12s %12s %12s %12s %12s %14s %14s %7s\n", width,
              "structure", "build ns/iv", "ns/query", "ns/result",
              "ns/query rnd", "ns/res rnd", "bytes", "peak RSS", "threads");
  for (const ResultRow &r : rows) {
    if (!r.failure.empty()) {
      std::printf("%-*s failed: %s\n", width, r.structure.c_str(),
                  r.failure.c_str());
      continue;
    }
    std::printf("%-*s %12s %12s %12s %12s %12s %14" PRId64 " %14" PRId64
                " %7" PRId64 "\n",
                width, r.structure.c_str(),
                formatNumber(r.buildNsPerInterval, 1).c_str(),
                formatNumber(r.nsPerQuery, 1).c_str(),
                formatNumber(r.nsPerResult, 2).c_str(),
                formatNumber(r.nsPerQueryRandom, 1).c_str(),
                formatNumber(r.nsPerResultRandom, 2).c_str(), r.bytes,
                r.peakRssBytes, r.threads);
  }
}

const char *tsvHeader() {
  return "dataset\tstructure\tintervals\tpoints\tresults\tread_seconds\tbuild_"
         "ns_per_interval\tns_per_query\tns_per_result\tns_per_query_"
         "random\tns_per_result_random\tbytes\tpeak_rss_bytes\tthreads\tstatus";
}

std::string tsvLine(const ResultRow &r) {
  std::string line = r.dataset + "\t" + r.structure + "\t" +
                     std::to_string(r.intervals) + "\t" +
                     std::to_string(r.points) + "\t";
  if (!r.failure.empty()) {
    // Nothing was measured; the reason on one line.
    std::string reason = r.failure;
    std::replace_if(
        reason.begin(), reason.end(),
        [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    for (int k = 0; k < 10; ++k)
      line += "nan\t";
    return line + "failed: " + reason;
  }
  return line + std::to_string(r.results) + "\t" +
         formatNumber(r.readSeconds, 6) + "\t" +
         formatNumber(r.buildNsPerInterval, 3) + "\t" +
         formatNumber(r.nsPerQuery, 3) + "\t" + formatNumber(r.nsPerResult, 3) +
         "\t" + formatNumber(r.nsPerQueryRandom, 3) + "\t" +
         formatNumber(r.nsPerResultRandom, 3) + "\t" + std::to_string(r.bytes) +
         "\t" + std::to_string(r.peakRssBytes) + "\t" +
         std::to_string(r.threads) + "\tok";
}

TsvOutput::TsvOutput(std::string path) : path_(std::move(path)) {
  if (path_.empty())
    return;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created_ = fd_ >= 0;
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

bool TsvOutput::write(const std::vector<ResultRow> &rows) {
  if (fd_ < 0)
    return true;
  std::string text = std::string(tsvHeader()) + '\n';
  for (const ResultRow &row : rows)
    text += tsvLine(row) + '\n';
  written_ = true;
  // A pipe or a device cannot be truncated; a regular file must be.
  struct stat info {};
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd_, 0) != 0)
    return failed();
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote < 0)
      return failed();
    done += static_cast<std::size_t>(wrote);
  }
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 || failed();
}

bool TsvOutput::failed() const {
  std::fprintf(stderr, "stabbing-compare: cannot write %s: %s\n", path_.c_str(),
               std::strerror(errno));
  return false;
}

} // namespace tamo::compare
