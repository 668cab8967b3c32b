// Per window, how far it has got through the cycle that moved it last.
#pragma once

#include "actions/ActionResolver.hpp"
#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorl {

template <typename Key, typename Hash = std::hash<Key>>
class CycleMemory {
public:
    struct Entry {
        std::vector<Action> steps;  // the cycle's step list
        std::size_t step = 0;       // index into steps of the step applied last
        Frame applied;              // the frame the window took at that step
    };

    // The step applied last, while the same cycle is pressed and the window is still where it left it.
    std::optional<std::size_t> lastStep(const Key& key, const std::vector<Action>& steps,
                                        const Frame& currentFrame) const {
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.steps != steps ||
            !ActionResolver::approximatelyEqual(it->second.applied, currentFrame)) {
            return std::nullopt;
        }
        return it->second.step;
    }

    void record(const Key& key, Entry entry) { entries_.insert_or_assign(key, std::move(entry)); }

    // The step applied last left the window at `frame` after all, rather than where its answer said.
    void settle(const Key& key, const Frame& frame) {
        if (auto it = entries_.find(key); it != entries_.end()) it->second.applied = frame;
    }

    void forget(const Key& key) { entries_.erase(key); }

    const std::unordered_map<Key, Entry, Hash>& entries() const noexcept { return entries_; }

private:
    std::unordered_map<Key, Entry, Hash> entries_;
};

}  // namespace qorl
