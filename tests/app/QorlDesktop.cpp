// The end-to-end desktop: each part started in order and waited for through the X server's own events.
#include "QorlDesktop.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"

#include <xcb/xtest.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits, woken by the connection's events (the bound re-checks a quiet server), until `ready` holds.
bool waitOnConnection(xcb_connection_t* c, const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline || xcb_connection_has_error(c)) return false;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    }
    return true;
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 64), nullptr);
    if (r && r->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        values.assign(data, data + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

}  // namespace

std::string qorlProgram() { return QORL_PROGRAM; }

bool near(const Frame& a, const Frame& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
           std::abs(a.height - b.height) <= 1;
}

std::string describe(const Frame& f) {
    return "(" + std::to_string(f.x) + ", " + std::to_string(f.y) + ", " + std::to_string(f.width) + " x " +
           std::to_string(f.height) + ")";
}

void writeConfig(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".new";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, path);
}

Finished runQorlToTheEnd(const std::vector<std::string>& environment, std::chrono::seconds timeout,
                         const std::vector<std::string>& arguments) {
    char pattern[] = "/tmp/qorl-e2e-run-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    Finished finished;
    {
        std::vector<std::string> argv{qorlProgram()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess process(argv, environment, pattern);
        finished.status = process.waitForExit(timeout).value_or(-1);
    }
    finished.standardError = readFile(pattern);
    std::filesystem::remove(pattern);
    return finished;
}

xcb_window_t activeWindow(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    xcb_window_t active = XCB_WINDOW_NONE;
    if (atom) {
        auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (reply && xcb_get_property_value_length(reply) == 4) {
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
    }
    std::free(atom);
    return active;
}

std::optional<xcb_window_t> clientTitled(xcb_connection_t* c, const std::string& title) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t name = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, internAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (!list) return std::nullopt;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    const int count = xcb_get_property_value_length(list) / 4;
    std::optional<xcb_window_t> found;
    for (int i = 0; i < count && !found; ++i) {
        auto* text = xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], name, utf8, 0, 256), nullptr);
        if (!text) continue;
        if (std::string(static_cast<const char*>(xcb_get_property_value(text)),
                        static_cast<std::size_t>(xcb_get_property_value_length(text))) == title) {
            found = windows[i];
        }
        std::free(text);
    }
    std::free(list);
    return found;
}

Input::Input(const std::string& display)
    : keyboard_(display), c_(keyboard_.connection()), root_(keyboard_.root()) {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

void Input::press(const std::vector<std::string>& keys) {
    std::vector<xcb_keysym_t> symbols;
    for (const std::string& name : keys) symbols.push_back(XStringToKeysym(name.c_str()));
    keyboard_.chord(symbols);
    roundTrip(c_);  // the server has them all
}

bool Input::heldElsewhere(const std::vector<std::string>& keys) {
    if (keys.empty()) return false;
    std::uint16_t modifiers = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const std::string& name = keys[i];
        if (name.starts_with("Control")) modifiers |= XCB_MOD_MASK_CONTROL;
        else if (name.starts_with("Shift")) modifiers |= XCB_MOD_MASK_SHIFT;
        else if (name.starts_with("Alt")) modifiers |= XCB_MOD_MASK_1;
        else if (name.starts_with("Super")) modifiers |= XCB_MOD_MASK_4;
    }
    const xcb_keycode_t key = keyboard_.keycode(XStringToKeysym(keys.back().c_str()));
    xcb_generic_error_t* error = xcb_request_check(
        c_, xcb_grab_key_checked(c_, 1, root_, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool held = error != nullptr && error->error_code == XCB_ACCESS;
    std::free(error);
    if (!held) xcb_ungrab_key(c_, key, root_, modifiers);
    roundTrip(c_);
    return held;
}

bool Input::waitUntilHeldElsewhere(const std::vector<std::string>& keys, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!heldElsewhere(keys)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::optional<std::pair<int, int>> Input::trayIconCentre(const std::string& windowClass) {
    const xcb_atom_t xembedInfo = internAtom(c_, "_XEMBED_INFO");
    const xcb_atom_t wmState = internAtom(c_, "WM_STATE");
    std::function<std::optional<xcb_window_t>(xcb_window_t)> search = [&](xcb_window_t w) -> std::optional<xcb_window_t> {
        xcb_get_property_reply_t* cls =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        const std::string classes = cls ? std::string(static_cast<const char*>(xcb_get_property_value(cls)),
                                                      static_cast<std::size_t>(xcb_get_property_value_length(cls)))
                                        : std::string();
        std::free(cls);
        xcb_get_property_reply_t* info =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, xembedInfo, XCB_ATOM_ANY, 0, 2), nullptr);
        bool embedded = info && info->type != XCB_ATOM_NONE;
        std::free(info);
        // Every Qt window says it can be embedded; the window manager's WM_STATE marks its own windows.
        xcb_get_property_reply_t* managed =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, wmState, XCB_ATOM_ANY, 0, 1), nullptr);
        embedded = embedded && managed && managed->type == XCB_ATOM_NONE;
        std::free(managed);
        // Before the tray takes it, the icon is an unmapped child of the root: not yet a place to click.
        if (embedded) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            embedded = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_query_tree_reply_t* place = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            embedded = embedded && place && place->parent != root_;
            std::free(place);
        }
        if (embedded && classes.find(windowClass) != std::string::npos) return w;

        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        std::optional<xcb_window_t> result;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !result; ++i) result = search(children[i]);
        }
        std::free(tree);
        return result;
    };
    const std::optional<xcb_window_t> icon = search(root_);
    if (!icon) return std::nullopt;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, *icon), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, *icon, root_, 0, 0), nullptr);
    std::optional<std::pair<int, int>> centre;
    if (g && t) centre = std::pair{t->dst_x + g->width / 2, t->dst_y + g->height / 2};
    std::free(g);
    std::free(t);
    return centre;
}

bool Input::clickToOpenMenu(int x, int y, xcb_window_t focused, std::chrono::milliseconds timeout) {
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c_, focused, XCB_CW_EVENT_MASK, &mask);
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool mapped = false;
    bool released = false;
    bool keyboardTaken = false;
    while (!(mapped && keyboardTaken)) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            const std::uint8_t type = e->response_type & 0x7f;
            mapped |= type == XCB_MAP_NOTIFY && reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
            if (type == XCB_FOCUS_OUT) {
                const auto* focus = reinterpret_cast<xcb_focus_out_event_t*>(e);
                keyboardTaken |= focus->event == focused && focus->mode == XCB_NOTIFY_MODE_GRAB;
            }
            std::free(e);
        }
        // A release at once can reach the menu before it has taken the pointer, and closes it.
        if (mapped && !released) {
            xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c_);
            released = true;
        }
        if (mapped && keyboardTaken) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    if (!released) {
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, focused, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c_);
    return mapped && keyboardTaken;
}

std::optional<Desktop> Desktop::start(bool withTray, bool withSessionBus,
                                      const std::vector<std::pair<int, int>>& heads) {
    Desktop desktop;
    if (heads.empty()) {
        desktop.server_ = XServer::startXvfb(1280, 800);
    } else {
        desktop.host_ = XServer::startXvfb(1600, 1200);
        if (!desktop.host_) return std::nullopt;
        desktop.server_ = XServer::startXephyr(*desktop.host_, heads);
    }
    if (!desktop.server_) return std::nullopt;
    std::optional<WindowManager> windowManager = WindowManager::start("openbox", desktop.display());
    if (!windowManager) return std::nullopt;
    desktop.windowManager_.emplace(std::move(*windowManager));
    char pattern[] = "/tmp/qorl-e2e-home-XXXXXX";
    if (!mkdtemp(pattern)) return std::nullopt;
    desktop.home_ = pattern;
    std::filesystem::create_directories(desktop.home_ / "runtime");
    std::filesystem::permissions(desktop.home_ / "runtime", std::filesystem::perms::owner_all);

    if (withSessionBus && !desktop.startSessionBus()) return std::nullopt;

    if (withTray) {
        xcb_connection_t* c = xcb_connect(desktop.display().c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t trayOwner = internAtom(c, "_NET_SYSTEM_TRAY_S0");
        const xcb_atom_t workArea = internAtom(c, "_NET_WORKAREA");
        desktop.tray_ = ChildProcess({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                      "100", "--height", "32", "--SetDockType", "true", "--SetPartialStrut", "true",
                                      "--expand", "false", "--transparent", "false"},
                                     desktop.environment());
        // Ready once it owns the tray selection and the window manager has taken its strut off the work area.
        const bool ready = waitOnConnection(
            c,
            [&] {
                xcb_get_selection_owner_reply_t* owner =
                    xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, trayOwner), nullptr);
                const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
                std::free(owner);
                const std::vector<std::uint32_t> area = cardinals(c, root, workArea);
                return owned && area.size() >= 4 && area[1] == 32;
            },
            std::chrono::seconds(30));
        xcb_disconnect(c);
        if (!ready) return std::nullopt;
    }
    return desktop;
}

Desktop::Desktop(Desktop&& other) noexcept
    : host_(std::move(other.host_)),
      server_(std::move(other.server_)),
      windowManager_(std::move(other.windowManager_)),
      sessionBus_(other.sessionBus_),
      bus_(std::move(other.bus_)),
      tray_(std::move(other.tray_)),
      qorl_(std::move(other.qorl_)),
      home_(std::exchange(other.home_, {})) {}

bool Desktop::startSessionBus() { return startSessionBusAt(home_ / "runtime/bus"); }

bool Desktop::startSessionBusAt(const std::filesystem::path& socket) {
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    sessionBus_ = true;
    bus_ = ChildProcess({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket.string()}, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!acceptsConnections(socket)) {
        if (std::chrono::steady_clock::now() > deadline || !bus_.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool Desktop::startStoppedSessionBus() {
    const std::filesystem::path aside = home_ / "runtime/bus.stopped";
    if (!startSessionBusAt(aside) || ::kill(bus_.pid(), SIGSTOP) != 0) return false;
    const std::filesystem::path socket = home_ / "runtime/bus";
    std::error_code failed;
    std::filesystem::remove(socket, failed);
    std::filesystem::rename(aside, socket, failed);
    return !failed;
}

void Desktop::stopSessionBus() {
    // A stopped daemon takes the signal to end once it goes on.
    if (bus_.running()) {
        ::kill(bus_.pid(), SIGTERM);
        ::kill(bus_.pid(), SIGCONT);
    }
    bus_ = ChildProcess();
}

// The program goes first, then the tray and the window manager, then the server they all talk to.
Desktop::~Desktop() {
    qorl_ = ChildProcess();
    tray_ = ChildProcess();
    stopSessionBus();
    windowManager_.reset();
    server_.reset();
    host_.reset();
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

std::vector<std::string> Desktop::environment() const {
    // A bus of the desktop's own, or none; either way no tray listens on it, so the tray icon is the X11
    // one that the tray above shows.
    const std::string bus = sessionBus_ ? (home_ / "runtime/bus").string() : "/nonexistent";
    return {"DISPLAY=" + display(), "HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus, "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE="};
}

bool Desktop::startQorl() {
    qorl_ = ChildProcess({qorlProgram()}, environment(), (home_ / "qorl.err").string());
    return qorl_.running();
}

std::string Desktop::qorlErrors() const { return readFile(home_ / "qorl.err"); }

bool Desktop::waitForError(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (qorlErrors().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a file has no event to wait on here
    }
    return true;
}

}  // namespace qorl::testing
