// A stand-in for Hyprland's two sockets: it answers requests from a script and records them, and sends events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qorl::testing {

// The sockets live in `<runtime folder>/hypr/<signature>/`, in a private temporary folder of their own, and are
// served by a thread, as Hyprland serves them: one connection per request, the whole request read, the reply
// written, the connection closed; event lines written to every client of the event socket.
class FakeHyprland {
public:
    FakeHyprland();
    ~FakeHyprland();
    FakeHyprland(const FakeHyprland&) = delete;
    FakeHyprland& operator=(const FakeHyprland&) = delete;

    const std::filesystem::path& runtimeFolder() const { return runtime_; }
    const std::string& signature() const { return signature_; }
    std::filesystem::path requestSocket() const;
    std::filesystem::path eventSocket() const;

    // The replies to `request`, one for each time it comes, the last one for every time after. A request with
    // none is answered "ok" when it is an `eval` or `dispatch`, and "unknown request" otherwise, as Hyprland does.
    void replySequence(const std::string& request, std::vector<std::string> replies);
    void reply(const std::string& request, std::string reply) { replySequence(request, {std::move(reply)}); }
    // Replies before the script: what `handler` returns, on the serving thread, unless nothing.
    using Handler = std::function<std::optional<std::string>(const std::string& request)>;
    void setHandler(Handler handler);
    // `request` is read and never answered: the connection stays open until the asker gives up.
    void neverAnswer(const std::string& request);

    // Every request received so far, in order, and forgetting them.
    std::vector<std::string> requests() const;
    void clearRequests();
    // When the last request that starts with `prefix` came in, if one did since the last clearRequests().
    std::optional<std::chrono::steady_clock::time_point> arrivalOf(std::string_view prefix) const;

    // Waits until `count` clients hold the event socket open.
    bool waitForEventClients(std::size_t count, std::chrono::milliseconds timeout) const;
    // Writes the bytes as they are to every event client; `sendEvent` adds the line feed.
    void sendRaw(std::string_view bytes);
    void sendEvent(std::string_view line) { sendRaw(std::string(line) + "\n"); }
    // As Hyprland ending: the event clients' connections close and both sockets go.
    void end();

private:
    void serve();
    void answer(int connection);

    std::filesystem::path runtime_;
    std::string signature_;
    int requestListener_ = -1;
    int eventListener_ = -1;
    int wake_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::vector<std::string>> replies_;
    std::map<std::string, std::size_t> asked_;
    std::vector<std::string> silent_;
    std::vector<std::string> requests_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    Handler handler_;
    std::vector<int> eventClients_;
    std::vector<int> held_;
    bool stopping_ = false;
    std::thread thread_;
};

// A test data file of tests/platform/hyprland/data as text.
std::string hyprlandData(std::string_view name);

}  // namespace qorl::testing
