// Reads JSON text into a document, refusing nesting deep enough to exhaust memory or the stack.
#include "config/JsonReader.hpp"

#include "common/TextElision.hpp"
#include "common/Unicode.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl::JsonReader {
namespace {

using nlohmann::json;

// The library quotes the whole token it was reading, which can be a string of megabytes; the
// problem is at its end, so only the end is kept.
std::string withShortQuote(std::string text) {
    constexpr std::string_view marker = "last read: '";
    constexpr std::size_t kept = 40;
    const auto at = text.find(marker);
    if (at == std::string::npos) return text;
    const std::size_t quoteStart = at + marker.size();
    // The quote may be followed by "; expected ..." naming the tokens that would have fitted.
    std::size_t quoteEnd = text.rfind("'; expected ");
    if (quoteEnd == std::string::npos || quoteEnd < quoteStart) quoteEnd = text.rfind('\'');
    if (quoteEnd == std::string::npos || quoteEnd <= quoteStart || quoteEnd - quoteStart <= kept) return text;
    text.replace(quoteStart, quoteEnd - quoteStart - kept, "...");
    return text;
}

std::string withReplacementCharacters(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) out += "\xEF\xBF\xBD";  // U+FFFD
        else out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// The library's message without its identifier ("[json.exception.parse_error.101] "), short, and in
// UTF-8 even when it quotes bytes that are not, since the log and the editor show it.
std::string readable(std::string message) {
    if (message.starts_with("[json.exception.")) {
        if (const auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    }
    message = withShortQuote(std::move(message));
    return unicode::isValidUtf8(message) ? message : withReplacementCharacters(message);
}

// Builds the document from the library's event stream, so that the depth is checked before each
// container is opened.
class DocumentBuilder final : public nlohmann::json_sax<json> {
public:
    // Notes the paths of repeated members in `repeatedMembers` when given one.
    DocumentBuilder(json& root, std::vector<std::string>* repeatedMembers) : root_(root), repeated_(repeatedMembers) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // JSON text has no binary values
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const json::exception& e) override {
        error_ = e.what();
        errorPosition_ = position;
        return false;
    }

    // Whether the read stopped before the byte at `offset`, rather than at the end of the text it
    // was given when that ends there. Running too deep always stops before the end.
    bool stoppedBefore(std::size_t offset) const { return !error_ || errorPosition_ <= offset; }

    // Why the text was refused, once the event stream has stopped early.
    std::string failure() const {
        if (error_) return readable(*error_);
        return "arrays and objects nested more than " + std::to_string(maxNestingDepth) + " levels deep";
    }

private:
    bool add(json value) {
        place(std::move(value));
        return true;
    }

    // Values are only ever added to the innermost open container, so the pointers on the stack stay valid.
    json* place(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        if (repeated_ && parent.contains(key_)) repeated_->push_back(pathTo(key_));
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(json container) {
        if (open_.size() >= maxNestingDepth) return false;
        // Read before placing, which may note the member as repeated: an array's new element is at its present size.
        std::optional<Step> step;
        if (repeated_ && !open_.empty()) {
            const json& parent = *open_.back();
            step = parent.is_array() ? Step{parent.size(), {}} : Step{std::nullopt, key_};
        }
        open_.push_back(place(std::move(container)));
        if (step) steps_.push_back(std::move(*step));
        return true;
    }

    bool close() {
        open_.pop_back();
        if (repeated_ && !steps_.empty()) steps_.pop_back();
        return true;
    }

    // Names are shortened as log lines quote them; the top level's members have no dot before them.
    std::string pathTo(const std::string& name) const {
        std::string path;
        for (const Step& step : steps_) {
            if (step.index) path += "[" + std::to_string(*step.index) + "]";
            else path += (path.empty() ? "" : ".") + unicode::logQuote(step.name);
        }
        return path + (path.empty() ? "" : ".") + unicode::logQuote(name);
    }

    // How an open container is reached from the one around it: its index in an array, or its member name.
    struct Step {
        std::optional<std::size_t> index;
        std::string name;
    };

    json& root_;
    std::vector<std::string>* repeated_;
    std::vector<json*> open_;
    std::vector<Step> steps_;  // one for each open container inside the top level, kept only for repeated_
    std::string key_;
    std::optional<std::string> error_;
    std::size_t errorPosition_ = 0;  // bytes read when the reader failed, the failing one included
};

// In the library's own form, so that all invalid-JSON sentences read alike.
std::string nulByteAt(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1) +
           ": a NUL byte cannot appear in JSON text (in a string it is written \\u0000)";
}

// Reads the text into `document`; nothing, or why the text is not JSON.
std::optional<std::string> readInto(std::string_view text, json& document, std::vector<std::string>* repeatedMembers) {
    // The library takes a NUL byte for the end of the text and would accept whatever follows it,
    // so it is given the text before the first NUL, and that byte is the problem unless the
    // library found an earlier one.
    const std::size_t nul = text.find('\0');
    const std::string_view beforeNul = text.substr(0, nul);
    DocumentBuilder builder(document, repeatedMembers);
    const bool parsed = json::sax_parse(beforeNul.begin(), beforeNul.end(), &builder);
    if (nul != std::string_view::npos && (parsed || !builder.stoppedBefore(nul))) return nulByteAt(text, nul);
    if (!parsed) return builder.failure();
    return std::nullopt;
}

}  // namespace

Expected<Document, std::string> readDocument(std::string_view text) {
    Document document;
    if (auto failure = readInto(text, document.value, &document.repeatedMembers)) return unexpected(std::move(*failure));
    return document;
}

Expected<json, std::string> read(std::string_view text) {
    json document;
    if (auto failure = readInto(text, document, nullptr)) return unexpected(std::move(*failure));
    return document;
}

}  // namespace qorl::JsonReader
