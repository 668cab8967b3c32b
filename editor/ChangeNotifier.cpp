// Subscriptions held through weak references, so either side may go first.
#include "editor/ChangeNotifier.hpp"

#include <vector>

namespace qorl {

class ChangeNotifier::Handle final : public Subscription {
public:
    Handle(std::weak_ptr<Callbacks> callbacks, std::uint64_t id) : callbacks_(std::move(callbacks)), id_(id) {}
    ~Handle() override {
        if (auto callbacks = callbacks_.lock()) callbacks->byId.erase(id_);
    }

private:
    std::weak_ptr<Callbacks> callbacks_;
    std::uint64_t id_;
};

std::unique_ptr<Subscription> ChangeNotifier::subscribe(std::function<void()> onChange) {
    const std::uint64_t id = callbacks_->nextId++;
    callbacks_->byId.emplace(id, std::move(onChange));
    return std::make_unique<Handle>(callbacks_, id);
}

void ChangeNotifier::notify() const {
    // Callbacks may end subscriptions (their own or others') or destroy this notifier.
    const std::shared_ptr<Callbacks> callbacks = callbacks_;
    std::vector<std::uint64_t> ids;
    ids.reserve(callbacks->byId.size());
    for (const auto& entry : callbacks->byId) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        const auto it = callbacks->byId.find(id);
        if (it == callbacks->byId.end()) continue;
        const std::function<void()> onChange = it->second;
        onChange();
    }
}

}  // namespace qorl
