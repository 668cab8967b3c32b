// The tray menu's items as JSON and back from a chosen item's id.
#include "app/MenuJson.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstddef>
#include <optional>

namespace qorl::MenuJson {
namespace {

nlohmann::json itemsJson(const std::vector<MenuItem>& items, const std::string& path) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) {
            list.push_back({{"separator", true}});
            continue;
        }
        const std::string id = path + "/" + std::to_string(i);
        nlohmann::json entry{{"id", id}, {"label", item.title}, {"enabled", item.enabled()}};
        if (!item.keysText.empty()) entry["keys"] = item.keysText;
        // The program's own keys choose their item while the menu is open, as in the tray's.
        if (item.keys && item.keyRole == MenuKeyRole::application) entry["ctrlKey"] = item.keys->key;
        // As the tray shows it: only Launch at Login has a check mark.
        if (item.command == MenuCommand::toggleLaunchAtLogin) entry["checked"] = item.checked;
        if (!item.submenu.empty()) entry["submenu"] = itemsJson(item.submenu, id);
        list.push_back(std::move(entry));
    }
    return list;
}

// The number at the start of `text`, which it leaves after the number's end.
std::optional<std::uint64_t> number(std::string_view& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

std::string write(const std::vector<MenuItem>& items, std::uint64_t generation) {
    // Invalid UTF-8 in a title (from a layout's name) is replaced rather than ending the program.
    return nlohmann::json{{"generation", generation}, {"items", itemsJson(items, std::to_string(generation))}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const MenuItem* find(const std::vector<MenuItem>& items, std::uint64_t generation, std::string_view id) {
    if (number(id) != generation) return nullptr;
    const std::vector<MenuItem>* level = &items;
    const MenuItem* item = nullptr;
    while (!id.empty()) {
        if (id.front() != '/') return nullptr;
        id.remove_prefix(1);
        const auto index = number(id);
        if (!index || *index >= level->size()) return nullptr;
        item = &(*level)[*index];
        level = &item->submenu;
    }
    if (!item || item->separator || !item->enabled() || !item->submenu.empty()) return nullptr;
    return item;
}

}  // namespace qorl::MenuJson
