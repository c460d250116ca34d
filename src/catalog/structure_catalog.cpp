// The catalog's table, made from structures.def.
#include "catalog/structure_catalog.h"

namespace tamo {

namespace {

// Expands structures.def into one constant CatalogEntry per structure, in that file's order; the
// macro's arguments fill the members by position, so their order must follow CatalogEntry's
// declaration, and Class is left out because only visitStructure needs it.
constexpr CatalogEntry entries[] = {
#define TAMO_STRUCTURE(id, name, Class, title, order, baseline, writesRecords, \
                       serialBecause, countsInspections, scansEverything,      \
                       densityFactor)                                          \
  {StructureId::id, name,          title,         RecordOrder::order,          \
   baseline,        writesRecords, serialBecause, countsInspections,           \
   scansEverything, densityFactor},
#include "catalog/structures.def"
};

} // namespace

std::span<const CatalogEntry> structureCatalog() { return entries; }

const CatalogEntry *findStructure(std::string_view name) {
  // The match is exact and case-sensitive; the pointer returned stays valid because entries has
  // static storage.
  for (const CatalogEntry &entry : entries)
    if (entry.name == name)
      return &entry;
  return nullptr;
}

} // namespace tamo
