// stabbing-compare: every stabbing structure checked and timed on real
// interval files.
#include "basic/exception.h"
#include "compare/built_structure.h"
#include "compare/compare_options.h"
#include "compare/compare_run.h"
#include "compare/structure_list.h"
#include "support/exit_status.h"

#include <cstdio>
#include <new>
#include <stdexcept>

int main(int argc, char **argv) {
  using namespace tamo::compare;
  try {
    const CompareOptions options = parseCompareOptions(argc, argv);
    if (options.help) {
      std::fputs(compareUsage(), stdout);
      return stabbing::support::exitDone;
    }
    if (options.list) {
      const std::vector<StructureEntry> entries = structureEntries();
      std::fputs(
          (options.json ? structureListJson(entries) : structureNames(entries))
              .c_str(),
          stdout);
      return stabbing::support::exitDone;
    }
    return runCompare(options);
  } catch (const std::invalid_argument &error) {
    std::fprintf(stderr,
                 "stabbing-compare: %s\n(see stabbing-compare --help)\n",
                 error.what());
    return stabbing::support::exitBadUsage;
  } catch (const tamo::InsufficientMemoryException &) {
    std::fprintf(stderr, "stabbing-compare: out of memory\n");
    return stabbing::support::exitOutOfMemory;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "stabbing-compare: out of memory\n");
    return stabbing::support::exitOutOfMemory;
  } catch (const std::exception &error) {
    // A peer library's own failure, for instance.
    std::fprintf(stderr, "stabbing-compare: %s\n", error.what());
    return stabbing::support::exitFailure;
  }
}
