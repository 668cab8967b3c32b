// App ids, as desktops report them and as the config file names them.
#include "actions/AppIds.hpp"

#include "common/Unicode.hpp"

#include <string>
#include <string_view>

namespace qorl::AppIds {

std::string normalized(std::string_view id) {
    constexpr std::string_view suffix = ".desktop";
    std::string out = unicode::foldCase(id);
    if (out.size() > suffix.size() && out.ends_with(suffix)) out.resize(out.size() - suffix.size());
    return out;
}

}  // namespace qorl::AppIds
