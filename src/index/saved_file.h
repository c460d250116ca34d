// The saved index's file layout: the header, the table of sections, the
// checksum, and the writing and checking of a file image.
#ifndef STABBING_INDEX_SAVED_FILE_H
#define STABBING_INDEX_SAVED_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stabbing::index_internal {

/// The first bytes of every saved index. The 0x89 and the line ends catch a
/// file that went through a text-mode copy.
inline constexpr unsigned char savedMagic[8] = {0x89, 'S',  'I',  'D',
                                                'X',  '\r', '\n', 0x1A};
inline constexpr std::uint32_t savedVersion = 1;
/// Written in the writer's byte order: read back in the other one, it reads
/// 0x04030201.
inline constexpr std::uint32_t byteOrderMark = 0x01020304;
/// Every section but the names starts at a multiple of this.
inline constexpr std::uint64_t sectionAlignment = 64;

/// The first 64 bytes of a file.
struct SavedHeader {
  unsigned char magic[8];
  std::uint32_t byteOrder;
  std::uint32_t version;
  std::uint32_t convention; ///< 0 closed, 1 half-open
  std::uint32_t sectionCount;
  std::uint64_t recordCount;
  std::uint64_t fileBytes;
  /// The header, the section table and the names, padded to the alignment:
  /// what headerChecksum covers.
  std::uint64_t headerBytes;
  std::uint32_t flags;
  std::uint32_t reserved;
  std::uint64_t headerChecksum; ///< taken with this field 0
};
static_assert(sizeof(SavedHeader) == 64);

inline constexpr std::uint32_t codesAreSlotsFlag = 1;

/// One entry of the section table that follows the header.
struct SavedSectionEntry {
  char name[16]; ///< zero-padded
  std::uint64_t offset;
  std::uint64_t bytes;
  std::uint64_t checksum; ///< of the section's bytes
  std::uint32_t elementBytes;
  std::uint32_t reserved;
};
static_assert(sizeof(SavedSectionEntry) == 48);

/// A 64-bit checksum of bytes followed by `zeros` zero bytes: four lanes of
/// Fletcher's sums over 64-bit words, so that it runs at the speed memory is
/// read. Any changed byte changes a lane's first sum, words moved within a
/// lane its second.
std::uint64_t checksumOf(std::span<const std::byte> bytes,
                         std::size_t zeros = 0);

/// A section to write: its name (at most 15 bytes), the bytes of one
/// element (for the reader's checks) and its bytes.
struct SectionToSave {
  std::string_view name;
  std::uint32_t elementBytes;
  std::span<const std::byte> bytes;
};

/// A file laid out: the header block (header, table, names) and where each
/// other section goes; the gaps between are zeros.
struct SavedImage {
  std::vector<std::byte> head;
  struct Piece {
    std::uint64_t offset;
    std::span<const std::byte> bytes;
  };
  std::vector<Piece> pieces;
  std::uint64_t size = 0;
};

/// Lays out a file of the sections, the first of which is the names (kept
/// in the header block). REQUIRES: distinct names of at most 15 bytes.
SavedImage layOut(std::uint32_t convention, std::uint64_t recordCount,
                  std::uint32_t flags,
                  const std::vector<SectionToSave> &sections);

/// A file's sections as read from its bytes, checked.
struct SavedContents {
  std::uint32_t convention = 0;
  std::uint64_t recordCount = 0;
  std::uint32_t flags = 0;
  struct Section {
    std::string name;
    std::uint32_t elementBytes;
    std::span<const std::byte> bytes;
  };
  std::vector<Section> sections;
};

/// The sections of a file image, after checking its magic number, byte
/// order, version, size, checksums and table. Throws std::runtime_error
/// "what: why" for a file that is not a saved index or is damaged.
SavedContents readImage(std::span<const std::byte> file,
                        const std::string &what);

} // namespace stabbing::index_internal

#endif
