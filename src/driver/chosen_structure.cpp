// The structure the settings select.
#include "driver/chosen_structure.h"

namespace tamo {

CatalogEntry chosenStructure(const RunSettings &settings) {
  if (usesStabbingForest(settings))
    return *findStructure(settings.compactForest ? "compact-forest" : "forest");
  CatalogEntry windows = *findStructure("window-2");
  // This is a copy of the catalog's entry, so giving it the settings' density factor leaves the
  // catalog itself unchanged.
  windows.densityFactor = settings.chazelleDelta;
  return windows;
}

} // namespace tamo
