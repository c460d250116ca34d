// A saved index: its arrays written out as sections of one file, and read
// back in place from a mapping or a buffer, checked first.
#include <stabbing/interval_index.h>

#include "index/index_data.h"
#include "index/saved_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stabbing::index_internal {

/// Every array of an index under its section name, in the file's order; the
/// names come first, since they lie in the header block.
struct SavedLayout {
  // Data is const when saving and mutable when reading, so both directions walk the same list.
  // indexIn matches sections by position as well as by name, so reordering, adding or renaming an
  // entry here makes earlier files unreadable.
  template <class Data, class Visit>
  static void forEachArray(Data &data, Visit visit) {
    auto &sequences = data.sequences;
    visit("names", sequences.names_);
    visit("name ends", sequences.nameEnds_);
    visit("codes", sequences.codes_);
    visit("name slots", sequences.byName_.entries());
    visit("code slots", sequences.byCode_.entries());
    visit("places", data.places);
    visit("nodes 32", data.arrays.narrow.nodes);
    visit("segments 32", data.arrays.narrow.segments);
    visit("by end 32", data.arrays.narrow.byEnd);
    visit("nodes 64", data.arrays.wide.nodes);
    visit("segments 64", data.arrays.wide.segments);
    visit("by end 64", data.arrays.wide.byEnd);
    visit("buckets", data.arrays.buckets);
    visit("counts", data.arrays.counts);
    visit("wide ids", data.arrays.wideIds);
  }

  static bool codesAreSlots(const SequenceTable &table) {
    return table.codesAreSlots_;
  }
  static void setCodesAreSlots(SequenceTable &table, bool value) {
    table.codesAreSlots_ = value;
  }
};

namespace {

template <class T>
std::span<const std::byte> bytesOf(const StoredArray<T> &array) {
  return std::as_bytes(array.span());
}

// Lists the index's own arrays first and the caller's sections after them, the order indexIn
// counts on when it takes whatever follows its arrays as extras.
std::vector<SectionToSave>
sectionsOf(const IndexData &data,
           std::span<const IntervalIndex::SavedSection> extra) {
  std::vector<SectionToSave> sections;
  SavedLayout::forEachArray(
      data, [&](std::string_view name, const auto &array) {
        using T = std::remove_cvref_t<decltype(array[0])>;
        sections.push_back({name, sizeof(T), bytesOf(array)});
      });
  for (const IntervalIndex::SavedSection &section : extra) {
    if (section.name.empty() || section.name.size() > 15)
      throw std::invalid_argument("a saved section's name is 1 to 15 bytes, "
                                  "not \"" +
                                  section.name + "\"");
    // The list already holds the index's arrays and the extras added so far, so this refuses a
    // clash with either. savedSection returns the first match, so a second section of the same
    // name could never be found.
    for (const SectionToSave &taken : sections)
      if (taken.name == section.name)
        throw std::invalid_argument("the saved section name \"" + section.name +
                                    "\" is taken");
    // An element size of 1 lets the caller's section have any length.
    sections.push_back({section.name, 1, section.bytes});
  }
  return sections;
}

SavedImage imageOf(const IndexData &data,
                   std::span<const IntervalIndex::SavedSection> extra) {
  // Closed is written as 0 and half-open as 1; indexIn decodes the same numbers.
  return layOut(data.convention == Convention::closed ? 0 : 1, data.recordCount,
                SavedLayout::codesAreSlots(data.sequences) ? codesAreSlotsFlag
                                                           : 0,
                sectionsOf(data, extra));
}

[[noreturn]] void damaged(const std::string &what, const std::string &why) {
  throw std::runtime_error(what + ": damaged: " + why);
}

/// Checks what the checksums cannot: that the arrays agree with each other
/// where the queries rely on it, so that a file whose sums match but whose
/// writer erred is refused rather than read out of bounds.
void checkAgreement(const IndexData &data, const std::string &what) {
  const SequenceTable &sequences = data.sequences;
  const std::size_t count = sequences.size();
  if (data.places.size() != count)
    damaged(what, "its sequences and places differ in number");
  for (std::size_t slot = 0; slot < count; ++slot) {
    const ForestPlace &place = data.places[slot];
    // placeOf gives null for a slot without segments, so the other fields of its place are not
    // looked at.
    if (place.segmentCount == 0)
      continue;
    const bool wide = place.wideKeys != 0;
    const std::size_t nodes =
        wide ? data.arrays.wide.nodes.size() : data.arrays.narrow.nodes.size();
    const std::size_t segments = wide ? data.arrays.wide.segments.size()
                                      : data.arrays.narrow.segments.size();
    const std::uint64_t m = place.segmentCount;
    const auto within = [](std::uint64_t first, std::uint64_t n,
                           std::size_t size) {
      // Subtracting instead of adding keeps the test from wrapping: with first = 2^64 - 1, n = 2
      // and size = 10, first + n would be 1 and seem to fit, while first <= size already fails.
      return first <= size && n <= size - first;
    };
    // Words of counts: two bases per 32 segments, then 2 differences per
    // segment of countWidth bytes.
    const std::uint64_t countWords =
        2 * ((m + 31) / 32) + (2 * m * place.countWidth + 3) / 4;
    // Only the start of the nodes can be tested here; their number comes from the counts, which
    // must first be known to lie inside their array. For m = 5 and countWidth = 1, countWords is 2
    // * 1 + (10 + 3) / 4 = 5, the 10 bytes of differences rounded up to 3 words.
    bool fits = within(place.segments, m, segments) && place.nodes <= nodes &&
                within(place.counts, countWords, data.arrays.counts.size()) &&
                (place.countWidth == 1 || place.countWidth == 2 ||
                 place.countWidth == 4);
    if (fits && place.stabShift != ForestPlace::noTables) {
      const unsigned width = wide ? 64 : 32;
      // The shifts are tested before they are used, as shifting by the full width or more is
      // undefined. The two tables lie one after the other: last = 1000 with shifts 4 and 6 needs
      // 62 + 1 and 15 + 1 entries, 79 in all.
      fits = place.stabShift < width && place.countShift < width &&
             within(place.buckets,
                    (place.last >> place.stabShift) + 1 +
                        (place.last >> place.countShift) + 1,
                    data.arrays.buckets.size());
    }
    if (fits) {
      // Reads the counts themselves, so it may run only once the tests above have passed. The
      // records started up to the last segment give the number of nodes and, where the place has
      // them, of wide ids.
      const CumulativeCounts counts(data.arrays.counts.data() + place.counts, m,
                                    place.countWidth);
      const std::uint64_t records = counts.started(m - 1);
      fits = within(place.nodes, records, nodes) &&
             (place.wideIds == ForestPlace::noWideIds ||
              within(place.wideIds, records, data.arrays.wideIds.size()));
    }
    if (!fits)
      damaged(what, "sequence " + std::string(sequences.name(slot)) +
                        " lies outside the arrays");
  }
}

/// The index read in place from the bytes of a file, kept alive by storage.
std::unique_ptr<IndexData> indexIn(std::span<const std::byte> file,
                                   const std::string &what,
                                   std::shared_ptr<const void> storage) {
  // What follows keeps pointing into file, so storage must own those bytes, or own what does.
  const SavedContents contents = readImage(file, what);
  auto data = std::make_unique<IndexData>();
  if (contents.convention > 1)
    damaged(what, "its convention is neither closed nor half-open");
  data->convention =
      contents.convention == 0 ? Convention::closed : Convention::halfOpen;
  data->recordCount = static_cast<std::size_t>(contents.recordCount);
  // Counts the sections consumed: the arrays take theirs from the front in layout order, and the
  // loop after them takes the rest.
  std::size_t next = 0;
  SavedLayout::forEachArray(*data, [&](std::string_view name, auto &array) {
    using T = std::remove_cvref_t<decltype(array[0])>;
    if (next >= contents.sections.size() ||
        contents.sections[next].name != name)
      damaged(what, "section '" + std::string(name) + "' is missing");
    const SavedContents::Section &section = contents.sections[next++];
    // All three must hold before the bytes are viewed as an array of T: the writer's element size,
    // a whole number of elements and the alignment of T. With 4-byte elements, a section of 10
    // bytes is refused.
    if (section.elementBytes != sizeof(T) ||
        section.bytes.size() % sizeof(T) != 0 ||
        reinterpret_cast<std::uintptr_t>(section.bytes.data()) % alignof(T) !=
            0)
      damaged(what, "section '" + std::string(name) +
                        "' is not an array of its elements");
    // The array views the file's bytes where they lie; nothing is copied.
    array.map({reinterpret_cast<const T *>(section.bytes.data()),
               section.bytes.size() / sizeof(T)});
  });
  for (; next < contents.sections.size(); ++next)
    data->savedSections.emplace_back(contents.sections[next].name,
                                     contents.sections[next].bytes);
  SavedLayout::setCodesAreSlots(data->sequences,
                                (contents.flags & codesAreSlotsFlag) != 0);
  // The table is checked before the places, because the second check counts the sequences and
  // names a faulty one through it.
  data->sequences.checkAgreement(what);
  checkAgreement(*data, what);
  // Until here the parameter keeps the bytes alive; if a check throws, the index and this share of
  // the storage are both let go.
  data->storage = std::move(storage);
  return data;
}

/// A file mapped read-only, unmapped with its last owner.
struct Mapping {
  // MAP_FAILED marks that nothing is mapped, as for an empty file or a failed mmap, and tells the
  // destructor to leave munmap out. Copying is deleted because two copies would unmap the same
  // range twice.
  void *at = MAP_FAILED;
  std::size_t size = 0;
  Mapping() = default;
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  ~Mapping() {
    if (at != MAP_FAILED)
      munmap(at, size);
  }
};

// Takes its reason from errno, so callers must restore the value of the failed call if they did
// anything in between.
[[noreturn]] void systemFailure(const std::string &path, const char *doing) {
  throw std::runtime_error(path + ": cannot " + doing + ": " +
                           std::strerror(errno));
}

std::shared_ptr<const Mapping> mapFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    systemFailure(path, "open it");
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    // close may overwrite errno, so the value fstat left is kept for the message.
    const int error = errno;
    ::close(fd);
    errno = error;
    systemFailure(path, "read its size");
  }
  auto mapping = std::make_shared<Mapping>();
  mapping->size = static_cast<std::size_t>(status.st_size);
  // mmap refuses a length of zero, so an empty file gives a Mapping of size 0 whose address must
  // not be used.
  if (mapping->size > 0) {
    // Populated at once: every page is read for the checksums anyway, and
    // the kernel maps them faster in one go than fault by fault.
    mapping->at = mmap(nullptr, mapping->size, PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping->at == MAP_FAILED) {
      const int error = errno;
      ::close(fd);
      errno = error;
      systemFailure(path, "map it");
    }
  }
  ::close(fd);
  // The mapping outlives the descriptor, which is why the file can be closed already.
  return mapping;
}

} // namespace

} // namespace stabbing::index_internal

namespace stabbing {

using index_internal::IndexData;
using index_internal::SavedImage;

void IntervalIndex::save(const std::string &path,
                         std::span<const SavedSection> extra) const {
  // Laid out before the file is opened, since opening truncates it: a refused section name throws
  // while an existing file is still whole.
  const SavedImage image = index_internal::imageOf(*data_, extra);
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    index_internal::systemFailure(path, "write it");
  bool written = std::fwrite(image.head.data(), 1, image.head.size(), file) ==
                 image.head.size();
  std::uint64_t at = image.head.size();
  // Fills the gaps between pieces, so no gap may be longer than sectionAlignment bytes.
  static const std::byte zeros[index_internal::sectionAlignment] = {};
  for (const SavedImage::Piece &piece : image.pieces) {
    if (!written)
      break;
    // A piece at offset 128 after one that ended at 120 gets 8 zero bytes first. Without a gap
    // fwrite is asked for 0 bytes and returns 0, which counts as written.
    written =
        std::fwrite(zeros, 1, piece.offset - at, file) == piece.offset - at &&
        std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), file) ==
            piece.bytes.size();
    at = piece.offset + piece.bytes.size();
  }
  if (written && image.size > at)
    written = std::fwrite(zeros, 1, image.size - at, file) == image.size - at;
  // Kept because fclose may change errno. fclose runs even after a failed write, so the file is
  // closed either way, and it flushes buffered bytes, so a full disk may show only there. The
  // message gives the first failure's reason.
  const int error = errno;
  if (std::fclose(file) != 0 || !written) {
    errno = written ? errno : error;
    index_internal::systemFailure(path, "write it");
  }
}

// Works out the whole layout to learn its size; saveTo accepts exactly this many bytes when given
// the same extra sections.
std::size_t
IntervalIndex::savedSize(std::span<const SavedSection> extra) const {
  return static_cast<std::size_t>(index_internal::imageOf(*data_, extra).size);
}

void IntervalIndex::saveTo(std::span<std::byte> out,
                           std::span<const SavedSection> extra) const {
  const SavedImage image = index_internal::imageOf(*data_, extra);
  if (out.size() != image.size)
    throw std::invalid_argument("saveTo needs " + std::to_string(image.size) +
                                " bytes, not " + std::to_string(out.size()));
  // Clears the gaps between pieces, which the copies below leave alone, so the buffer gets the
  // same zeros there as save writes.
  std::memset(out.data(), 0, out.size());
  std::memcpy(out.data(), image.head.data(), image.head.size());
  for (const SavedImage::Piece &piece : image.pieces)
    std::memcpy(out.data() + piece.offset, piece.bytes.data(),
                piece.bytes.size());
}

IntervalIndex IntervalIndex::open(const std::string &path) {
  const auto mapping = index_internal::mapFile(path);
  // For an empty file the address is still MAP_FAILED, so a null span is passed instead.
  const std::span<const std::byte> file(
      static_cast<const std::byte *>(mapping->size == 0 ? nullptr
                                                        : mapping->at),
      mapping->size);
  return IntervalIndex(index_internal::indexIn(file, path, mapping));
}

IntervalIndex IntervalIndex::fromBytes(std::span<const std::byte> bytes,
                                       std::shared_ptr<const void> owner) {
  static const std::string what = "the saved index given";
  // Read in place only if an owner can keep the bytes alive and they start on an 8-byte boundary,
  // as indexIn refuses sections misaligned for their elements. Otherwise the bytes are copied and
  // the caller's buffer is no longer needed.
  if (owner != nullptr &&
      reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 == 0)
    return IntervalIndex(
        index_internal::indexIn(bytes, what, std::move(owner)));
  // A copy, aligned for every array.
  auto copy =
      std::make_shared<std::vector<std::uint64_t>>((bytes.size() + 7) / 8);
  // An empty span may hold a null pointer, which memcpy does not allow even for 0 bytes.
  if (!bytes.empty())
    std::memcpy(copy->data(), bytes.data(), bytes.size());
  // The length is the one given, not the rounded one: 13 bytes take 2 words, and the 3 spare bytes
  // stay outside the span.
  const std::span<const std::byte> copied(
      reinterpret_cast<const std::byte *>(copy->data()), bytes.size());
  // Moving the pointer leaves the vector where it is, so copied still points at its words.
  return IntervalIndex(index_internal::indexIn(copied, what, std::move(copy)));
}

// An empty section gives an empty span, while a name not saved gives none. The span points into
// the storage the index holds, so it must not be used after that is released.
std::optional<std::span<const std::byte>>
IntervalIndex::savedSection(std::string_view name) const {
  for (const auto &[sectionName, bytes] : data_->savedSections)
    if (sectionName == name)
      return bytes;
  return std::nullopt;
}

} // namespace stabbing
