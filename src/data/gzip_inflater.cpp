// The two inflaters: zlib's inflate and, where the build found it, ISA-L's.
#include "data/gzip_inflater.h"

#include <zlib.h>

#if STABBING_WITH_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <new>
#include <stdexcept>

namespace stabbing::data {

namespace {

// Puts zlib and, where built in, ISA-L behind one stepwise interface for gzip members. Each
// inflate() call points the library's state at the caller's buffers, runs it once and turns what
// is left into a Step; the state carries over to the next call. After memberEnded the caller must
// call nextMember() before feeding the following member.
class ZlibInflater final : public GzipInflater {
public:
  ZlibInflater() {
    // 15 + 16: the largest window, the gzip wrapper only.
    const int status = inflateInit2(&stream_, 15 + 16);
    if (status == Z_MEM_ERROR)
      throw std::bad_alloc();
    if (status != Z_OK)
      throw std::runtime_error("zlib cannot start decompressing");
  }
  ~ZlibInflater() override { inflateEnd(&stream_); }
  // A copy would share zlib's internal state, and both destructors would then free it.
  ZlibInflater(const ZlibInflater &) = delete;
  ZlibInflater &operator=(const ZlibInflater &) = delete;

  Step inflate(const unsigned char *in, std::size_t inSize, char *out,
               std::size_t outSize) override {
    // zlib counts in 32 bits; the callers' chunks are far smaller.
    stream_.next_in = const_cast<Bytef *>(in);
    stream_.avail_in = static_cast<uInt>(inSize);
    stream_.next_out = reinterpret_cast<Bytef *>(out);
    stream_.avail_out = static_cast<uInt>(outSize);
    const int status = ::inflate(&stream_, Z_NO_FLUSH);
    Step step;
    // zlib lowers the avail counters as it works: 100 bytes given with 40 left means 60 consumed.
    step.consumed = inSize - stream_.avail_in;
    step.produced = outSize - stream_.avail_out;
    // Z_BUF_ERROR only says that no progress was possible, so it yields a Step without corrupt set
    // and the caller can supply more input or room.
    if (status == Z_STREAM_END)
      step.memberEnded = true;
    else if (status == Z_MEM_ERROR)
      throw std::bad_alloc();
    else if (status != Z_OK && status != Z_BUF_ERROR)
      step.corrupt = stream_.msg != nullptr ? stream_.msg : "inflate failed";
    return step;
  }

  // Keeps zlib's allocated memory and window settings, so a file of many members does not pay for
  // a new start each time.
  void nextMember() override { inflateReset(&stream_); }

private:
  // The zeroed fields matter: inflateInit2 reads the allocator pointers, and null selects zlib's
  // default ones.
  z_stream stream_{};
};

#if STABBING_WITH_ISAL
class IsalInflater final : public GzipInflater {
public:
  IsalInflater() { nextMember(); }

  Step inflate(const unsigned char *in, std::size_t inSize, char *out,
               std::size_t outSize) override {
    // ISA-L counts in 32 bits too.
    state_.next_in = const_cast<std::uint8_t *>(in);
    state_.avail_in = static_cast<std::uint32_t>(inSize);
    state_.next_out = reinterpret_cast<std::uint8_t *>(out);
    state_.avail_out = static_cast<std::uint32_t>(outSize);
    const int status = isal_inflate(&state_);
    Step step;
    step.consumed = inSize - state_.avail_in;
    step.produced = outSize - state_.avail_out;
    if (status != ISAL_DECOMP_OK)
      step.corrupt = reasonOf(status);
    else if (state_.block_state == ISAL_BLOCK_FINISH)
      step.memberEnded = true;
    return step;
  }

  // The flag must be set after isal_inflate_init(), which resets it.
  void nextMember() override {
    isal_inflate_init(&state_);
    // The gzip header parsed, the trailer's check verified.
    state_.crc_flag = ISAL_GZIP;
  }

private:
  // Turns ISA-L's status codes into text, with a general message for the rest, so that corrupt is
  // never empty on an error.
  static const char *reasonOf(int status) {
    switch (status) {
    case ISAL_INVALID_BLOCK:
      return "invalid block";
    case ISAL_INVALID_SYMBOL:
      return "invalid symbol";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
      return "invalid gzip header";
    case ISAL_UNSUPPORTED_METHOD:
      return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    default:
      return "inflate failed";
    }
  }

  inflate_state state_{};
};
#endif

} // namespace

// Without ISA-L in the build, a request for fastest gets zlib as well.
std::unique_ptr<GzipInflater> makeGzipInflater(Inflation inflation) {
#if STABBING_WITH_ISAL
  if (inflation == Inflation::fastest)
    return std::make_unique<IsalInflater>();
#else
  (void)inflation;
#endif
  return std::make_unique<ZlibInflater>();
}

} // namespace stabbing::data
