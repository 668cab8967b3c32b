// Tells subscribers that something changed; a subscription ends when its handle is destroyed.
#pragma once

#include "platform/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace qorl {

class ChangeNotifier {
public:
    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;

    [[nodiscard]] std::unique_ptr<Subscription> subscribe(std::function<void()> onChange);

    // Calls every subscriber; subscribing or unsubscribing from inside a callback is allowed.
    void notify() const;

private:
    struct Callbacks {
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::function<void()>> byId;
    };
    class Handle;

    std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
};

}  // namespace qorl
