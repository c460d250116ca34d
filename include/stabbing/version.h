// The library's version, for code that must tell releases apart at compile
// time. The build reads the version from here.
#ifndef STABBING_VERSION_H
#define STABBING_VERSION_H

#define STABBING_VERSION_MAJOR 1
#define STABBING_VERSION_MINOR 1
#define STABBING_VERSION_PATCH 0
/// major * 10000 + minor * 100 + patch, for comparisons in #if.
#define STABBING_VERSION                                                       \
  (STABBING_VERSION_MAJOR * 10000 + STABBING_VERSION_MINOR * 100 +             \
   STABBING_VERSION_PATCH)

#endif
