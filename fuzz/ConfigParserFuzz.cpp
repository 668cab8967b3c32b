// Arbitrary bytes into the config reader: it must never crash, its sentences must be UTF-8, and
// whatever it accepts must write out and read back as the same configuration and the same text.
#include "common/Unicode.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorl;
    const auto config = ConfigParser::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config) {
        if (!unicode::isValidUtf8(config.error().description())) std::abort();
        return 0;
    }
    const std::string text = ConfigSerializer::serialize(*config);
    const auto again = ConfigParser::parse(text);
    if (!again || !(*again == *config) || ConfigSerializer::serialize(*again) != text) std::abort();
    return 0;
}
