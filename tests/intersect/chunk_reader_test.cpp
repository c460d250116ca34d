// ChunkReader: however A is stored (a mapped plain file, gzip read as a
// stream, BGZF blocks inflated where answered), its chunks hold every line
// from the first record on exactly once, in order, from line starts.
#include "intersect/chunk_reader.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

namespace stabbing::intersect {
namespace {

using namespace stabbing::testing;

/// The chunks' texts one after another, and how many needed inflating.
struct ReadBack {
  std::string text, header;
  std::int64_t linesBefore = 0;
  int inflated = 0, chunks = 0;
};

ReadBack readBack(const std::string &path, std::size_t chunkBytes) {
  ChunkReader reader(path, FileFormat::bed, true, chunkBytes);
  ReadBack back;
  TextChunk chunk;
  Inflating inflating;
  while (reader.next(chunk)) {
    EXPECT_FALSE(chunk.fault) << chunk.fault->what();
    back.inflated += chunk.blocksTo > chunk.blocksFrom;
    reader.inflate(chunk, inflating);
    EXPECT_EQ(chunk.damage, "");
    ++back.chunks;
    back.header += chunk.header;
    back.linesBefore += chunk.linesBefore;
    back.text += chunk.text;
    reader.release(chunk);
  }
  return back;
}

TEST(ChunkReader, EveryFormHandsOutEachLineOnceFromTheFirstRecord) {
  ScratchFolder folder;
  // Lines of every length, one longer than many chunks and blocks, the
  // last without its end.
  std::string records;
  for (int k = 0; k < 3000; ++k)
    records += "chr1\t" + std::to_string(k) + "\t" + std::to_string(k + 1) +
               "\t" + std::string(static_cast<std::size_t>(k % 97), 'x') + "\n";
  records += "chr2\t1\t2\t" + std::string(20000, 'y') + "\nchr2\t5\t6";
  const std::string head =
      "\xEF\xBB\xBF# a comment\ntrack t\nchrom\tstart\tend\n";
  const std::string text = head + records;
  const std::string paths[] = {
      folder.write("a.bed", text), folder.write("a.bed.gz", text),
      folder.writeBytes("small.bed.gz", bgzf(text, 100)),
      folder.writeBytes("large.bed.gz", bgzf(text, 65280))};
  // Chunks of one small block each: a chunk whose one line end was its
  // last byte handed out no lines, and lost the line starting where its
  // block ended.
  for (const std::string &path : paths)
    for (const std::size_t chunkBytes : {1, 1000, 1 << 20}) {
      SCOPED_TRACE(path + ", chunks of " + std::to_string(chunkBytes));
      const ReadBack back = readBack(path, chunkBytes);
      EXPECT_TRUE(back.text == records);
      // -header writes the column header too, as bedtools does.
      EXPECT_EQ(back.header, "# a comment\ntrack t\nchrom\tstart\tend\n");
      EXPECT_EQ(back.linesBefore, 3);
      // BGZF blocks after the first chunk are inflated by whoever answers.
      if (path.find("small") != std::string::npos && chunkBytes < (1 << 20)) {
        EXPECT_EQ(back.inflated, back.chunks - 1);
        EXPECT_GT(back.chunks, 10);
      }
    }
}

} // namespace
} // namespace stabbing::intersect
