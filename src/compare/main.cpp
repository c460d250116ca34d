// stabbing-compare: every stabbing structure checked and timed on real
// interval files.
#include "basic/exception.h"
#include "compare/built_structure.h"
#include "compare/compare_options.h"
#include "compare/compare_run.h"
#include "compare/structure_list.h"
#include "support/tool_main.h"

#include <new>

namespace {

constexpr const char *program = "stabbing-compare";

int compareMain(int argc, char **argv) {
  using namespace tamo::compare;
  const CompareOptions options = parseCompareOptions(argc, argv);
  if (options.help)
    return stabbing::support::printAndFinish(program, compareUsage());
  if (options.list) {
    const std::vector<StructureEntry> entries = structureEntries();
    return stabbing::support::printAndFinish(
        program,
        options.json ? structureListJson(entries) : structureNames(entries));
  }
  const int status = runCompare(options);
  // The table is the run's result: one that did not reach its reader fails
  // the run, whatever else went well.
  const int printed = stabbing::support::finishStandardOutput(program);
  return status != stabbing::support::exitDone ? status : printed;
}

} // namespace

int main(int argc, char **argv) {
  return stabbing::support::runTool(program, [&]() -> int {
    try {
      return compareMain(argc, argv);
    } catch (const tamo::InsufficientMemoryException &) {
      // The structures' own way of saying it: out of memory like any other.
      throw std::bad_alloc();
    }
  });
}
