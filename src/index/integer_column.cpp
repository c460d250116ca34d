// The one check an IntegerColumn makes when it is made: its width.
#include <stabbing/integer_column.h>

#include <stdexcept>
#include <string>

namespace stabbing {

IntegerColumn::IntegerColumn(const void *data, std::size_t size,
                             std::ptrdiff_t strideBytes, unsigned width,
                             bool isSigned)
    : data_(static_cast<const unsigned char *>(data)), size_(size),
      stride_(strideBytes), width_(width), signed_(isSigned) {
  if (width != 1 && width != 2 && width != 4 && width != 8)
    throw std::invalid_argument("an integer column's values must be 1, 2, 4 "
                                "or 8 bytes wide, not " +
                                std::to_string(width));
}

} // namespace stabbing
