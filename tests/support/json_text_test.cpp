// Tests of the JSON literals of the provenance sidecar.
#include "support/json_text.h"

#include "support/json_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tamo {
namespace {

using namespace stabbing::testing;

TEST(JsonTextTest, EscapesAndReplaces) {
  struct Case {
    std::string text, literal;
  };
  const Case table[] = {
      {"", "\"\""},
      {"plain /path", "\"plain /path\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\t\r\x01\x1f\x7f", "\"\\n\\t\\r\\u0001\\u001f\x7f\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", // é € U+1F600, kept
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\xff", "\"\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                       // cut short at the end
      {"\xc3(", "\"\\ufffd(\""},                     // continuation missing
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},            // overlong '/'
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""}, // overlong, 3 bytes
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // > U+10FFFF
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},             // U+10FFFF
  };
  for (const Case &c : table)
    EXPECT_EQ(stabbing::support::jsonString(c.text), c.literal) << c.literal;
}

// Random bytes always give a literal a strict reader accepts, and one that
// gives back every byte of well-formed text.
TEST(JsonTextTest, RandomBytesGiveWellFormedLiterals) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 12, '\0');
    for (char &c : text)
      c = static_cast<char>(random() % 4 == 0 ? random() % 0x20
                                              : 0x70 + random() % 0x90);
    const auto value = JsonReader::read(stabbing::support::jsonString(text));
    ASSERT_TRUE(value.has_value()) << stabbing::support::jsonString(text);
    ASSERT_EQ(value->kind, JsonValue::Kind::string);
    std::size_t replaced = 0;
    for (auto at = value->text.find("\xef\xbf\xbd"); at != std::string::npos;
         at = value->text.find("\xef\xbf\xbd", at + 1))
      ++replaced;
    if (replaced == 0) {
      ASSERT_EQ(value->text, text);
    }
  }
}

TEST(JsonTextTest, NumbersReadBackExactly) {
  for (double value : {0.0, 2.0, 0.00001, 0.0000099, -3.25, 1e300, 0.1}) {
    const std::string literal = stabbing::support::jsonNumber(value);
    const auto read = JsonReader::read(literal);
    ASSERT_TRUE(read.has_value()) << literal;
    EXPECT_EQ(read->number, value) << literal;
  }
  EXPECT_EQ(stabbing::support::jsonNumber(2.0), "2");
}

} // namespace
} // namespace tamo
