// The configuration as an rc.xml for labwc: regions, key bindings and window rules, and a comment for each part
// labwc cannot do.
#pragma once

#include "actions/ConfigModels.hpp"
#include "keys/HotKey.hpp"

#include <functional>
#include <optional>
#include <string>

namespace qorl::LabwcExport {

// The xkb keysym name labwc binds for a key ("Left", "u", "comma"); nothing when it has none.
using KeyName = std::function<std::optional<std::string>(const HotKeyTarget&)>;

// A whole, well-formed rc.xml whose elements can be pasted into the user's own. Places are regions in whole
// percents of the output's usable area (the nearest where a place falls between them, said in a comment).
std::string rcXml(const QorlConfig& config, const KeyName& keyName);

}  // namespace qorl::LabwcExport
