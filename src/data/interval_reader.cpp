// IntervalReader: record lines sorted from the others and parsed, and the
// formats by name.
#include <stabbing/interval_reader.h>

#include "data/line_reader.h"

#include <cctype>

namespace stabbing {

namespace {

std::string lowered(std::string_view text) {
  std::string copy(text);
  for (char &c : copy)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return copy;
}

} // namespace

std::optional<FileFormat> formatOfPath(std::string_view path) {
  std::string name = lowered(path);
  if (name.size() > 3 && name.ends_with(".gz"))
    name.resize(name.size() - 3);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos)
    return std::nullopt;
  return formatByName(std::string_view(name).substr(dot + 1));
}

std::optional<FileFormat> formatByName(std::string_view name) {
  const std::string n = lowered(name);
  if (n == "bed")
    return FileFormat::bed;
  if (n == "gff" || n == "gff3" || n == "gtf")
    return FileFormat::gff;
  if (n == "tsv")
    return FileFormat::tsv;
  return std::nullopt;
}

/// The line reader, under a name the public header can declare.
struct IntervalReader::Lines : data::LineReader {
  using LineReader::LineReader;
};

IntervalReader::IntervalReader(const std::string &path, FileFormat format,
                               ReadOptions options)
    : lines_(std::make_unique<Lines>(path, options.inflation)),
      format_(format, options.endOptional), keepHeader_(options.keepHeader) {}

IntervalReader::IntervalReader(std::string name, std::string_view bytes,
                               FileFormat format, ReadOptions options)
    : lines_(
          std::make_unique<Lines>(std::move(name), bytes, options.inflation)),
      format_(format, options.endOptional), keepHeader_(options.keepHeader) {}

IntervalReader::~IntervalReader() = default;

bool IntervalReader::nextUnparsed(std::string_view &line) {
  while (!ended_ && lines_->next(line)) {
    const LineKind kind = format_.kindOf(line);
    if (kind == LineKind::record) {
      ++records_;
      lineNumber_ = lines_->lineNumber();
      return true;
    }
    ++skipped_;
    if (kind == LineKind::endOfRecords)
      break;
    if (keepHeader_ && records_ == 0 && !line.empty()) {
      header_.append(line);
      header_.push_back('\n');
    }
  }
  ended_ = true;
  return false;
}

bool IntervalReader::next(IntervalRecord &record) {
  std::string_view line;
  if (!nextUnparsed(line))
    return false;
  if (!format_.parse(line, record, why_))
    reject(why_);
  return true;
}

void IntervalReader::reject(const std::string &reason) {
  checkIntact();
  throw DataError(lines_->path(), lineNumber_, reason);
}

void IntervalReader::checkIntact() {
  ended_ = true;
  lines_->checkIntact();
}

const std::string &IntervalReader::name() const { return lines_->path(); }

std::string IntervalReader::takeHeader() {
  std::string header;
  header.swap(header_);
  return header;
}

} // namespace stabbing
