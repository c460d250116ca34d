// Adapters for the implicit interval trees of libiitii-dev: iit (a sorted
// array read as a balanced tree, as in cgranges) and iitii (the same with an
// interpolation index that predicts where a query starts).
#include "peers/heap_meter.h"
#include "peers/peer_kinds.h"

#include <iitii.h>
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>
#include <vector>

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
template <class Node>
using TreeBase = iitii::iit_base<std::uint32_t, Item, Node>;

// A tree keeps its nodes in a vector mapped from the file its builder wrote,
// and the library's mapping pool holds that file open for as long as the tree
// lives: one descriptor and one temporary file per sequence, which a file of
// tens of thousands of sequences runs out of. The library offers no way to
// move the nodes, so the adapter reaches the two protected members of the
// tree's base through explicit instantiations, where access is not checked:
// each defines the friend function that hands out one member pointer.
struct PlainNodesTag {
  friend auto memberOf(PlainNodesTag);
};
struct PlainFileTag {
  friend auto memberOf(PlainFileTag);
};
struct InterpolatedNodesTag {
  friend auto memberOf(InterpolatedNodesTag);
};
struct InterpolatedFileTag {
  friend auto memberOf(InterpolatedFileTag);
};

template <class Tag, auto Member> struct MemberAccess {
  friend auto memberOf(Tag) { return Member; }
};

template struct MemberAccess<PlainNodesTag, &TreeBase<PlainNode>::nodes>;
template struct MemberAccess<PlainFileTag,
                             &TreeBase<PlainNode>::backing_filename>;
template struct MemberAccess<InterpolatedNodesTag,
                             &TreeBase<InterpolatedNode>::nodes>;
template struct MemberAccess<InterpolatedFileTag,
                             &TreeBase<InterpolatedNode>::backing_filename>;

/// The library's OpenMP pool (its builder's writers and ips4o's sort) limited
/// to the calling thread while the object lives, as every structure of the
/// comparison is built.
class OneThread {
public:
  OneThread() : saved_(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~OneThread() { omp_set_num_threads(saved_); }
  OneThread(const OneThread &) = delete;
  OneThread &operator=(const OneThread &) = delete;

private:
  int saved_;
};

/// A fresh file under the temporary directory for the builder to write its
/// nodes to; removed, with the builder's own staging file beside it, when
/// the object goes.
class BackingFile {
public:
  BackingFile()
      : path_((std::filesystem::temp_directory_path() / "stabbing-iitii-XXXXXX")
                  .string()) {
    const int fd = mkstemp(path_.data());
    if (fd < 0) {
      throw std::runtime_error(
          "iitii: cannot create a file in " +
          std::filesystem::path(path_).parent_path().string() + ": " +
          std::strerror(errno));
    }
    close(fd);
  }
  ~BackingFile() {
    std::remove(path_.c_str());
    // What a builder that failed before its build() leaves behind.
    std::remove((path_ + ".tmp_write.0").c_str());
  }
  BackingFile(const BackingFile &) = delete;
  BackingFile &operator=(const BackingFile &) = delete;

  const std::string &path() const { return path_; }

private:
  std::string path_;
};

/// Puts the nodes of a built tree on the heap, which unmaps the backing file
/// and lets the library's pool close it, and clears the tree's record of the
/// file (which the caller removes). The nodes are copied out first, then the
/// mapped vector is destroyed and a heap vector of exactly their number
/// built in its place, as the tree's destructor frees size() elements.
template <class Node, class NodesTag, class FileTag, class Tree>
void moveNodesOntoHeap(Tree &tree) {
  auto &nodes = tree.*memberOf(NodesTag{});
  using Vector = std::remove_reference_t<decltype(nodes)>;
  {
    const std::vector<Node> copy(nodes.begin(), nodes.end());
    std::destroy_at(&nodes);
    ::new (static_cast<void *>(&nodes)) Vector(copy.begin(), copy.end());
  }
  (tree.*memberOf(FileTag{})).clear();
}

/// One iit or iitii tree. Both take half-open intervals [begin, end) and
/// answer overlap queries [qbeg, qend) (begin < qend and qbeg < end); a
/// closed interval [left, right] is stored as [left, right + 1), a point q
/// asked as [q, q + 1) and a closed query [left, right] as [left, right + 1)
/// (its left raised to 1 first: no interval starts before 1). Positions
/// are unsigned 32-bit: right + 1 <= 2^31 fits, and the library's reserved
/// value 2^32 - 1 is never used. The library's own builder writes the nodes
/// to a file under the temporary directory and the tree maps it; the adapter
/// then moves the nodes onto the heap and removes the file, so a tree holds
/// no descriptor and leaves nothing behind (the file's cost stays in the
/// build time: it is the library's). Built with OpenMP limited to one
/// thread. What the tree holds is measured on the heap, or counted from its
/// nodes where the heap cannot be read. Queries use the library's overlap()
/// into a result vector the adapter keeps, then copy out the ids.
template <class Tree, class Node, class NodesTag, class FileTag>
class IitiiPeer final : public StabbingPeer {
public:
  explicit IitiiPeer(const std::vector<ClosedInterval> &intervals) {
    if (intervals.empty()) {
      return; // the library cannot map an empty file
    }
    const OneThread oneThread;
    HeapMeter meter;
    {
      const BackingFile file;
      {
        typename Tree::builder builder(file.path());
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
      moveNodesOntoHeap<Node, NodesTag, FileTag>(*tree_);
    }
    const auto nodeBytes =
        static_cast<std::int64_t>(intervals.size() * sizeof(Node));
    heldBytes_ = measuredOr(meter.grown(), nodeBytes);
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

  void overlap(std::int32_t left, std::int32_t right,
               std::vector<std::uint32_t> &ids) override {
    ids.clear();
    if (!tree_ || right < 1) {
      return; // no interval starts before 1
    }
    tree_->overlap(static_cast<std::uint32_t>(std::max(left, 1)),
                   static_cast<std::uint32_t>(right) + 1, found_);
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
  return peerKind<IitiiPeer<PlainTree, PlainNode, PlainNodesTag, PlainFileTag>>(
      "iit", "libiitii-dev", "Apache-2.0");
}

PeerKind iitiiPeerKind() {
  return peerKind<IitiiPeer<InterpolatedTree, InterpolatedNode,
                            InterpolatedNodesTag, InterpolatedFileTag>>(
      "iitii", "libiitii-dev", "Apache-2.0");
}

} // namespace tamo::peers
