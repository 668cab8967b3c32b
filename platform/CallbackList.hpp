// Callbacks registered by several owners, each ended by its own Subscription; safe to end while called.
#pragma once

#include "platform/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qorl {

template <typename... Args>
class CallbackList {
public:
    [[nodiscard]] std::unique_ptr<Subscription> add(std::function<void(Args...)> callback) {
        const std::uint64_t id = state_->nextId++;
        state_->byId.emplace(id, std::make_shared<std::function<void(Args...)>>(std::move(callback)));
        return std::make_unique<Registration>(state_, id);
    }

    // Calls every callback registered now; one ended by an earlier callback of this call is skipped.
    void call(const Args&... args) const {
        std::shared_ptr<State> state = state_;
        std::vector<std::uint64_t> ids;
        ids.reserve(state->byId.size());
        for (const auto& entry : state->byId) ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto it = state->byId.find(id);
            if (it == state->byId.end()) continue;
            std::shared_ptr<std::function<void(Args...)>> callback = it->second;
            (*callback)(args...);
        }
    }

private:
    struct State {
        std::map<std::uint64_t, std::shared_ptr<std::function<void(Args...)>>> byId;
        std::uint64_t nextId = 0;
    };

    class Registration final : public Subscription {
    public:
        Registration(const std::shared_ptr<State>& state, std::uint64_t id) : state_(state), id_(id) {}
        ~Registration() override {
            if (auto state = state_.lock()) state->byId.erase(id_);
        }

    private:
        std::weak_ptr<State> state_;
        std::uint64_t id_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qorl
