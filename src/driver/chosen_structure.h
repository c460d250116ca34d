// chosenStructure: the catalog entry of the structure a benchmark run builds.
#ifndef TAMO_DRIVER_CHOSEN_STRUCTURE_H
#define TAMO_DRIVER_CHOSEN_STRUCTURE_H

#include "catalog/structure_catalog.h"
#include "driver/run_settings.h"

namespace tamo {

/// The stabbing forest below the density threshold (the compact forest with
/// "-compactForest"), otherwise the window list with the settings' density
/// factor, which replaces the catalog entry's own.
CatalogEntry chosenStructure(const RunSettings &settings);

} // namespace tamo

#endif
