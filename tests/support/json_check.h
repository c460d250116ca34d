// Test helper: a strict JSON reader (RFC 8259) for checking the provenance
// sidecar: any text that is not exactly one well-formed JSON value is
// refused, so a missing escape or a stray comma fails the test.
#ifndef STABBING_TESTS_SUPPORT_JSON_CHECK_H
#define STABBING_TESTS_SUPPORT_JSON_CHECK_H

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stabbing::testing {

// Parses a JSON text by recursive descent into a tree of JsonValue nodes that tests can search.
// JsonReader::read is the way in: it builds a reader over the text, parses one value and accepts
// it only if nothing but white space is left. The parsing methods share one cursor, at, and each
// moves it past what it accepts. A false from any of them travels straight up to read, which then
// returns nullopt, so a half-filled tree never reaches the caller. In a node, kind tells which of
// the other fields holds the value.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text; // a string's value, UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members; // in text order

  /// The member named key, or nullptr.
  const JsonValue *find(const std::string &key) const {
    // The linear search is unambiguous for parsed objects, since JsonReader refuses a repeated
    // key.
    for (const auto &member : members)
      if (member.first == key)
        return &member.second;
    return nullptr;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> names;
    for (const auto &member : members)
      names.push_back(member.first);
    return names;
  }
};

class JsonReader {
public:
  /// The value text holds, surrounded by nothing but white space; nullopt
  /// when it is not well-formed JSON.
  static std::optional<JsonValue> read(const std::string &text) {
    JsonReader reader(text);
    JsonValue value;
    reader.space();
    if (!reader.value(value, 0))
      return std::nullopt;
    // Parsing stops after the first complete value, so this check is what refuses trailing text:
    // "01" stops after the 0 and "nullx" after null, both short of the end.
    reader.space();
    if (reader.at != text.size())
      return std::nullopt;
    return value;
  }

private:
  explicit JsonReader(const std::string &source) : text(source) {}

  bool more() const { return at < text.size(); }
  // The '\0' at the end matches no token, so callers can peek without a bounds check and a text
  // cut short fails as a wrong character would.
  char peek() const { return more() ? text[at] : '\0'; }
  void space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' ||
                      peek() == '\r'))
      ++at;
  }
  bool literal(const char *word) {
    const std::string w = word;
    if (text.compare(at, w.size(), w) != 0)
      return false;
    at += w.size();
    return true;
  }

  bool value(JsonValue &v, int depth) {
    // Bounds the recursion, so deeply nested input is refused instead of exhausting the stack. The
    // outermost value has depth 0, so 65 nested arrays pass and a 66th fails.
    if (depth > 64)
      return false;
    switch (peek()) {
    case 'n':
      v.kind = JsonValue::Kind::null;
      return literal("null");
    case 't':
      v.kind = JsonValue::Kind::boolean;
      v.boolean = true;
      return literal("true");
    case 'f':
      v.kind = JsonValue::Kind::boolean;
      return literal("false");
    case '"':
      v.kind = JsonValue::Kind::string;
      return string(v.text);
    case '[':
      v.kind = JsonValue::Kind::array;
      return array(v, depth);
    case '{':
      v.kind = JsonValue::Kind::object;
      return object(v, depth);
    // Anything else must be a number. An empty text, a stray character or the ']' after a trailing
    // comma ends here too, and number refuses it for want of a digit.
    default:
      v.kind = JsonValue::Kind::number;
      return number(v.number);
    }
  }

  bool digits() {
    const std::size_t start = at;
    while (more() && peek() >= '0' && peek() <= '9')
      ++at;
    return at > start;
  }

  bool number(double &target) {
    const std::size_t start = at;
    if (peek() == '-')
      ++at;
    // A leading zero stands alone: in "[01]" the number ends after 0, and array then finds 1 where
    // it needs a comma or bracket.
    if (peek() == '0')
      ++at;
    else if (!digits())
      return false;
    if (peek() == '.') {
      ++at;
      if (!digits())
        return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at;
      if (peek() == '+' || peek() == '-')
        ++at;
      if (!digits())
        return false;
    }
    // The grammar is checked by hand first because strtod alone also takes forms JSON forbids,
    // such as hexadecimal, "inf" or a leading '+'.
    target = std::strtod(text.substr(start, at - start).c_str(), nullptr);
    return true;
  }

  bool hex4(std::uint32_t &unit) {
    unit = 0;
    for (int k = 0; k < 4; ++k, ++at) {
      const char c = peek();
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // Encodes one code point in one to four bytes, six bits in each continuation byte: 0x20AC gives
  // E2 82 AC. No surrogate arrives here, since string joins pairs and refuses lone halves.
  static void appendUtf8(std::string &out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Bytes of 0x80 and above are taken as they are; the sidecar's writer
  // validates its UTF-8, which its own tests check.
  bool string(std::string &out) {
    ++at; // the opening quote
    while (more()) {
      // Without the unsigned type, bytes from 0x80 up would be negative where char is signed and
      // fail the control character test below.
      const auto c = static_cast<unsigned char>(text[at++]);
      if (c == '"')
        return true;
      if (c < 0x20)
        return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char escape = peek();
      ++at;
      switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!hex4(unit))
          return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low = 0;
          if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
            return false;
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          return false;
        }
        appendUtf8(out, unit);
        break;
      }
      default:
        return false;
      }
    }
    return false;
  }

  bool array(JsonValue &v, int depth) {
    ++at;
    space();
    if (peek() == ']') {
      ++at;
      return true;
    }
    while (true) {
      // The item is parsed in place. The reference stays valid because the nested call adds only
      // to that item's own vectors, not to this one.
      v.items.emplace_back();
      space();
      if (!value(v.items.back(), depth + 1))
        return false;
      space();
      if (peek() == ']') {
        ++at;
        return true;
      }
      if (peek() != ',')
        return false;
      ++at;
    }
  }

  bool object(JsonValue &v, int depth) {
    ++at;
    space();
    if (peek() == '}') {
      ++at;
      return true;
    }
    while (true) {
      space();
      std::string key;
      // After a comma this also refuses a closing brace, so {"a":1,} fails.
      if (peek() != '"' || !string(key))
        return false;
      space();
      if (peek() != ':')
        return false;
      ++at;
      space();
      JsonValue member;
      if (!value(member, depth + 1))
        return false;
      if (v.find(key) != nullptr)
        return false; // duplicate keys make the reader's choice matter
      v.members.emplace_back(std::move(key), std::move(member));
      space();
      if (peek() == '}') {
        ++at;
        return true;
      }
      if (peek() != ',')
        return false;
      ++at;
    }
  }

  // Only a reference is kept, so the source must outlive the reader; read meets this by using the
  // reader within its own call.
  const std::string &text;
  std::size_t at = 0;
};

} // namespace stabbing::testing

#endif
