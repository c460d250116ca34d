// IntervalReader: record lines sorted from the others and parsed, and the
// formats by name.
#include <stabbing/interval_reader.h>

#include "data/line_reader.h"

#include <cctype>

namespace stabbing {

namespace {

// Turns a stream of lines into interval records and resolves format names. nextUnparsed() pulls
// lines from the line reader, lets the format classify them and passes on record lines only,
// counting the others; next() adds the parsing and rejects a line that fails it. Once ended_ is
// set, by the end of input, an end-of-records line or an error, both return false.
std::string lowered(std::string_view text) {
  std::string copy(text);
  for (char &c : copy)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return copy;
}

/// The column header bedtools skips before the first record: "chrom" in
/// any case, then a space or a tab ("chrom\tstart\tend", "CHROM start").
/// "chrom" alone, "chromosome" or "chrom1" are not headers.
bool isColumnHeader(std::string_view line) {
  constexpr std::string_view word = "chrom";
  if (line.size() <= word.size() ||
      (line[word.size()] != ' ' && line[word.size()] != '\t'))
    return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(line[k])) != word[k])
      return false;
  return true;
}

} // namespace

// Drops one trailing .gz and looks up the last extension: "Genes.GFF3.gz" becomes "genes.gff3" and
// gives gff. A name without a dot gives no format.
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
  if (n == "vcf")
    return FileFormat::vcf;
  return std::nullopt;
}

/// The line reader, under a name the public header can declare.
struct IntervalReader::Lines : data::LineReader {
  using LineReader::LineReader;
};

IntervalReader::IntervalReader(const std::string &path, FileFormat format,
                               ReadOptions options)
    : lines_(std::make_unique<Lines>(path, options.inflation)),
      format_(format, options.endOptional, options.extras),
      keepHeader_(options.keepHeader) {}

IntervalReader::IntervalReader(std::string name, std::string_view bytes,
                               FileFormat format, ReadOptions options)
    : lines_(
          std::make_unique<Lines>(std::move(name), bytes, options.inflation)),
      format_(format, options.endOptional, options.extras),
      keepHeader_(options.keepHeader) {}

// Defined here because the unique_ptr needs the complete Lines type to destroy it.
IntervalReader::~IntervalReader() = default;

bool IntervalReader::nextUnparsed(std::string_view &line) {
  while (!ended_ && lines_->next(line)) {
    LineKind kind = format_.kindOf(line);
    if (kind == LineKind::record) {
      // A column header is recognised only before the first record; later the same text counts as
      // a record line.
      if (records_ > 0 || !isColumnHeader(line)) {
        ++records_;
        lineNumber_ = lines_->lineNumber();
        return true;
      }
      kind = LineKind::skipped;
    }
    // The line that ends the records is counted here too, but the break keeps it out of the
    // header.
    ++skipped_;
    if (kind == LineKind::endOfRecords)
      break;
    // Collects non-empty skipped lines up to the first record, each closed with a newline.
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

// Checks the input first: if checkIntact() throws, that error takes the place of this one. The
// line number is that of the record line last handed out.
void IntervalReader::reject(const std::string &reason) {
  checkIntact();
  throw DataError(lines_->path(), lineNumber_, reason);
}

void IntervalReader::checkIntact() {
  ended_ = true;
  lines_->checkIntact();
}

const std::string &IntervalReader::name() const { return lines_->path(); }

// The swap leaves header_ empty, so a second call does not return the same lines again.
std::string IntervalReader::takeHeader() {
  std::string header;
  header.swap(header_);
  return header;
}

} // namespace stabbing
