// Writing and checking the saved index's file layout.
#include "index/saved_file.h"

#include "index/mixed_bits.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace stabbing::index_internal {

namespace {

// Turns a list of sections into the layout of one file, and the bytes of such a file back into
// sections. layOut copies the header, the table and the first section, the names, into one block;
// the other sections stay spans of the caller's bytes, which must outlive the image. readImage
// checks the header before it uses the sizes in it, then each section, and returns spans into the
// file it was given. Both use checksumOf and the same rounding up, where 1 becomes 64 and 64 stays
// 64, so saved files depend on both.
std::uint64_t roundedUp(std::uint64_t x) {
  return (x + sectionAlignment - 1) / sectionAlignment * sectionAlignment;
}

[[noreturn]] void fail(const std::string &what, const std::string &why) {
  throw std::runtime_error(what + ": " + why);
}

} // namespace

std::uint64_t checksumOf(std::span<const std::byte> bytes, std::size_t zeros) {
  constexpr std::size_t lanes = 4, block = lanes * 8;
  std::uint64_t first[lanes] = {}, second[lanes] = {};
  const auto add = [&](const std::byte *at) {
    for (std::size_t k = 0; k < lanes; ++k) {
      std::uint64_t word;
      std::memcpy(&word, at + 8 * k, 8);
      // With words a then b in a lane, first ends as a + b and second as 2a + b, so swapping
      // unequal words changes second. The sums wrap at 2^64.
      first[k] += word;
      second[k] += first[k];
    }
  };
  const std::size_t whole = bytes.size() / block * block;
  for (std::size_t at = 0; at < whole; at += block)
    add(bytes.data() + at);
  // The tail, then the zeros after it, block by block; the last block is
  // filled up with zeros too.
  std::byte tail[block] = {};
  std::size_t filled = bytes.size() - whole;
  if (filled > 0)
    std::memcpy(tail, bytes.data() + whole, filled);
  // Zeros top up the tail's block before whole blocks of them follow. 40 bytes and 24 zeros give
  // whole 32 and filled 8; the loop adds one block and leaves nothing over.
  for (std::size_t left = zeros; filled + left >= block;) {
    left -= block - filled;
    add(tail);
    std::memset(tail, 0, block);
    filled = 0;
  }
  // Added even when the tail is all zeros, so that 40 bytes with 24 zeros and the same 64 bytes in
  // full both add three blocks and agree; readImage relies on this.
  add(tail);
  // Zero filling hides where the bytes ended, so the total length goes into the sum.
  std::uint64_t sum = mixed(bytes.size() + zeros);
  for (std::size_t k = 0; k < lanes; ++k)
    sum = mixed(mixed(sum ^ first[k]) ^ second[k]);
  return sum;
}

SavedImage layOut(std::uint32_t convention, std::uint64_t recordCount,
                  std::uint32_t flags,
                  const std::vector<SectionToSave> &sections) {
  SavedImage image;
  const std::uint64_t tableEnd =
      sizeof(SavedHeader) + sections.size() * sizeof(SavedSectionEntry);
  // Reads sections[0], so the list must not be empty. Two sections with 10 bytes of names give
  // tableEnd 64 + 96 = 160 and headerBytes 192.
  const std::uint64_t headerBytes =
      roundedUp(tableEnd + sections[0].bytes.size());
  image.head.assign(headerBytes, std::byte{0});
  std::vector<SavedSectionEntry> table(sections.size());
  std::uint64_t at = headerBytes;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const SectionToSave &section = sections[k];
    SavedSectionEntry &entry = table[k];
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.name, section.name.data(),
                std::min<std::size_t>(section.name.size(), 15));
    entry.bytes = section.bytes.size();
    // The names' padding is the header's; any other section's checksum
    // covers the zeros up to the next section too.
    entry.checksum = checksumOf(
        section.bytes,
        k == 0 ? 0 : roundedUp(section.bytes.size()) - section.bytes.size());
    entry.elementBytes = section.elementBytes;
    if (k == 0) {
      entry.offset = tableEnd;
      if (!section.bytes.empty())
        std::memcpy(image.head.data() + tableEnd, section.bytes.data(),
                    section.bytes.size());
      continue;
    }
    entry.offset = at;
    // An empty section keeps its table entry but gets no piece, and the next section starts at the
    // same offset.
    if (!section.bytes.empty())
      image.pieces.push_back({at, section.bytes});
    at = roundedUp(at + section.bytes.size());
  }
  // Already rounded up past the last section, whose padding readImage expects in the file.
  image.size = at;
  SavedHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.magic, savedMagic, sizeof savedMagic);
  header.byteOrder = byteOrderMark;
  header.version = savedVersion;
  header.convention = convention;
  header.sectionCount = static_cast<std::uint32_t>(sections.size());
  header.recordCount = recordCount;
  header.fileBytes = image.size;
  header.headerBytes = headerBytes;
  header.flags = flags;
  std::memcpy(image.head.data(), &header, sizeof header);
  std::memcpy(image.head.data() + sizeof header, table.data(),
              table.size() * sizeof(SavedSectionEntry));
  // Taken while the head's checksum field is still 0 and after the table and names are in place;
  // the second copy then stores it.
  header.headerChecksum = checksumOf(image.head);
  std::memcpy(image.head.data(), &header, sizeof header);
  return image;
}

SavedContents readImage(std::span<const std::byte> file,
                        const std::string &what) {
  if (file.empty())
    fail(what, "the file is empty, not a saved interval index");
  SavedHeader header;
  if (file.size() < sizeof header ||
      std::memcmp(file.data(), savedMagic, sizeof savedMagic) != 0)
    fail(what, "not a saved interval index (it does not begin with the "
               "index's magic number)");
  std::memcpy(&header, file.data(), sizeof header);
  // Tested before any other number, since those would read byte-swapped.
  if (header.byteOrder != byteOrderMark)
    fail(what, "saved in the other byte order; save it again on this "
               "machine");
  if (header.version != savedVersion)
    fail(what, "saved in format version " + std::to_string(header.version) +
                   "; this library reads version " +
                   std::to_string(savedVersion) + " only");
  if (header.fileBytes != file.size())
    fail(what, "cut or extended: " + std::to_string(file.size()) +
                   " bytes where its header says " +
                   std::to_string(header.fileBytes));
  const std::uint64_t tableEnd =
      sizeof header +
      std::uint64_t{header.sectionCount} * sizeof(SavedSectionEntry);
  // Passing means headerBytes is at least 64, so the header fits in the copy made below.
  if (header.headerBytes > file.size() || tableEnd > header.headerBytes ||
      header.headerBytes % sectionAlignment != 0)
    fail(what, "damaged: its header's sizes do not fit the file");
  {
    std::vector<std::byte> head(
        file.begin(),
        file.begin() + static_cast<std::ptrdiff_t>(header.headerBytes));
    SavedHeader zeroed = header;
    zeroed.headerChecksum = 0;
    std::memcpy(head.data(), &zeroed, sizeof zeroed);
    if (checksumOf(head) != header.headerChecksum)
      fail(what, "damaged: the checksum of its header does not match");
  }
  SavedContents contents;
  contents.convention = header.convention;
  contents.recordCount = header.recordCount;
  contents.flags = header.flags;
  for (std::uint32_t k = 0; k < header.sectionCount; ++k) {
    SavedSectionEntry entry;
    std::memcpy(&entry, file.data() + sizeof header + k * sizeof entry,
                sizeof entry);
    const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
    // Rounding can wrap: bytes of 2^64 - 1 gives covered 0, which the last test below catches. The
    // offset is tested first so that the subtraction cannot go below zero.
    const std::uint64_t covered = k == 0 ? entry.bytes : roundedUp(entry.bytes);
    if (entry.offset > file.size() || covered > file.size() - entry.offset ||
        covered < entry.bytes)
      fail(what, "damaged: section '" + name + "' lies past the file's end");
    const std::span<const std::byte> bytes =
        file.subspan(static_cast<std::size_t>(entry.offset),
                     static_cast<std::size_t>(entry.bytes));
    if (checksumOf(file.subspan(static_cast<std::size_t>(entry.offset),
                                static_cast<std::size_t>(covered))) !=
        entry.checksum)
      fail(what,
           "damaged: the checksum of section '" + name + "' does not match");
    contents.sections.push_back({name, entry.elementBytes, bytes});
  }
  return contents;
}

} // namespace stabbing::index_internal
