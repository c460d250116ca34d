// The structures of this build as --list prints them, plain or as JSON for
// the Python tools.
#ifndef TAMO_COMPARE_STRUCTURE_LIST_H
#define TAMO_COMPARE_STRUCTURE_LIST_H

#include "compare/built_structure.h"

#include <string>
#include <vector>

namespace tamo::compare {

/// One name per line.
std::string structureNames(const std::vector<StructureEntry> &entries);

/// A JSON list with one object per structure and peer: "name", "peer" (true
/// for an interval library from outside the project), "baseline", "order"
/// ("longest-first", "shortest-first" or "any"), "writes_records",
/// "concurrent_queries", "counts_inspections", "scans_everything"; for a
/// structure of the catalog its "title" and "serial_because" (why threads
/// may not share it, empty when they may); for a peer its Debian "package"
/// and "licence". One object per line.
std::string structureListJson(const std::vector<StructureEntry> &entries);

} // namespace tamo::compare

#endif
