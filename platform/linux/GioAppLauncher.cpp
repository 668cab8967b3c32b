// Starting an app from its desktop entry through GIO, which reads the entry and its Exec line.
#include "platform/linux/GioAppLauncher.hpp"

#include "common/TextElision.hpp"

#include <gio/gdesktopappinfo.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

namespace qorl {

namespace {

struct Unref {
    void operator()(GDesktopAppInfo* info) const { g_object_unref(info); }
};

// Runs in the started app's process between fork and exec, so it makes only async-signal-safe calls. The
// program holds back its ending signals to read them from a signalfd; an app that kept them held back, or kept
// a signal ignored, could not be ended with SIGTERM or Ctrl+C. A launcher's apps start with neither.
void startAsALauncherWould(gpointer) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Signals that cannot be changed (SIGKILL, SIGSTOP, the C library's own) refuse, which is fine.
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::optional<std::string> GioAppLauncher::launch(std::string_view appId) {
    constexpr std::string_view suffix = ".desktop";
    const std::string id(appId);
    std::vector<std::string> names;
    if (id.ends_with(suffix)) {
        names = {id, lowercased(id)};
    } else {
        names = {id + std::string(suffix), id, lowercased(id) + std::string(suffix)};
    }
    std::unique_ptr<GDesktopAppInfo, Unref> info;
    for (const std::string& name : names) {
        // GIO takes only a file name here, never a path: a slash in the id finds nothing.
        if (name.find('/') != std::string::npos) continue;
        info.reset(g_desktop_app_info_new(name.c_str()));
        if (info) break;
    }
    if (!info) {
        return "no desktop entry '" + unicode::logQuote(names.front()) + "'" +
               " is in the applications folders; write the app id as its desktop entry is named, or start the app "
               "yourself";
    }
    GError* error = nullptr;
    // The flags g_app_info_launch uses, with the child set up as above.
    if (!g_desktop_app_info_launch_uris_as_manager(info.get(), nullptr, nullptr, G_SPAWN_SEARCH_PATH,
                                                   startAsALauncherWould, nullptr, nullptr, nullptr, &error)) {
        std::string why = error ? error->message : "the desktop entry could not be started";
        if (error) g_error_free(error);
        return "its desktop entry did not start: " + unicode::showControls(why);
    }
    return std::nullopt;
}

}  // namespace qorl
