// The registry of the interval libraries this build found, and the interval
// query of a library that has none. CMake defines
// STABBING_PEER_<LIBRARY> for each library it found and compiles only those
// adapters.
#include "peers/peer_kinds.h"

#include <stdexcept>

namespace tamo::peers {

void StabbingPeer::overlap(std::int32_t, std::int32_t,
                           std::vector<std::uint32_t> &) {
  throw std::logic_error("this library answers points only");
}

std::int64_t StabbingPeer::count(std::int32_t q) {
  std::vector<std::uint32_t> ids;
  query(q, ids);
  return static_cast<std::int64_t>(ids.size());
}

const std::vector<PeerKind> &availablePeers() {
  static const std::vector<PeerKind> kinds = [] {
    std::vector<PeerKind> found;
#ifdef STABBING_PEER_IITII
    found.push_back(iitPeerKind());
    found.push_back(iitiiPeerKind());
#endif
#ifdef STABBING_PEER_VCFLIB
    found.push_back(vcflibPeerKind());
#endif
#ifdef STABBING_PEER_CGAL
    found.push_back(cgalPeerKind());
#endif
#ifdef STABBING_PEER_BOOST_ICL
    found.push_back(boostIclPeerKind());
#endif
#ifdef STABBING_PEER_HTSLIB
    found.push_back(htslibPeerKind());
#endif
#ifdef STABBING_PEER_SEQAN
    found.push_back(seqanPeerKind());
#endif
#ifdef STABBING_PEER_SUPERINTERVALS
    found.push_back(superintervalsPeerKind());
    found.push_back(superintervalsCountPeerKind());
#endif
#ifdef STABBING_PEER_CGRANGES
    found.push_back(cgrangesPeerKind());
#endif
    return found;
  }();
  return kinds;
}

} // namespace tamo::peers
