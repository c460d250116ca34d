// A saved index against building it: ten million records read from a BED
// file's text and indexed, and the same index opened from its saved file
// and asked one query.
#include "index_builds.h"

#include <stabbing/interval_index.h>
#include <stabbing/interval_reader.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tamo::bench {
namespace {

constexpr std::size_t records = 10000000;

/// The BED file and its saved index, written once into a scratch folder that
/// is removed at exit.
struct SavedFiles {
  std::filesystem::path folder, text, saved;

  SavedFiles() {
    folder = std::filesystem::temp_directory_path() /
             ("stabbing-saving-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    text = folder / "records.bed";
    saved = folder / "records.sidx";
    std::mt19937_64 random(11);
    std::FILE *out = std::fopen(text.c_str(), "w");
    std::int64_t begin = 0;
    for (std::size_t k = 0; k < records; ++k) {
      // 24 sequences in runs, sorted by begin, as files come.
      if (k % (records / 24) == 0)
        begin = 0;
      begin += static_cast<std::int64_t>(random() % 300);
      std::fprintf(out, "chr%zu\t%lld\t%lld\n", 1 + k / (records / 24 + 1),
                   static_cast<long long>(begin),
                   static_cast<long long>(
                       begin + 1 + static_cast<std::int64_t>(random() % 5000)));
    }
    std::fclose(out);
    buildFromText().save(saved.string());
  }
  ~SavedFiles() { std::filesystem::remove_all(folder); }

  stabbing::IntervalIndex buildFromText() const {
    stabbing::IntervalReader reader(text.string(), stabbing::FileFormat::bed);
    stabbing::IntervalIndex::Builder builder(stabbing::Convention::halfOpen);
    stabbing::IntervalRecord record;
    while (reader.next(record))
      builder.add(record.sequence, record.begin, record.end);
    return builder.build();
  }
};

const SavedFiles &files() {
  static const SavedFiles made;
  return made;
}

void buildFromText(benchmark::State &state) {
  const SavedFiles &f = files();
  const std::int64_t bytes =
      timeIndexBuilds(state, [&f] { return f.buildFromText(); });
  state.counters["bytes_per_record"] =
      static_cast<double>(bytes) / static_cast<double>(records);
}

void openAndStab(benchmark::State &state) {
  const SavedFiles &f = files();
  std::vector<stabbing::RecordId> ids;
  for (auto _ : state) {
    const stabbing::IntervalIndex index =
        stabbing::IntervalIndex::open(f.saved.string());
    index.stab("chr1", 100000, ids);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["file_bytes_per_record"] =
      static_cast<double>(std::filesystem::file_size(f.saved)) /
      static_cast<double>(records);
}

BENCHMARK(buildFromText)
    ->Name("saved/build-from-text")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(openAndStab)
    ->Name("saved/open-and-stab")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
} // namespace tamo::bench
