// Unicode text operations on UTF-8 strings, done by ICU.
#include "common/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <functional>
#include <memory>

namespace qorl::unicode {
namespace {

bool isAscii(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized = normalizer->normalize(fromUtf8(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(normalized);
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string toLower(std::string_view text) {
    if (isAscii(text)) return asciiLowered(text);
    return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot()));
}

std::string toUpper(std::string_view text) {
    return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot()));
}

std::string foldCase(std::string_view text) {
    if (isAscii(text) || !isValidUtf8(text)) return asciiLowered(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return toUtf8(fromUtf8(text).foldCase());
    // Decomposed, marks in canonical order, before folding, as canonical caseless matching asks: the iota
    // subscript folds to a letter iota, which would otherwise take the marks written after it.
    icu::UnicodeString folded = nfd->normalize(fromUtf8(text), status);
    folded.foldCase();
    folded = nfc->normalize(folded, status);
    if (U_FAILURE(status)) return toUtf8(fromUtf8(text).foldCase());
    return toUtf8(folded);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    if (!isValidUtf8(a) || !isValidUtf8(b)) return false;
    return nfc(a) == nfc(b);
}

std::string toNfc(std::string_view text) {
    if (isAscii(text) || !isValidUtf8(text)) return std::string(text);
    return nfc(text);
}

std::size_t canonicalHash(std::string_view text) {
    if (isAscii(text) || !isValidUtf8(text)) return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    const icu::UnicodeString unicodeText = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return static_cast<std::size_t>(unicodeText.countChar32());
    breaks->setText(unicodeText);
    std::size_t count = 0;
    for (int32_t p = breaks->next(); p != icu::BreakIterator::DONE; p = breaks->next()) ++count;
    return count;
}

bool isSingleGrapheme(std::string_view text) {
    if (text.empty()) return false;
    // In ASCII only CR LF joins two characters into one.
    if (isAscii(text)) return text.size() == 1 || text == "\r\n";
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;

    // One code point is always one character; most non-ASCII keys end here, without a break iterator.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t first = 0;
    UChar32 c;
    U8_NEXT(bytes, first, length, c);
    if (first == length) return true;

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), length, &status);
    if (U_FAILURE(status)) return false;
    std::unique_ptr<UText, decltype(&utext_close)> closer(utext, &utext_close);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    breaks->setText(utext, status);
    if (U_FAILURE(status)) return false;
    return breaks->following(0) == length;
}

}  // namespace qorl::unicode
