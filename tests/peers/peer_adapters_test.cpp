// Every interval library this build found, against a brute-force scan, and
// the registry against the list of libraries CMake found.
#include "peers/stabbing_peer.h"

#include "support/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tamo::peers {
namespace {

using namespace stabbing::testing;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::vector<std::uint32_t> bruteForce(const std::vector<ClosedInterval> &all,
                                      std::int32_t q) {
  std::vector<std::uint32_t> ids;
  for (const ClosedInterval &interval : all) {
    if (interval.left <= q && q <= interval.right) {
      ids.push_back(interval.id);
    }
  }
  return ids;
}

/// Random intervals crowded near 1 and near 2^31 - 1 so that ends collide:
/// copies of earlier intervals, intervals nested in earlier ones, points,
/// and the whole coordinate range.
std::vector<ClosedInterval> randomIntervals(std::mt19937 &random,
                                            std::size_t n) {
  auto pick = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  std::vector<ClosedInterval> all;
  while (all.size() < n) {
    const auto id = static_cast<std::uint32_t>(all.size());
    const std::int32_t base = pick(0, 1) == 0 ? 1 : kMax - 40;
    ClosedInterval made{base + pick(0, 20), 0, id};
    switch (pick(0, 5)) {
    case 0: // a copy
      if (!all.empty()) {
        made = all[pick(0, static_cast<std::int32_t>(all.size()) - 1)];
        made.id = id;
        break;
      }
      [[fallthrough]];
    case 1: // a point
      made.right = made.left;
      break;
    case 2: // nested in an earlier one
      if (!all.empty()) {
        const ClosedInterval &outer =
            all[pick(0, static_cast<std::int32_t>(all.size()) - 1)];
        made.left = pick(outer.left, outer.right);
        made.right = pick(made.left, outer.right);
        break;
      }
      [[fallthrough]];
    case 3: // chromosome-long
      made.left = pick(1, 2);
      made.right = kMax - pick(0, 1);
      break;
    default:
      made.right = std::min<std::int64_t>(
          kMax, static_cast<std::int64_t>(made.left) + pick(0, 25));
    }
    all.push_back(made);
  }
  return all;
}

/// Points on every end, next to it on both sides, before and after all of
/// them, and the ends of the coordinate range.
std::vector<std::int32_t> queryPoints(const std::vector<ClosedInterval> &all) {
  std::set<std::int32_t> points{std::numeric_limits<std::int32_t>::min(),
                                -1,
                                0,
                                1,
                                2,
                                kMax / 2,
                                kMax - 1,
                                kMax};
  for (const ClosedInterval &interval : all) {
    for (std::int32_t end : {interval.left, interval.right}) {
      points.insert(end);
      points.insert(end - 1);
      if (end < kMax) {
        points.insert(end + 1);
      }
    }
  }
  return {points.begin(), points.end()};
}

std::string describe(const std::vector<ClosedInterval> &all) {
  std::ostringstream out;
  for (const ClosedInterval &interval : all) {
    out << interval.id << ":[" << interval.left << "," << interval.right
        << "] ";
  }
  return out.str();
}

TEST(PeerAdapters, EveryPeerMatchesTheScan) {
  std::mt19937 random(20240611);
  std::vector<std::uint32_t> ids;
  for (const PeerKind &kind : availablePeers()) {
    SCOPED_TRACE(kind.name);
    for (std::size_t n : {0, 1, 2, 3, 8, 40, 300}) {
      for (int round = 0; round < (n < 40 ? 30 : 4); ++round) {
        std::vector<ClosedInterval> all = randomIntervals(random, n);
        std::vector<ClosedInterval> handed = all;
        std::shuffle(handed.begin(), handed.end(), random);
        const std::unique_ptr<StabbingPeer> peer = kind.build(handed);
        handed.assign(1, ClosedInterval{5, 5, 999}); // the peer keeps no view
        ASSERT_NE(peer, nullptr);
        EXPECT_GE(peer->heldBytes(), n == 0 ? 0 : 1);
        ids.assign(3, 12345); // the query must empty it first
        for (std::int32_t q : queryPoints(all)) {
          peer->query(q, ids);
          std::sort(ids.begin(), ids.end());
          ASSERT_EQ(ids, bruteForce(all, q))
              << "q = " << q << " over " << describe(all);
        }
      }
    }
  }
}

std::vector<std::uint32_t>
bruteForceOverlap(const std::vector<ClosedInterval> &all, std::int32_t left,
                  std::int32_t right) {
  std::vector<std::uint32_t> ids;
  for (const ClosedInterval &interval : all) {
    if (interval.left <= right && left <= interval.right) {
      ids.push_back(interval.id);
    }
  }
  return ids;
}

struct Query {
  std::int32_t left;
  std::int32_t right;
};

/// Closed queries around every interval: equal to it, touching either end
/// from outside and from inside, ending just before or starting just after
/// it, nested in it and holding it; every query point as a one-position
/// query; queries before everything, the whole coordinate range and
/// beyond; and pairs of query points drawn at random.
std::vector<Query> queryIntervals(const std::vector<ClosedInterval> &all,
                                  std::mt19937 &random) {
  const auto clamp = [](std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, 1 - kMax, kMax));
  };
  std::vector<Query> queries{
      {std::numeric_limits<std::int32_t>::min(), 0},    {-5, 0},      {1, kMax},
      {std::numeric_limits<std::int32_t>::min(), kMax}, {kMax, kMax}, {0, 1}};
  for (const ClosedInterval &i : all) {
    const std::int64_t l = i.left, r = i.right;
    for (const auto &[a, b] : {std::pair{l, r},
                               {l - 5, l},
                               {l - 5, l - 1},
                               {r, r + 5},
                               {r + 1, r + 5},
                               {l + 1, r - 1},
                               {l - 1, r + 1},
                               {l, l},
                               {r, r}}) {
      if (a <= b) {
        queries.push_back({clamp(a), clamp(b)});
      }
    }
  }
  const std::vector<std::int32_t> points = queryPoints(all);
  for (std::int32_t q : points) {
    queries.push_back({q, q});
  }
  std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
  for (int k = 0; k < 200; ++k) {
    const std::int32_t a = points[pick(random)], b = points[pick(random)];
    queries.push_back({std::min(a, b), std::max(a, b)});
  }
  return queries;
}

TEST(PeerAdapters, EveryPeerWithAnIntervalQueryMatchesTheScan) {
  std::mt19937 random(20250117);
  std::vector<std::uint32_t> ids;
  std::size_t answering = 0;
  for (const PeerKind &kind : availablePeers()) {
    SCOPED_TRACE(kind.name);
    if (!kind.pointsOnlyBecause.empty()) {
      // Left out of interval queries, and says so if asked anyway.
      const auto peer = kind.build({{1, 5, 0}});
      EXPECT_THROW(peer->overlap(1, 5, ids), std::logic_error);
      continue;
    }
    ++answering;
    for (std::size_t n : {0, 1, 2, 3, 8, 40, 300}) {
      for (int round = 0; round < (n < 40 ? 20 : 3); ++round) {
        const std::vector<ClosedInterval> all = randomIntervals(random, n);
        std::vector<ClosedInterval> handed = all;
        std::shuffle(handed.begin(), handed.end(), random);
        const std::unique_ptr<StabbingPeer> peer = kind.build(handed);
        ids.assign(3, 12345); // the query must empty it first
        for (const Query &q : queryIntervals(all, random)) {
          peer->overlap(q.left, q.right, ids);
          std::sort(ids.begin(), ids.end());
          ASSERT_EQ(ids, bruteForceOverlap(all, q.left, q.right))
              << "[" << q.left << ", " << q.right << "] over " << describe(all);
        }
      }
    }
  }
  // Of the libraries Debian ships, only CGAL's skip list has no interval
  // query.
  for (const PeerKind &kind : availablePeers()) {
    EXPECT_EQ(kind.pointsOnlyBecause.empty(), kind.name != "cgal-skip-list")
        << kind.name;
  }
  if (answering == 0) {
    GTEST_SKIP() << "no peer with an interval query in this build";
  }
}

// A hand-made layout where each library's end conversion shows: ends that
// touch a query, a point record, nested and equal records, and one as long
// as the coordinate range.
TEST(PeerAdapters, IntervalQueriesKeepEveryEndConvention) {
  const std::vector<ClosedInterval> all{{10, 20, 0}, {20, 30, 1}, {15, 15, 2},
                                        {12, 18, 3}, {10, 20, 4}, {1, kMax, 5},
                                        {31, 31, 6}};
  const struct {
    Query query;
    std::vector<std::uint32_t> expected;
  } table[] = {
      {{20, 20}, {0, 1, 4, 5}},       // the touching ends of 0, 1 and 4
      {{21, 30}, {1, 5}},             // just after 0 and 4
      {{1, 9}, {5}},                  // ends just before 0
      {{15, 15}, {0, 2, 3, 4, 5}},    // a point on a point record
      {{13, 17}, {0, 2, 3, 4, 5}},    // inside the nested record 3
      {{10, 20}, {0, 1, 2, 3, 4, 5}}, // equal to 0 and 4
      {{31, 31}, {5, 6}},             // a point record touching 1's end
      {{32, kMax}, {5}},              // after everything but 5
      {{kMax, kMax}, {5}},            // the last position
      {{1, kMax}, {0, 1, 2, 3, 4, 5, 6}},
  };
  std::vector<std::uint32_t> ids;
  for (const PeerKind &kind : availablePeers()) {
    if (!kind.pointsOnlyBecause.empty()) {
      continue;
    }
    SCOPED_TRACE(kind.name);
    const auto peer = kind.build(all);
    for (const auto &c : table) {
      peer->overlap(c.query.left, c.query.right, ids);
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, c.expected)
          << "[" << c.query.left << ", " << c.query.right << "]";
    }
  }
}

/// The descriptors this process holds open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

std::size_t filesIn(const std::string &folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator(folder))
    ++count;
  return count;
}

/// TMPDIR pointed at a folder of its own while the object lives.
class TemporaryDirectory {
public:
  TemporaryDirectory() {
    if (const char *old = std::getenv("TMPDIR"))
      saved_ = old;
    setenv("TMPDIR", folder_.path("").c_str(), 1);
  }
  ~TemporaryDirectory() {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string path() const { return folder_.path(""); }

private:
  ScratchFolder folder_;
  std::optional<std::string> saved_;
};

// A file of many sequences asks for one structure per sequence, all alive
// at once: no peer may keep a descriptor or a temporary file for each.
TEST(PeerAdapters, ManyStructuresHoldNoDescriptorAndLeaveNoFile) {
  const TemporaryDirectory temporary;
  const std::size_t before = openDescriptors();
  std::vector<std::uint32_t> ids;
  for (const PeerKind &kind : availablePeers()) {
    SCOPED_TRACE(kind.name);
    std::vector<std::unique_ptr<StabbingPeer>> built;
    for (std::uint32_t k = 0; k < 1500; ++k)
      built.push_back(kind.build({{1, 5, 2 * k}, {3, 9, 2 * k + 1}}));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(filesIn(temporary.path()), 0u);
    built[1234]->query(4, ids);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2468, 2469}));
    built.clear();
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(filesIn(temporary.path()), 0u);
  }
}

TEST(PeerAdapters, RegistryListsWhatWasFound) {
  std::vector<std::string> expected;
  std::istringstream names(STABBING_PEER_NAMES);
  for (std::string name; std::getline(names, name, ',');) {
    expected.push_back(name);
  }
  std::vector<std::string> listed;
  for (const PeerKind &kind : availablePeers()) {
    listed.push_back(kind.name);
    EXPECT_FALSE(kind.package.empty()) << kind.name;
    EXPECT_FALSE(kind.licence.empty()) << kind.name;
    EXPECT_NE(kind.build, nullptr) << kind.name;
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(&availablePeers(), &availablePeers());
}

} // namespace
} // namespace tamo::peers
