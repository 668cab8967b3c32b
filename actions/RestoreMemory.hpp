// Per window, the frame it had before the program's current run of moves began.
#pragma once

#include "actions/ActionResolver.hpp"
#include "actions/Frame.hpp"

#include <functional>
#include <optional>
#include <unordered_map>

namespace qorl {

template <typename Key, typename Hash = std::hash<Key>>
class RestoreMemory {
public:
    struct Entry {
        Frame original;     // before the first move of the run
        Frame lastApplied;  // right after the latest move
    };

    // A move that starts where the previous one left the window continues the run; any other starts one.
    void recordMove(const Key& key, const Frame& from, const Frame& to) {
        auto it = entries_.find(key);
        if (it != entries_.end() && ActionResolver::approximatelyEqual(it->second.lastApplied, from)) {
            it->second.lastApplied = to;
        } else {
            entries_.insert_or_assign(key, Entry{from, to});
        }
    }

    // The latest move left the window at `frame` after all, rather than where its answer said.
    void settle(const Key& key, const Frame& frame) {
        if (auto it = entries_.find(key); it != entries_.end()) it->second.lastApplied = frame;
    }

    // Removes the key's entry and returns it: a run is restored once.
    std::optional<Entry> take(const Key& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        Entry entry = it->second;
        entries_.erase(it);
        return entry;
    }

    void forget(const Key& key) { entries_.erase(key); }

    const std::unordered_map<Key, Entry, Hash>& entries() const noexcept { return entries_; }

private:
    std::unordered_map<Key, Entry, Hash> entries_;
};

}  // namespace qorl
