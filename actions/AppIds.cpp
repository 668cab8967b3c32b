// App ids, as desktops report them and as the config file names them.
#include "actions/AppIds.hpp"

#include <string>
#include <string_view>

namespace qorl::AppIds {

std::string normalized(std::string_view id) {
    constexpr std::string_view suffix = ".desktop";
    std::string out(id);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (out.size() > suffix.size() && out.ends_with(suffix)) out.resize(out.size() - suffix.size());
    return out;
}

bool same(std::string_view a, std::string_view b) { return normalized(a) == normalized(b); }

}  // namespace qorl::AppIds
