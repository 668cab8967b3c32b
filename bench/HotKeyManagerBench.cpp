// The listener's work per key press: handle() with 10, 100 and 1,000 shortcuts, the press matching the last one.
#include "keys/HotKeyManager.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {
namespace {

// Keeps none of the functions it is given and calls none of them, so no watch or timer from this
// loop runs between the timed presses. Callers get a null registration.
class IdleRunLoop final : public RunLoop {
public:
    std::unique_ptr<RunLoopRegistration> watchReadable(int, std::function<void()>) override { return nullptr; }
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds, std::function<void()>) override {
        return nullptr;
    }
};

// Letters and digits of three scripts, for distinct shortcuts under every modifier combination.
std::vector<std::string> shortcutCharacters() {
    std::vector<std::string> characters;
    for (char c = 'a'; c <= 'z'; ++c) characters.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) characters.emplace_back(1, c);
    // Code points from U+0080 to U+07FF take two bytes in UTF-8: the top five bits go after 0xC0,
    // the low six after 0x80. U+03B1 becomes 0xCE 0xB1.
    for (char32_t c = U'\u03B1'; c <= U'\u03C9'; ++c) {  // Greek
        characters.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    for (char32_t c = U'\u0430'; c <= U'\u044F'; ++c) {  // Cyrillic
        characters.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    return characters;
}

void handleKeyPress(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    struct Modifier {
        const char* text;
        std::uint64_t flag;
    };
    const Modifier modifiers[] = {{"ctrl+", EventModifierFlags::control}, {"cmd+", EventModifierFlags::command},
                                  {"alt+", EventModifierFlags::option}, {"shift+", EventModifierFlags::shift}};
    std::vector<ShortcutBinding> bindings;
    std::uint64_t lastFlags = 0;
    // Bit i of the combination stands for modifiers[i], so 0 gives bare characters and 10 gives
    // "cmd+shift+". With 93 characters per combination, 16 combinations reach 1,488 texts. For 100
    // bindings the last one is "ctrl+g".
    for (unsigned combination = 0; combination < 16 && bindings.size() < count; ++combination) {
        std::string prefix;
        std::uint64_t flags = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (combination & (1u << i)) {
                prefix += modifiers[i].text;
                flags |= modifiers[i].flag;
            }
        }
        for (const std::string& character : shortcutCharacters()) {
            if (bindings.size() == count) break;
            bindings.push_back({prefix + character, Action::fullscreen()});
            // Set only when a binding is added, so after the loops it holds the modifiers of
            // bindings.back().
            lastFlags = flags;
        }
    }
    if (bindings.size() != count) {
        state.SkipWithError("not enough distinct shortcuts");
        return;
    }

    IdleRunLoop loop;
    std::size_t fired = 0;
    HotKeyManager manager([&](const ShortcutBinding&) { ++fired; }, noKeyTaps("no tap in the benchmark"), loop,
                          [](std::string_view) {});
    manager.registerAll(bindings);

    // The last binding: every registration is looked at before the match.
    const std::string& last = bindings.back().keys;
    KeyEvent event;
    event.flags = lastFlags;
    // A bare last binding such as "j" (10 shortcuts) has no plus sign: rfind gives npos, npos + 1
    // wraps to 0, and the whole text is taken.
    event.character = std::string_view(last).substr(last.rfind('+') + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.handle(KeyTapEventType::keyDown, event));
    }
    // Each timed press must run the callback exactly once; otherwise the figure would include
    // presses that matched nothing.
    if (fired != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the last shortcut did not fire");
}
BENCHMARK(handleKeyPress)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace qorl
