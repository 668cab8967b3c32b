// Fakes for the editor model's collaborators: key interception, the beep, the writer and the suspension.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing_support {

// What the fakes saw; shared with the test so it outlives the model that owns the interceptor.
struct FakePlatform {
    std::function<void(const KeyPress&)> handler;  // set while intercepting
    int interceptionsStarted = 0;
    int beeps = 0;
    std::vector<bool> suspensions;  // every call of setHotKeysSuspended, in order
    std::vector<QorlConfig> written;
    std::optional<std::string> failWrites;  // when set, writes fail with this description

    bool intercepting() const { return static_cast<bool>(handler); }
    void press(const KeyPress& keyPress) {
        auto current = handler;  // the handler may end the interception
        if (current) current(keyPress);
    }
};

class FakeKeyInterceptor final : public KeyInterceptor {
public:
    explicit FakeKeyInterceptor(std::shared_ptr<FakePlatform> platform) : platform_(std::move(platform)) {}

    std::unique_ptr<Subscription> interceptKeyPresses(std::function<void(const KeyPress&)> onKeyPress) override {
        platform_->handler = std::move(onKeyPress);
        ++platform_->interceptionsStarted;
        return std::make_unique<Interception>(platform_);
    }
    void beep() override { ++platform_->beeps; }

private:
    struct Interception final : Subscription {
        explicit Interception(std::shared_ptr<FakePlatform> p) : platform(std::move(p)) {}
        ~Interception() override { platform->handler = nullptr; }
        std::shared_ptr<FakePlatform> platform;
    };
    std::shared_ptr<FakePlatform> platform_;
};

inline std::unique_ptr<ConfigEditorModel> makeModel(const std::shared_ptr<FakePlatform>& platform, QorlConfig config,
                                                    std::optional<std::string> loadError = std::nullopt) {
    std::weak_ptr<FakePlatform> weak = platform;
    auto write = [weak](const QorlConfig& c) -> Expected<std::monostate, std::string> {
        auto p = weak.lock();
        if (p && p->failWrites) return unexpected(*p->failWrites);
        if (p) p->written.push_back(c);
        return std::monostate{};
    };
    auto suspend = [weak](bool on) {
        if (auto p = weak.lock()) p->suspensions.push_back(on);
    };
    return std::make_unique<ConfigEditorModel>(std::move(config), std::move(loadError), write, suspend,
                                               std::make_unique<FakeKeyInterceptor>(platform));
}

inline QorlConfig configOf(std::vector<ShortcutBinding> bindings) { return QorlConfig{std::move(bindings)}; }

}  // namespace qorl::testing_support
