// The worked example of the stabbing forest: seven intervals over 1..14 and
// the answer of every query point, shared by the tests of both forests.
#ifndef TAMO_TESTS_STABBING_WORKED_EXAMPLE_H
#define TAMO_TESTS_STABBING_WORKED_EXAMPLE_H

#include "interval_fixture.h"

namespace tamo {

//  [1,12] ------------------------------------
//  [2,10]    ----------------------------
//  [2,4]     ----------
//  [3,7]        ---------------
//  [4,6]           ---------
//  [5,9]              ----------------
//  [11,11]                                 -
inline const Spans workedExample{{1, 12}, {2, 10}, {2, 4},  {3, 7},
                                 {4, 6},  {5, 9},  {11, 11}};

inline constexpr std::int32_t workedExampleRange = 14;

/// One query point, the intervals reported in order and the inspections it
/// adds (without onlySearch).
struct WorkedQuery {
  std::int32_t q;
  Spans results;
  std::int64_t inspections;
};

inline const WorkedQuery workedExampleQueries[] = {
    {0, {}, 0},
    {1, {{1, 12}}, 0},
    {2, {{2, 10}, {2, 4}, {1, 12}}, 1},
    {3, {{3, 7}, {2, 10}, {2, 4}, {1, 12}}, 1},
    {4, {{4, 6}, {3, 7}, {2, 10}, {2, 4}, {1, 12}}, 1},
    {5, {{5, 9}, {4, 6}, {3, 7}, {2, 10}, {1, 12}}, 3},
    {6, {{5, 9}, {4, 6}, {3, 7}, {2, 10}, {1, 12}}, 3},
    {7, {{5, 9}, {3, 7}, {2, 10}, {1, 12}}, 3},
    {8, {{5, 9}, {2, 10}, {1, 12}}, 2},
    {9, {{5, 9}, {2, 10}, {1, 12}}, 2},
    {10, {{2, 10}, {1, 12}}, 1},
    {11, {{11, 11}, {1, 12}}, 1},
    {12, {{1, 12}}, 0},
    {13, {}, 0},
    {14, {}, 0},
};

} // namespace tamo

#endif
