// The exit statuses every tool of the project shares.
#ifndef STABBING_SUPPORT_EXIT_STATUS_H
#define STABBING_SUPPORT_EXIT_STATUS_H

namespace stabbing::support {

enum ExitStatus : int {
  exitDone = 0,       ///< finished, also when there was nothing to do
  exitFailure = 1,    ///< an input or output failed, or an answer was wrong
  exitBadUsage = 2,   ///< a rejected command line or setting
  exitOutOfMemory = 3 ///< memory ran out
};

} // namespace stabbing::support

#endif
