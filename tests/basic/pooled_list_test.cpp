// Tests of PooledList, PooledSList and Window, with an invariant checker.
#include "basic/pooled_list.h"
#include "basic/pooled_slist.h"
#include "basic/window.h"
#include "model/interval.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <vector>

namespace tamo {
namespace {

using List = PooledList<int>;
using Element = List::Element;
// The size of a whole element, links included, because that is what selects the free list the
// tests look at.
constexpr std::size_t intElementSize = sizeof(Element);

/// Checks the list's links both ways and returns its values front to back.
std::vector<int> checkedValues(const List &list) {
  // The checks are non-fatal, so the values are still returned and the caller's comparison can
  // show what the list held.
  std::vector<int> forward;
  // An empty list must have both ends null; a tail left behind would be a stale pointer.
  if (list.head() == nullptr) {
    EXPECT_EQ(list.tail(), nullptr);
    EXPECT_TRUE(list.isEmpty());
    return forward;
  }
  EXPECT_EQ(list.head()->prev, nullptr);
  EXPECT_EQ(list.tail()->next, nullptr);
  // Trails e by one element, so each prev link is compared with the element actually visited
  // before it. After the walk it must be the tail.
  const Element *last = nullptr;
  for (const Element *e = list.head(); e != nullptr; e = e->next) {
    EXPECT_EQ(e->prev, last);
    forward.push_back(e->value);
    last = e;
  }
  EXPECT_EQ(last, list.tail());
  return forward;
}

TEST(PooledListTest, PushesAtBothEnds) {
  List list;
  EXPECT_TRUE(checkedValues(list).empty());
  // The sole element is head and tail at once; the later pushes must then move one end each.
  Element *x = list.pushBack(1);
  EXPECT_EQ(list.head(), x);
  EXPECT_EQ(list.tail(), x);
  list.pushBack(2);
  list.pushFront(3);
  EXPECT_EQ(checkedValues(list), (std::vector<int>{3, 1, 2}));
  // Walks the prev links from the tail, so 3, 1, 2 must read as 2, 1, 3.
  std::vector<int> backward;
  for (const Element *e = list.tail(); e != nullptr; e = e->prev)
    backward.push_back(e->value);
  EXPECT_EQ(backward, (std::vector<int>{2, 1, 3}));
}

TEST(PooledListTest, PopBackAndRemoveElementRelink) {
  List single;
  single.pushBack(9);
  EXPECT_EQ(single.popBack(), 9);
  EXPECT_TRUE(checkedValues(single).empty());

  // Remove the first, the last, a middle and the only element.
  List list;
  // The positions returned by pushBack are kept, and each must stay usable while other elements
  // are removed.
  Element *a = list.pushBack(1);
  Element *b = list.pushBack(2);
  Element *c = list.pushBack(3);
  Element *d = list.pushBack(4);
  list.removeElement(a);
  EXPECT_EQ(checkedValues(list), (std::vector<int>{2, 3, 4}));
  list.removeElement(d);
  EXPECT_EQ(checkedValues(list), (std::vector<int>{2, 3}));
  list.removeElement(b);
  EXPECT_EQ(checkedValues(list), (std::vector<int>{3}));
  list.removeElement(c);
  EXPECT_TRUE(checkedValues(list).empty());
}

TEST(PooledListTest, ClearGivesTheChainBackInListOrder) {
  List empty;
  // Clearing an empty list has no chain to give back, so the free list's head must not change.
  const void *headBefore = PoolAllocator::freeListHead(intElementSize);
  empty.clear();
  EXPECT_EQ(PoolAllocator::freeListHead(intElementSize), headBefore);

  List list;
  Element *e1 = list.pushBack(1);
  Element *e2 = list.pushBack(2);
  Element *e3 = list.pushBack(3);
  // The chain goes back as one piece, keeping its order. Freeing the elements one by one from the
  // front would make the next pushes return e3, e2, e1.
  list.clear();
  EXPECT_TRUE(checkedValues(list).empty());
  // e1 to e3 are now compared as addresses and not read through, since their elements went back to
  // the pool.
  List next;
  EXPECT_EQ(next.pushBack(7), e1);
  EXPECT_EQ(next.pushBack(8), e2);
  EXPECT_EQ(next.pushBack(9), e3);
}

TEST(PooledListTest, CopyTakesNewElements) {
  List empty;
  // An unchanged head after the copy shows that copying an empty list takes no element from the
  // pool.
  const void *headBefore = PoolAllocator::freeListHead(intElementSize);
  List emptyCopy(empty);
  EXPECT_TRUE(checkedValues(emptyCopy).empty());
  EXPECT_EQ(PoolAllocator::freeListHead(intElementSize), headBefore);

  List list;
  for (int v : {4, 5, 6})
    list.pushBack(v);
  List copy(list);
  EXPECT_EQ(checkedValues(copy), (std::vector<int>{4, 5, 6}));
  // Walks both lists in step; the value check above has established that the copy has the same
  // length. No element may be shared, or both lists would give it back.
  for (const Element *a = list.head(), *b = copy.head(); a != nullptr;
       a = a->next, b = b->next)
    EXPECT_NE(a, b);
  EXPECT_EQ(checkedValues(list), (std::vector<int>{4, 5, 6}));
}

TEST(PooledListTest, RandomOperationsMatchStdList) {
  std::mt19937 generator(7);
  List list;
  std::list<int> reference;
  // Holds the element behind each reference value at the same index, so both containers must be
  // changed in the same way at each step.
  std::vector<Element *> positions; // parallel to reference, front to back
  for (int step = 0; step < 20000; ++step) {
    // Operations 0 and 1 push, 2 and 3 remove, and 4 clears. A removal picked while the list is
    // empty does nothing.
    const unsigned op = generator() % 5;
    const int value = static_cast<int>(generator() % 1000);
    if (op == 0) {
      positions.insert(positions.begin(), list.pushFront(value));
      reference.push_front(value);
    } else if (op == 1) {
      positions.push_back(list.pushBack(value));
      reference.push_back(value);
    } else if (op == 2 && !reference.empty()) {
      ASSERT_EQ(list.popBack(), reference.back());
      reference.pop_back();
      positions.pop_back();
    } else if (op == 3 && !reference.empty()) {
      // The index picks the same place in all three containers; the element leaves the list before
      // its position is dropped.
      const std::size_t at = generator() % positions.size();
      list.removeElement(positions[at]);
      positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(at));
      reference.erase(
          std::next(reference.begin(), static_cast<std::ptrdiff_t>(at)));
    } else if (op == 4 && generator() % 50 == 0) {
      list.clear();
      reference.clear();
      positions.clear();
    }
    // Walking the whole list is costly next to one operation, so the links are checked at every
    // 97th step, starting with step 0.
    if (step % 97 == 0) {
      ASSERT_EQ(checkedValues(list),
                std::vector<int>(reference.begin(), reference.end()));
    }
  }
}

using WindowList = PooledSList<Window>;
// Windows and the references in their lists are pool elements of their own, so the tests watch a
// free list for each.
constexpr std::size_t windowElementSize = sizeof(WindowList::Element);
constexpr std::size_t referenceElementSize =
    sizeof(PooledListElement<interval *>);

// Supplies distinct addresses that outlive the lists; i must be in 0..7. The same index gives the
// same address, so pointers can be compared later.
interval *fakeInterval(int i) {
  static interval records[8];
  return &records[i];
}

TEST(PooledSListTest, PushBackCopiesTheWindowAndItsList) {
  // Filled before the free list heads are read, so that its own allocations do not shift the slots
  // expected for the copy.
  Window original(5);
  for (int i = 0; i < 3; ++i)
    original.list.pushBack(fakeInterval(i));

  WindowList windows;
  // Both heads are read before the push. A null head means that the allocation opens a new block,
  // whose address cannot be known beforehand, hence the conditions below.
  const void *nextWindowSlot = PoolAllocator::freeListHead(windowElementSize);
  const void *nextReferenceSlot =
      PoolAllocator::freeListHead(referenceElementSize);
  WindowList::Element *copy = windows.pushBack(original);
  if (nextWindowSlot != nullptr) {
    EXPECT_EQ(static_cast<const void *>(copy), nextWindowSlot);
  }
  if (nextReferenceSlot != nullptr) { // the window, then its k references
    EXPECT_EQ(static_cast<const void *>(copy->value.list.head()),
              nextReferenceSlot);
  }
  EXPECT_EQ(windows.head(), copy);
  EXPECT_EQ(windows.tail(), copy);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->value.key, 5);
  // Counts along with the walk: the values check the order, and the final 3 shows that none is
  // lost or added.
  int i = 0;
  for (auto *e = copy->value.list.head(); e != nullptr; e = e->next, ++i)
    EXPECT_EQ(e->value, fakeInterval(i));
  EXPECT_EQ(i, 3);
}

TEST(PooledSListTest, PushBackOfTheOwnTailMakesAnEqualSecondWindow) {
  WindowList windows;
  windows.pushBack(Window(2));
  windows.tail()->value.list.pushBack(fakeInterval(1));
  windows.tail()->value.list.pushBack(fakeInterval(2));
  // Saved before the push, because tail() names the new element afterwards.
  WindowList::Element *first = windows.tail();
  // The argument lives inside the list being extended, so the push must not disturb it before its
  // key and references are copied.
  WindowList::Element *second = windows.pushBack(windows.tail()->value);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->value.key, 2);
  auto *a = first->value.list.head();
  auto *b = second->value.list.head();
  // Stops when either list ends, so a difference in length is not seen here; the comparison after
  // the loop catches it, as both pointers must be null.
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    EXPECT_NE(a, b);
    EXPECT_EQ(a->value, b->value);
  }
  EXPECT_EQ(a, b); // both ended together
}

TEST(PooledSListTest, ClearGivesBackListsInWindowOrderThenTheWindows) {
  WindowList windows;
  windows.pushBack(Window(1));
  windows.tail()->value.list.pushBack(fakeInterval(0));
  windows.pushBack(Window(2));
  // The second window's list has this one element, so it must head the free list if the lists are
  // given back in window order. In reverse order the first window's reference would stand there.
  auto *lastReference = windows.tail()->value.list.pushBack(fakeInterval(3));
  // Saved before clear, as the list's head is null afterwards; it is later used as an address
  // alone.
  WindowList::Element *firstWindow = windows.head();
  windows.clear();
  EXPECT_EQ(windows.head(), nullptr);
  EXPECT_EQ(windows.tail(), nullptr);
  // The last splice of each size class stands first on its free list.
  EXPECT_EQ(PoolAllocator::freeListHead(referenceElementSize),
            static_cast<const void *>(lastReference));
  EXPECT_EQ(PoolAllocator::freeListHead(windowElementSize),
            static_cast<const void *>(firstWindow));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro.
#define TAMO_TEST_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The call stands in an inner #if because a preprocessor
// without that macro could not parse it.
#define TAMO_TEST_POISONING 1
#endif
#endif

#ifdef TAMO_TEST_POISONING
// Guards the pool's poisoning: a position kept after its element went back
// to the pool must be reported, not read as recycled memory.
TEST(PooledListDeathTest, PositionUsedAfterRemovalIsReported) {
  // The statement runs in a child process, so the fatal report ends the child and not the test
  // program. The volatile variable keeps the otherwise unused read from being optimised away.
  EXPECT_DEATH(
      {
        List list;
        Element *kept = list.pushBack(1);
        list.pushBack(2);
        list.removeElement(kept);
        volatile int value = kept->value;
        (void)value;
      },
      "use-after-poison");
  // After clear the whole chain is back in the pool, so following kept's next link is already a
  // read of a returned element.
  EXPECT_DEATH(
      {
        List list;
        Element *kept = list.pushBack(1);
        list.pushBack(2);
        list.clear();
        volatile int value = kept->next->value;
        (void)value;
      },
      "use-after-poison");
}
#endif

} // namespace
} // namespace tamo
