// Listing the structures.
#include "compare/structure_list.h"

#include "support/json_text.h"

namespace tamo::compare {

namespace {

const char *boolean(bool value) { return value ? "true" : "false"; }

std::string orderName(const StructureEntry &entry) {
  if (entry.catalog == nullptr)
    return "any"; // the index and the peers take records in any order
  return entry.catalog->order == RecordOrder::longestFirst ? "longest-first"
                                                           : "shortest-first";
}

std::string objectOf(const StructureEntry &entry) {
  const CatalogEntry *c = entry.catalog;
  // The index and the peers neither write into records nor count
  // inspections; the index may be asked from threads at once, an adapter of
  // a peer keeps its scratch and may not.
  const bool concurrent = c != nullptr ? c->concurrentQueries() : !entry.peer;
  std::string text =
      "{\"name\": " + stabbing::support::jsonString(entry.name) +
      ", \"peer\": " + boolean(entry.peer != nullptr) +
      ", \"baseline\": " + boolean(c != nullptr && c->baseline) +
      ", \"order\": " + stabbing::support::jsonString(orderName(entry)) +
      ", \"writes_records\": " + boolean(c != nullptr && c->writesRecords) +
      ", \"concurrent_queries\": " + boolean(concurrent) +
      ", \"counts_inspections\": " +
      boolean(c != nullptr && c->countsInspections) +
      ", \"scans_everything\": " + boolean(entry.scansEverything);
  if (c != nullptr)
    text += ", \"title\": " + stabbing::support::jsonString(c->title) +
            ", \"serial_because\": " +
            stabbing::support::jsonString(c->serialBecause);
  if (entry.peer != nullptr)
    text +=
        ", \"package\": " + stabbing::support::jsonString(entry.peer->package) +
        ", \"licence\": " + stabbing::support::jsonString(entry.peer->licence);
  return text + "}";
}

} // namespace

std::string structureNames(const std::vector<StructureEntry> &entries) {
  std::string text;
  for (const StructureEntry &entry : entries)
    text += entry.name + "\n";
  return text;
}

std::string structureListJson(const std::vector<StructureEntry> &entries) {
  std::string text = "[\n";
  for (std::size_t k = 0; k < entries.size(); ++k)
    text +=
        "  " + objectOf(entries[k]) + (k + 1 < entries.size() ? ",\n" : "\n");
  return text + "]\n";
}

} // namespace tamo::compare
