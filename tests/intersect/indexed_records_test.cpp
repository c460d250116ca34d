// IndexedRecords against a scan of its file: large sequences in one run or
// spread over several, small ones sharing an index, coordinates past 32
// bits, on one thread and several, all answer every query alike; and the
// table of sequence names under many names.
#include "intersect/indexed_records.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace stabbing::intersect {
namespace {

using namespace stabbing::testing;

struct Written {
  std::string sequence;
  std::int64_t begin, end;
  RecordId id; // where its line starts
};

/// A BED file of: "big" (ownIndexFrom + 500 records in one run), "split"
/// (as many, in runs between those of 300 small sequences), and "far", a
/// small sequence past 4 Gb.
std::string makeFile(std::uint64_t seed, std::vector<Written> &records) {
  std::mt19937_64 random(seed);
  std::string text;
  const auto add = [&](const std::string &sequence, std::int64_t base) {
    const std::int64_t begin =
        base + static_cast<std::int64_t>(random() % 100000);
    const std::int64_t end = begin + static_cast<std::int64_t>(random() % 700);
    records.push_back(
        {sequence, begin, end, static_cast<RecordId>(text.size())});
    text += sequence + "\t" + std::to_string(begin) + "\t" +
            std::to_string(end) + "\n";
  };
  const std::size_t large = ownIndexFrom + 500;
  for (std::size_t k = 0; k < large; ++k)
    add("big", 0);
  for (std::size_t k = 0; k < large; ++k) {
    add("split", 0);
    if (k % 20 == 0)
      add("small" + std::to_string(random() % 300), 0);
  }
  for (int k = 0; k < 50; ++k)
    add("far", std::int64_t{5} << 30);
  return text;
}

TEST(IndexedRecordsAgainstScan, EverySequenceAnswersAsItsRecords) {
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE(threads);
    ScratchFolder folder;
    std::vector<Written> written;
    const std::string path = folder.write("b.bed", makeFile(threads, written));
    const IndexedRecords records({{path, FileFormat::bed}}, false, threads);
    ASSERT_EQ(records.size(), written.size());
    EXPECT_FALSE(records.holderOf(records.codeOf("big")).shared);
    EXPECT_FALSE(records.holderOf(records.codeOf("split")).shared);
    EXPECT_TRUE(records.holderOf(records.codeOf("far")).shared);
    EXPECT_EQ(records.holderOf(records.codeOf("absent")).index, nullptr);
    std::mt19937_64 random(threads);
    std::vector<RecordId> got;
    for (int query = 0; query < 2000; ++query) {
      const Written &near = written[random() % written.size()];
      const std::int64_t begin =
          near.begin + static_cast<std::int64_t>(random() % 600) - 300;
      const std::int64_t end =
          begin + 1 + static_cast<std::int64_t>(random() % 900);
      std::vector<RecordId> want;
      for (const Written &record : written)
        // Zero-length records, read as they are, overlap nothing.
        if (record.sequence == near.sequence && record.begin < end &&
            begin < record.end && record.begin < record.end)
          want.push_back(record.id);
      const std::int64_t code = records.codeOf(near.sequence);
      records.sequence(code).overlap(begin, end, got);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << near.sequence << " " << begin << " " << end;
      // A batch asks the holder as block answers do: with the code where
      // the index is shared.
      const IndexedRecords::Holder holder = records.holderOf(code);
      const std::vector<std::int64_t> begins{begin}, ends{end}, codes{code};
      std::int64_t count = -1;
      holder.index->countOverlapBatch(
          begins, ends, holder.shared ? IntegerColumn(codes) : IntegerColumn(),
          std::span(&count, 1));
      ASSERT_EQ(count, static_cast<std::int64_t>(want.size()));
      for (const RecordId id : want) {
        const auto [from, to] = records.span(id);
        const auto line = records.line(id);
        ASSERT_TRUE(line.starts_with(near.sequence + "\t" +
                                     std::to_string(from) + "\t" +
                                     std::to_string(to)))
            << line;
      }
    }
  }
}

/// prefix followed by k, built by appending (GCC 12 warns, wrongly, of
/// overlapping copies in "s" + std::to_string(k)).
std::string named(const char *prefix, std::size_t k) {
  std::string name = prefix;
  name += std::to_string(k);
  return name;
}

// The table grows many times over and probes past taken slots: every name
// keeps its code, and names never added have none.
TEST(SequenceCodes, ManyNamesKeepTheirCodes) {
  SequenceCodes codes;
  const std::size_t n = 100000;
  for (std::size_t k = 0; k < n; ++k)
    ASSERT_EQ(codes.add(named("s", k)), static_cast<std::int64_t>(k));
  // Again, in another order, and with the empty name.
  for (std::size_t k = n; k-- > 0;)
    ASSERT_EQ(codes.add(named("s", k)), static_cast<std::int64_t>(k));
  EXPECT_EQ(codes.add(""), static_cast<std::int64_t>(n));
  EXPECT_EQ(codes.size(), n + 1);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string name = named("s", k);
    ASSERT_EQ(codes.find(name), static_cast<std::int64_t>(k));
    ASSERT_EQ(codes.name(static_cast<std::int64_t>(k)), name);
    ASSERT_EQ(codes.find(named("t", k)), -1);
    ASSERT_EQ(codes.find(name + "x"), -1);
  }
  EXPECT_EQ(codes.find(""), static_cast<std::int64_t>(n));
  EXPECT_EQ(SequenceCodes().find("s0"), -1);
}

} // namespace
} // namespace stabbing::intersect
