// Adapters for the implicit interval trees of libiitii-dev: iit (a sorted
// array read as a balanced tree, as in cgranges) and iitii (the same with an
// interpolation index that predicts where a query starts).
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <iitii.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>

namespace tamo::peers {
namespace {

/// What iitii stores per interval: half-open [begin, end) and our id.
struct Item {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t id;
};

std::uint32_t itemBegin(const Item &item) { return item.begin; }
std::uint32_t itemEnd(const Item &item) { return item.end; }

using PlainTree = iitii::iit<std::uint32_t, Item, itemBegin, itemEnd>;
using PlainNode = iitii::iit_node_base<std::uint32_t, Item, itemBegin, itemEnd>;
using InterpolatedTree = iitii::iitii<std::uint32_t, Item, itemBegin, itemEnd>;
using InterpolatedNode =
    iitii::iitii_node<std::uint32_t, Item, itemBegin, itemEnd>;

/// A fresh path under the temporary directory for the file the library's
/// builder writes its nodes to and later maps; the tree removes it.
std::string backingFile() {
  std::string path =
      (std::filesystem::temp_directory_path() / "stabbing-iitii-XXXXXX")
          .string();
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    throw std::runtime_error("iitii: cannot create a file in " + path);
  }
  close(fd);
  return path;
}

/// One iit or iitii tree. Both take half-open intervals [begin, end) and
/// answer overlap queries [qbeg, qend); a closed interval [left, right] is
/// stored as [left, right + 1) and a point q asked as [q, q + 1). Positions
/// are unsigned 32-bit: right + 1 <= 2^31 fits, and the library's reserved
/// value 2^32 - 1 is never used. The builder writes the nodes to a file
/// under the temporary directory and the tree maps it, so the nodes are
/// counted from their number and size; the rest (iitii's model weights) is
/// measured on the heap. Queries use the library's overlap() into a result
/// vector the adapter keeps, then copy out the ids.
template <class Tree, class Node> class IitiiPeer final : public StabbingPeer {
public:
  explicit IitiiPeer(const std::vector<ClosedInterval> &intervals) {
    if (intervals.empty()) {
      return; // the library cannot map an empty file
    }
    HeapMeter meter;
    {
      typename Tree::builder builder(backingFile());
      for (const ClosedInterval &interval : intervals) {
        builder.add(Item{static_cast<std::uint32_t>(interval.left),
                         static_cast<std::uint32_t>(interval.right) + 1,
                         interval.id});
      }
      if constexpr (std::is_same_v<Tree, InterpolatedTree>) {
        // Our choice: one model domain per 4096 intervals.
        tree_.reset(new Tree(builder.build(1 + intervals.size() / 4096)));
      } else {
        tree_.reset(new Tree(builder.build()));
      }
    } // the builder's streams are gone before the heap is read
    const auto nodeBytes =
        static_cast<std::int64_t>(intervals.size() * sizeof(Node));
    heldBytes_ = nodeBytes + std::max<std::int64_t>(meter.grown(), 0);
  }

  void query(std::int32_t q, std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (!tree_ || q < 1) {
      return; // no interval starts before 1
    }
    const auto point = static_cast<std::uint32_t>(q);
    tree_->overlap(point, point + 1, found_);
    for (const Item &item : found_) {
      ids.push_back(item.id);
    }
  }

  std::int64_t heldBytes() const override { return heldBytes_; }

private:
  std::unique_ptr<Tree> tree_;
  std::vector<Item> found_;
  std::int64_t heldBytes_ = 0;
};

} // namespace

PeerKind iitPeerKind() {
  return {"iit", "libiitii-dev", "Apache-2.0",
          [](const std::vector<ClosedInterval> &intervals)
              -> std::unique_ptr<StabbingPeer> {
            return std::make_unique<IitiiPeer<PlainTree, PlainNode>>(intervals);
          }};
}

PeerKind iitiiPeerKind() {
  return {
      "iitii", "libiitii-dev", "Apache-2.0",
      [](const std::vector<ClosedInterval> &intervals)
          -> std::unique_ptr<StabbingPeer> {
        return std::make_unique<IitiiPeer<InterpolatedTree, InterpolatedNode>>(
            intervals);
      }};
}

} // namespace tamo::peers
