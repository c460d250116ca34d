// The message of a DataError.
#include "data/data_error.h"

namespace tamo::data {

namespace {
std::string message(const std::string &file, std::int64_t line,
                    const std::string &reason) {
  if (line <= 0)
    return file + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}
} // namespace

DataError::DataError(std::string file, std::int64_t line, std::string reason)
    : std::runtime_error(message(file, line, reason)), file_(std::move(file)),
      line_(line), reason_(std::move(reason)) {}

} // namespace tamo::data
