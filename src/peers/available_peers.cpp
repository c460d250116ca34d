// The registry of the interval libraries this build found.
#include "peers/stabbing_peer.h"

namespace tamo::peers {

const std::vector<PeerKind> &availablePeers() {
  static const std::vector<PeerKind> kinds;
  return kinds;
}

} // namespace tamo::peers
