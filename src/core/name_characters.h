// Counting and cutting file names by characters. A name that is valid UTF-8
// is cut between code points, so a shortened name stays valid; any other
// name (a legacy code page, stray bytes) is cut by bytes as it always was.
#pragma once

#include <cstddef>
#include <string_view>

namespace vormel::core {

enum class NameUnit { Byte, CodePoint };

// Strict: overlong forms, surrogates and code points past U+10FFFF are not
// valid, so such a name is handled as bytes rather than cut by a guessed length.
bool isValidUtf8(std::string_view text);

// CodePoint when the whole name is valid UTF-8. Decided once per name, so the
// parts of one name are cut alike.
NameUnit nameUnit(std::string_view name);

// With CodePoint, text must be valid UTF-8 (a part of a name nameUnit chose it for).

std::size_t characterCount(std::string_view text, NameUnit unit);
// Bytes taken by the first count characters (all of text when it has fewer).
std::size_t leadingCharactersSize(std::string_view text, std::size_t count, NameUnit unit);
// Bytes of text before its last count characters (0 when it has fewer).
std::size_t sizeWithoutLastCharacters(std::string_view text, std::size_t count, NameUnit unit);
// Bytes of the longest leading part of text that takes at most maxBytes and
// ends between characters (all of text when it fits).
std::size_t leadingSizeWithin(std::string_view text, std::size_t maxBytes, NameUnit unit);

}  // namespace vormel::core
