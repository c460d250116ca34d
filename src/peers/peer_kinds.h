// The kinds each adapter source defines; available_peers.cpp lists those
// whose library this build found.
#ifndef TAMO_PEERS_PEER_KINDS_H
#define TAMO_PEERS_PEER_KINDS_H

#include "peers/stabbing_peer.h"

namespace tamo::peers {

PeerKind iitPeerKind();
PeerKind iitiiPeerKind();
PeerKind vcflibPeerKind();
PeerKind cgalPeerKind();
PeerKind boostIclPeerKind();
PeerKind htslibPeerKind();
PeerKind seqanPeerKind();
PeerKind superintervalsPeerKind();
PeerKind superintervalsCountPeerKind();
PeerKind cgrangesPeerKind();

} // namespace tamo::peers

#endif
