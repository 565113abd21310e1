#pragma once

// A streaming reader over JSON text with the reader's exact messages and the
// place where reading stopped. The typed registry readers are built from its
// primitives, so a fault is reported where the reader was when it saw it:
// syntax faults at once, and record-level faults (missing, duplicate, wrong
// length) once the enclosing object or array has been closed.
//
// Every operation returns false after a fault; the first fault is kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace varneo::json {

inline constexpr std::string_view kEofWhileParsingList = "EOF while parsing a list";
inline constexpr std::string_view kEofWhileParsingObject = "EOF while parsing an object";
inline constexpr std::string_view kEofWhileParsingString = "EOF while parsing a string";
inline constexpr std::string_view kEofWhileParsingValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidUnicodeCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeAString = "key must be a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";

class Reader {
 public:
  static constexpr int kEnd = -1;

  explicit Reader(std::string_view text) : text_(text) {}

  // --- bytes
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : kEnd; }
  void eat() { ++index_; }
  // Skips blanks, tabs, line feeds and carriage returns; gives the next byte.
  int skip_whitespace() {
    while (index_ < text_.size()) {
      const char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++index_;
    }
    return kEnd;
  }

  // --- faults
  bool failed() const { return fault_.has_value(); }
  // At the last byte read.
  bool error(std::string_view message);
  // At the byte looked at but not read.
  bool peek_error(std::string_view message);
  // A record-level fault whose place is fixed later by fix_position().
  bool custom(std::string message);
  // Places a custom fault where the reader now stands.
  void fix_position();
  // "<message> at line L column C".
  std::string message() const;

  // --- tokens (each after its first byte was peeked)
  // After the opening quote was eaten: the decoded text, UTF-8 checked.
  bool parse_string(std::string& out);
  // After the opening quote was eaten: skips the text (escapes checked only).
  bool ignore_string();
  // After the first letter was eaten: the rest of null/true/false.
  bool parse_ident(std::string_view rest);
  // A number whose '-' (when negative) was eaten.
  bool parse_number(bool positive, Value& out);
  // Skips any well-formed value, nested to any depth, without recursion.
  bool ignore_value();

  // --- structure
  bool parse_object_colon();
  // After an array's elements: its closing bracket (or why there is none).
  bool end_seq();
  bool end_map();
  // Only white space may follow the value.
  bool end();

  struct SeqAccess {
    bool first = true;
  };
  // Whether another element follows; fails on a fault.
  bool has_next_element(SeqAccess& seq, bool& has);
  struct MapAccess {
    bool first = true;
  };
  // Whether another key follows (its quote not yet eaten); fails on a fault.
  bool has_next_key(MapAccess& map, bool& has);

  // --- typed values
  // Describes the value about to be read as "invalid type: …, expected …"
  // (reading it to do so) and fails.
  bool invalid_type_here(std::string_view expected);
  bool read_string(std::string& out);
  bool read_optional_string(std::optional<std::string>& out);

  std::size_t index() const { return index_; }

 private:
  bool parse_hex4(unsigned& out);
  bool parse_escape(std::string& out);
  bool ignore_escape();
  bool ignore_number();

  struct Fault {
    std::string message;
    bool placed = false;
    std::size_t at = 0;
  };

  std::string_view text_;
  std::size_t index_ = 0;
  std::optional<Fault> fault_;
};

}  // namespace varneo::json
