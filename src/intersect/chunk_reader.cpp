// Reading A in chunks of whole lines: views of a mapped file, or text read
// through a line reader.
#include "intersect/chunk_reader.h"

#include "data/gzip_inflater.h"
#include "data/line_reader.h"
#include "intersect/record_lines.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace stabbing::intersect {

namespace {
/// The length of the whole lines at the start of text: up to its last line
/// end, 0 when it holds none.
std::size_t wholeLines(std::string_view text) {
  const std::size_t last = text.rfind('\n');
  return last == std::string_view::npos ? 0 : last + 1;
}
} // namespace

Inflating::Inflating() = default;
Inflating::~Inflating() = default;

ChunkReader::ChunkReader(std::string path, FileFormat format, bool keepHeader,
                         std::size_t chunkBytes)
    : path_(std::move(path)), name_(path_), format_(format),
      keepHeader_(keepHeader),
      chunkBytes_(std::max<std::size_t>(chunkBytes, 1)) {}

ChunkReader::~ChunkReader() = default;

void ChunkReader::read(TextBuffer &bytes, std::size_t want) {
  while (!atEnd_ && bytes.size() < want) {
    const std::size_t room =
        std::max(want - bytes.size(), std::size_t{1} << 12);
    const std::size_t got = lines_->readText(bytes.room(room), room);
    bytes.grew(got);
    atEnd_ = got == 0;
  }
}

bool ChunkReader::cutAtLastLine(TextBuffer &bytes) {
  if (atEnd_)
    return true;
  const std::size_t whole = wholeLines(bytes.view());
  if (whole == 0)
    return false;
  carry_.assign(bytes.data() + whole, bytes.size() - whole);
  bytes.shrink(whole);
  return true;
}

void ChunkReader::takeHead(TextChunk &chunk) {
  // The first chunk grows until it holds a record or A ends: what the lines
  // before the first record are can be told only from the start.
  std::size_t want = chunkBytes_;
  while (true) {
    const RecordsStart start = findRecordsStart(name_, chunk.bytes.view(),
                                                format_, keepHeader_, atEnd_);
    if (!start.needMore) {
      chunk.text = chunk.bytes.view().substr(start.offset);
      chunk.linesBefore = start.linesBefore;
      chunk.header = start.header;
      ended_ = start.ended;
      headTaken_ = true;
      return;
    }
    chunk.bytes.append(carry_);
    carry_.clear();
    want = std::max(want, chunk.bytes.size()) * 2;
    do
      read(chunk.bytes, want);
    while (!cutAtLastLine(chunk.bytes));
  }
}

void ChunkReader::nextRead(TextChunk &chunk) {
  chunk.bytes.append(carry_);
  carry_.clear();
  // A line longer than a chunk makes the chunk longer.
  std::size_t want = chunkBytes_;
  while (true) {
    read(chunk.bytes, want);
    if (cutAtLastLine(chunk.bytes))
      break;
    want = chunk.bytes.size() * 2;
  }
  chunk.text = chunk.bytes.view();
  if (!headTaken_)
    takeHead(chunk);
  ended_ = ended_ || atEnd_;
}

void ChunkReader::nextMapped(TextChunk &chunk) {
  const std::string_view text = mapped_->text();
  if (!headTaken_) {
    const RecordsStart start =
        findRecordsStart(name_, text, format_, keepHeader_, true);
    mappedAt_ = start.offset;
    chunk.linesBefore = start.linesBefore;
    chunk.header = start.header;
    ended_ = start.ended;
    headTaken_ = true;
  }
  std::size_t end = std::min(text.size(), mappedAt_ + chunkBytes_);
  if (end < text.size()) {
    const std::size_t lineEnd = text.find('\n', end - 1);
    end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
  }
  chunk.text =
      ended_ ? std::string_view() : text.substr(mappedAt_, end - mappedAt_);
  mappedAt_ = end;
  ended_ = ended_ || end == text.size();
}

bool ChunkReader::completeLastLine(std::size_t block, TextBuffer &text,
                                   Inflating &scratch, std::string &why) const {
  if (!scratch.inflater)
    scratch.inflater = data::makeGzipInflater(Inflation::fastest);
  for (; block < blocks_->size(); ++block) {
    scratch.following.clear();
    if (!blocks_->inflate(block, block + 1, *scratch.inflater,
                          scratch.compressed, scratch.following, why))
      return false;
    const std::string_view more = scratch.following.view();
    const std::size_t end = more.find('\n');
    text.append(more.substr(0, end == std::string_view::npos ? end : end + 1));
    if (end != std::string_view::npos)
      break;
  }
  return true;
}

void ChunkReader::nextBlocks(TextChunk &chunk) {
  if (!headTaken_) {
    // The reader inflates the first blocks itself, as many as the lines
    // before the first record take; the chunk they make ends where the
    // next chunk's lines start.
    std::string why;
    Inflating &scratch = inflating_;
    if (!scratch.inflater)
      scratch.inflater = data::makeGzipInflater(Inflation::fastest);
    while (true) {
      if (!blocks_->inflate(nextBlock_, nextBlock_ + 1, *scratch.inflater,
                            scratch.compressed, chunk.bytes, why)) {
        chunk.bytes.shrink(wholeLines(chunk.bytes.view()));
        chunk.damage = why;
        nextBlock_ = blocks_->size();
        break;
      }
      if (++nextBlock_ == blocks_->size())
        break;
      const std::string_view whole =
          chunk.bytes.view().substr(0, wholeLines(chunk.bytes.view()));
      if (!findRecordsStart(name_, whole, format_, false, false).needMore)
        break;
    }
    if (chunk.damage.empty() &&
        !completeLastLine(nextBlock_, chunk.bytes, scratch, why)) {
      chunk.bytes.shrink(wholeLines(chunk.bytes.view()));
      chunk.damage = why;
      nextBlock_ = blocks_->size();
    }
    const RecordsStart start =
        findRecordsStart(name_, chunk.bytes.view(), format_, keepHeader_, true);
    chunk.text = chunk.bytes.view().substr(start.offset);
    chunk.linesBefore = start.linesBefore;
    chunk.header = start.header;
    headTaken_ = true;
    ended_ = start.ended || !chunk.damage.empty();
  } else {
    // The blocks of about chunkBytes of text, inflated where answered.
    chunk.blocksFrom = nextBlock_;
    std::size_t text = 0;
    while (nextBlock_ < blocks_->size() &&
           (text < chunkBytes_ || nextBlock_ == chunk.blocksFrom))
      text += blocks_->textBytes(nextBlock_++);
    chunk.blocksTo = nextBlock_;
  }
  ended_ = ended_ || nextBlock_ == blocks_->size();
}

void ChunkReader::inflate(TextChunk &chunk, Inflating &scratch) const {
  if (chunk.blocksTo == chunk.blocksFrom)
    return;
  if (!scratch.inflater)
    scratch.inflater = data::makeGzipInflater(Inflation::fastest);
  std::string why;
  chunk.bytes.clear();
  const bool inflated =
      blocks_->inflate(chunk.blocksFrom, chunk.blocksTo, *scratch.inflater,
                       scratch.compressed, chunk.bytes, why);
  // The line the text starts inside belongs to the chunk before, which
  // cannot tell where it ends; the chunk's own lines are those starting
  // after its first line end, up to and with one starting where its blocks
  // end. Without a line end it has none.
  const std::size_t first = chunk.bytes.view().find('\n');
  const std::size_t from =
      first == std::string_view::npos ? chunk.bytes.size() : first + 1;
  if (!inflated ||
      (first != std::string_view::npos &&
       !completeLastLine(chunk.blocksTo, chunk.bytes, scratch, why)))
    chunk.bytes.shrink(std::max(from, wholeLines(chunk.bytes.view())));
  if (!why.empty())
    chunk.damage = why;
  chunk.text = chunk.bytes.view().substr(from);
}

bool ChunkReader::next(TextChunk &chunk) {
  // Emptied, not replaced: a chunk used again keeps its memory.
  chunk.bytes.clear();
  chunk.text = {};
  chunk.header.clear();
  chunk.linesBefore = 0;
  chunk.fault.reset();
  chunk.blocksFrom = chunk.blocksTo = 0;
  chunk.damage.clear();
  if (ended_)
    return false;
  try {
    if (!opened_) {
      opened_ = true;
      mapped_ = MappedFile::ofPlainFile(path_, false);
      if (!mapped_ && path_ != "-")
        blocks_ = BgzfBlocks::of(path_);
      if (!mapped_ && !blocks_) {
        lines_ = std::make_unique<data::LineReader>(path_);
        name_ = lines_->path();
      }
    }
    if (mapped_)
      nextMapped(chunk);
    else if (blocks_)
      nextBlocks(chunk);
    else
      nextRead(chunk);
  } catch (const DataError &error) {
    // The text read before the fault is handed out without its last,
    // partial line, as the line reader hands out lines.
    chunk.bytes.shrink(wholeLines(chunk.bytes.view()));
    chunk.text = chunk.bytes.view();
    atEnd_ = true;
    if (!headTaken_ && lines_)
      takeHead(chunk);
    chunk.fault = error;
    readFault_ = error;
    ended_ = true;
  }
  return !chunk.text.empty() || !chunk.header.empty() || chunk.fault ||
         chunk.blocksTo > chunk.blocksFrom || !chunk.damage.empty();
}

void ChunkReader::release(const TextChunk &chunk) const {
  if (mapped_ && !chunk.text.empty()) {
    const auto from =
        static_cast<std::size_t>(chunk.text.data() - mapped_->text().data());
    mapped_->release(from, from + chunk.text.size());
  }
}

std::optional<DataError> ChunkReader::damage() {
  if (!readFault_ && lines_) {
    try {
      lines_->checkIntact();
    } catch (const DataError &error) {
      readFault_ = error;
    }
  }
  ended_ = true;
  return readFault_;
}

std::size_t chunkBytesFor(const std::string &aPath, std::size_t blockRecords,
                          unsigned threads) {
  constexpr std::size_t most = std::size_t{1} << 20;
  std::size_t bytes = most / 4;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(aPath, error);
  if (threads > 1)
    bytes = error ? most
                  : static_cast<std::size_t>(std::clamp<std::uintmax_t>(
                        size / (std::uintmax_t{8} * threads),
                        std::uintmax_t{1} << 16, most));
  const std::size_t byBlocks =
      blockRecords > most / 256 ? most : blockRecords * 256;
  return std::min(bytes, std::max<std::size_t>(std::size_t{1} << 12, byBlocks));
}

} // namespace stabbing::intersect
