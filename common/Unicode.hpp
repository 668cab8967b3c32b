// Unicode text operations on UTF-8 strings, done by ICU.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qorl::unicode {

bool isValidUtf8(std::string_view text) noexcept;

// Full Unicode case mapping, locale-independent. Invalid UTF-8 sequences become U+FFFD.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Full Unicode case folding under canonical equivalence: texts that differ only in case ("Straße",
// "STRASSE") or in how their characters are composed come back byte-equal, in composed form (NFC).
// Texts that are not valid UTF-8 have only their ASCII letters folded.
std::string foldCase(std::string_view text);

// Equality by canonical equivalence (NFC). Texts that are not valid UTF-8 compare by bytes.
bool canonicallyEqual(std::string_view a, std::string_view b);
// A hash that agrees with canonicallyEqual.
std::size_t canonicalHash(std::string_view text);
// The canonical composed form (NFC): canonically equal texts become byte-equal. Texts that are not
// valid UTF-8 come back unchanged, as canonicallyEqual compares them by bytes.
std::string toNfc(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// Whether the text is exactly one user-perceived character; cheaper than graphemeCount(text) == 1
// because it stops at the first boundary. Invalid UTF-8 sequences count as U+FFFD.
bool isSingleGrapheme(std::string_view text);

}  // namespace qorl::unicode
