// The comparison's inputs: the interval file and the query points, read or
// drawn, or the query intervals, with what the loads counted.
#ifndef TAMO_COMPARE_COMPARE_INPUTS_H
#define TAMO_COMPARE_COMPARE_INPUTS_H

#include "compare/compare_options.h"
#include "compare/dataset.h"
#include "compare/point_set.h"
#include "compare/progress.h"
#include "data/interval_file.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tamo::compare {

/// What was read: the sequences, the intervals grouped by them, the points
/// or the query intervals (--overlaps; then points is empty) and what the
/// loads counted.
struct Inputs {
  stabbing::data::SequenceDictionary dictionary;
  Dataset dataset;
  std::vector<compare::QueryPoint> points;
  std::vector<stabbing::data::SequenceInterval> queries;
  stabbing::data::LoadCounts intervalCounts;
  stabbing::data::LoadCounts
      pointCounts; // of the points' file or of the queries'
  double readSeconds = 0;
};

/// The formats of the two files, from the options or the names; throws
/// std::invalid_argument when a name does not tell.
struct Formats {
  stabbing::data::FileFormat intervals;
  stabbing::data::FileFormat points;
};

Formats formatsOf(const CompareOptions &options);

/// Rejects (std::invalid_argument) a --random-points count this machine
/// cannot hold.
void checkPointCount(const CompareOptions &options);

/// Reads the intervals and the points (or draws them) or the query
/// intervals; throws DataError.
Inputs readInputs(const CompareOptions &options, const Formats &formats,
                  const Progress &progress);

/// The "dataset NAME: N intervals on M sequences ..." line.
void printInputSummary(const std::string &datasetName, const Inputs &inputs,
                       const CompareOptions &options);

/// Says so on standard error when there is nothing to compare: the table of
/// such a run is empty or all zeros, which looks like a result.
void warnIfEmpty(const Inputs &inputs, const CompareOptions &options,
                 std::size_t chosen);

} // namespace tamo::compare

#endif
