// Shortening text by whole grapheme clusters with ICU, reading only as far into the text as needed.
#include "common/TextElision.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace qorl::unicode {
namespace {

constexpr std::size_t kLogQuoteCharacters = 80;

// Character boundaries of UTF-8 text, as byte offsets; the text is not copied, and invalid bytes
// count as U+FFFD. Without ICU's break rules (only an install without its data lacks them), code
// points stand in for characters.
class CharacterBreaks {
public:
    explicit CharacterBreaks(std::string_view text) : text_(text) {
        UErrorCode status = U_ZERO_ERROR;
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) return;
        std::unique_ptr<icu::BreakIterator> breaks(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return;
        breaks->setText(utext_, status);
        if (U_SUCCESS(status)) breaks_ = std::move(breaks);
    }
    ~CharacterBreaks() {
        breaks_.reset();
        if (utext_) utext_close(utext_);
    }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    // The offset after the first `count` characters, or nothing when the text has no more than those.
    std::optional<std::size_t> afterFirst(std::size_t count) {
        std::size_t at = 0;
        if (breaks_) {
            breaks_->first();
            for (std::size_t i = 0; i < count; ++i) {
                if (breaks_->next() == icu::BreakIterator::DONE) return std::nullopt;
            }
            at = static_cast<std::size_t>(breaks_->current());
        } else {
            for (std::size_t i = 0; i < count && at < text_.size(); ++i) U8_FWD_1(bytes(), at, text_.size());
        }
        if (at >= text_.size()) return std::nullopt;
        return at;
    }

    // The offset before the last `count` characters, for a text known to have more than `count`.
    std::size_t beforeLast(std::size_t count) {
        std::size_t at = text_.size();
        if (breaks_) {
            breaks_->last();
            for (std::size_t i = 0; i < count; ++i) at = static_cast<std::size_t>(breaks_->previous());
        } else {
            for (std::size_t i = 0; i < count && at > 0; ++i) U8_BACK_1(bytes(), 0, at);
        }
        return at;
    }

private:
    const uint8_t* bytes() const noexcept { return reinterpret_cast<const uint8_t*>(text_.data()); }

    std::string_view text_;
    UText* utext_ = nullptr;
    std::unique_ptr<icu::BreakIterator> breaks_;
};

// Byte offsets past 2 GiB do not fit the break iterator's indexes.
constexpr std::size_t kLongestIndexed = INT32_MAX;

}  // namespace

std::string boundedPrefix(std::string_view text, std::size_t maxCharacters) {
    if (text.size() <= maxCharacters) return std::string(text);  // never more characters than bytes
    CharacterBreaks breaks(text.substr(0, kLongestIndexed));
    const auto end = breaks.afterFirst(maxCharacters);
    if (!end) return std::string(text);
    std::string out(text.substr(0, *end));
    out += ellipsis;
    return out;
}

std::string elideMiddle(std::string_view text, std::size_t maxCharacters) {
    if (text.size() <= maxCharacters) return std::string(text);
    if (text.size() > kLongestIndexed) return boundedPrefix(text, maxCharacters);
    CharacterBreaks breaks(text);
    if (!breaks.afterFirst(maxCharacters)) return std::string(text);
    const std::size_t kept = maxCharacters > 0 ? maxCharacters - 1 : 0;  // the "…" is one of them
    const std::size_t headEnd = breaks.afterFirst(kept - kept / 2).value_or(0);
    const std::size_t tailStart = breaks.beforeLast(kept / 2);
    std::string out(text.substr(0, headEnd));
    out += ellipsis;
    out += text.substr(tailStart);
    return out;
}

std::string showControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080 to U+009F, two bytes in UTF-8 beginning with 0xC2.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            out += text[i];
            continue;
        }
        const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : byte;
        switch (value) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            constexpr char digits[] = "0123456789abcdef";
            out += c1 ? "\\u00" : "\\x";
            out += digits[value >> 4];
            out += digits[value & 0xF];
        }
        }
    }
    return out;
}

std::string logQuote(std::string_view text) { return showControls(boundedPrefix(text, kLogQuoteCharacters)); }

}  // namespace qorl::unicode
