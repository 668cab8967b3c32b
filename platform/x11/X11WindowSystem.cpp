// Screens and windows of an X11 desktop through EWMH, RandR and Xinerama.
#include "platform/x11/X11WindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/x11/VisibleArea.hpp"
#include "platform/x11/X11Properties.hpp"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qorl::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a move waits for the window manager's answer before reading the frame anyway.
constexpr auto kMoveAnswerTimeout = 300ms;
// What the protocol carries: 16-bit signed positions and 16-bit sizes of at least one pixel.
constexpr double kMinPosition = -32768, kMaxPosition = 32767, kMaxSize = 65535;
// Levels walked up from the input focus to its top-level window.
constexpr int kMaxTreeDepth = 32;

// xcb's replies are malloc'ed blocks, so free has to end them.
struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// A reply, or nothing on an X error (a window gone in the meantime), which is dropped.
template <typename T, typename Cookie, typename ReplyFn>
Reply<T> take(xcb_connection_t* c, ReplyFn fn, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> r(fn(c, cookie, &error));
    std::free(error);
    return r;
}

// Compares across the wrap of the 32-bit counter, as long as the two numbers lie less than 2^31
// apart. Event 5 against request 0xFFFFFFFE gives a difference of 7, so it is reached; event 10
// against request 12 gives -2, so it is not.
bool sequenceReached(std::uint32_t eventSequence, std::uint32_t requestSequence) {
    return static_cast<std::int32_t>(eventSequence - requestSequence) >= 0;
}

// A missing property means no extents, hence four zeros. Each value is capped at 32768 before it
// becomes signed: 0xFFFFFFFF would otherwise turn into -1 and push a frame the wrong way.
X11WindowSystem::Extents extentsOf(const std::optional<std::array<std::uint32_t, 4>>& v) {
    if (!v) return {};
    auto i = [](std::uint32_t x) { return static_cast<std::int32_t>(std::min<std::uint32_t>(x, 1u << 15)); };
    return {i((*v)[0]), i((*v)[1]), i((*v)[2]), i((*v)[3])};
}

// Takes the protocol's integers through double parameters, because braces refuse to narrow an
// integer variable to floating point.
Frame rectFrame(double x, double y, double w, double h) { return {x, y, w, h}; }

// What two frames share, or nothing when they share no area.
std::optional<Frame> intersection(const Frame& a, const Frame& b) {
    const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return Frame{left, top, right - left, bottom - top};
}

// A text property as programs write it, some with a terminating NUL.
std::string textOf(std::optional<std::string> text) {
    if (!text) return {};
    while (!text->empty() && text->back() == '\0') text->pop_back();
    // The dereferenced optional is not a plain local name, so without the move the string would be
    // copied.
    return std::move(*text);
}

// WM_CLASS holds the instance, then the class, each ending in NUL: the class, else the instance.
std::string classOf(const std::optional<std::string>& wmClass) {
    // For "xterm\0XTerm\0" the instance is "xterm" and the result "XTerm". A value without a NUL
    // is taken whole as the instance, and an empty class falls back to the instance too.
    if (!wmClass) return {};
    const std::size_t end = wmClass->find('\0');
    const std::string instance = wmClass->substr(0, end);
    if (end == std::string::npos) return instance;
    std::string windowClass = textOf(wmClass->substr(end + 1));
    // Whatever follows the class's own NUL is cut off; without such a NUL, find gives npos and the
    // string stays whole.
    windowClass = windowClass.substr(0, windowClass.find('\0'));
    return windowClass.empty() ? instance : windowClass;
}

// WM_NORMAL_HINTS with a minimum size equal to its maximum size.
bool fixedSize(const std::optional<std::vector<std::uint32_t>>& hints) {
    // Word 0 holds the flags, words 5 and 6 the minimum size, 7 and 8 the maximum, which is why
    // nine words are needed. Both flags must be set, or the sizes mean nothing: minimum and
    // maximum of 400 by 300 count as fixed only then. A maximum width of zero does not count.
    constexpr std::uint32_t minSize = 1u << 4, maxSize = 1u << 5;
    if (!hints || hints->size() < 9) return false;
    const auto& h = *hints;
    return (h[0] & minSize) != 0 && (h[0] & maxSize) != 0 && h[5] == h[7] && h[6] == h[8] && h[7] > 0;
}

}  // namespace

// Looked up once, when the window system is built, so that observe can sort events by comparing
// integers.
struct X11WindowSystem::Atoms {
    xcb_atom_t supported, supportingWmCheck, activeWindow, clientList, currentDesktop, workArea, gtkWorkAreas;
    xcb_atom_t windowType, typeDesktop, typeDock, wmState;
    xcb_atom_t frameExtents, gtkFrameExtents, state, maximizedVert, maximizedHorz, fullscreen;
    xcb_atom_t moveResize, strut, strutPartial;
    xcb_atom_t gtkApplicationId, netWmName, typeNormal;
    // The window types a program may list before NORMAL as its preferred one, none of them a main window.
    std::array<xcb_atom_t, 7> typesNotNormal;

    explicit Atoms(X11Connection& x) {
        // Each name looked up below is also in this list, so a new field needs its name in both
        // places.
        x.internAtoms({"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST",
                       "_NET_CURRENT_DESKTOP", "_NET_WORKAREA", "_GTK_WORKAREAS", "_NET_WM_WINDOW_TYPE",
                       "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "WM_STATE",
                       "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                       "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN", "_NET_MOVERESIZE_WINDOW",
                       "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL", "_GTK_APPLICATION_ID", "_NET_WM_NAME",
                       "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
                       "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH"});
        supported = x.atom("_NET_SUPPORTED");
        supportingWmCheck = x.atom("_NET_SUPPORTING_WM_CHECK");
        activeWindow = x.atom("_NET_ACTIVE_WINDOW");
        clientList = x.atom("_NET_CLIENT_LIST");
        currentDesktop = x.atom("_NET_CURRENT_DESKTOP");
        workArea = x.atom("_NET_WORKAREA");
        gtkWorkAreas = x.atom("_GTK_WORKAREAS");
        windowType = x.atom("_NET_WM_WINDOW_TYPE");
        typeDesktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        typeDock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        wmState = x.atom("WM_STATE");
        frameExtents = x.atom("_NET_FRAME_EXTENTS");
        gtkFrameExtents = x.atom("_GTK_FRAME_EXTENTS");
        state = x.atom("_NET_WM_STATE");
        maximizedVert = x.atom("_NET_WM_STATE_MAXIMIZED_VERT");
        maximizedHorz = x.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        fullscreen = x.atom("_NET_WM_STATE_FULLSCREEN");
        moveResize = x.atom("_NET_MOVERESIZE_WINDOW");
        strut = x.atom("_NET_WM_STRUT");
        strutPartial = x.atom("_NET_WM_STRUT_PARTIAL");
        gtkApplicationId = x.atom("_GTK_APPLICATION_ID");
        netWmName = x.atom("_NET_WM_NAME");
        typeNormal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        // Reuses typeDesktop and typeDock, so it has to come after their lookups above.
        typesNotNormal = {x.atom("_NET_WM_WINDOW_TYPE_DIALOG"),  x.atom("_NET_WM_WINDOW_TYPE_UTILITY"),
                          x.atom("_NET_WM_WINDOW_TYPE_TOOLBAR"), x.atom("_NET_WM_WINDOW_TYPE_MENU"),
                          x.atom("_NET_WM_WINDOW_TYPE_SPLASH"),  typeDesktop,
                          typeDock};
    }
};

// Turns the window's own rectangle, in root coordinates and inside its border, into the one the
// user sees: the border and the manager's decorations are added, the invisible margin a GTK window
// draws around itself is taken off. An inner 800 by 600 at (100, 130) with decorations of 2 left,
// 2 right, 28 on top and 2 below gives 804 by 630 at (98, 102). Neither side drops below one
// pixel, even with extents larger than the window.
Frame outerFrame(const X11WindowSystem::WindowFacts& f) {
    const double b = f.borderWidth;
    const auto& g = f.gtkExtents;
    const auto& e = f.frameExtents;
    const double x = f.inner.x - b + g.left - e.left;
    const double y = f.inner.y - b + g.top - e.top;
    const double w = f.inner.width + 2 * b - g.left - g.right + e.left + e.right;
    const double h = f.inner.height + 2 * b - g.top - g.bottom + e.top + e.bottom;
    return {x, y, std::max(1.0, w), std::max(1.0, h)};
}

// The way back from outerFrame, except that the position stays that of the frame's outer corner,
// as sendMove needs it. The 804 by 630 frame at (98, 102), with decorations 2, 2, 28 and 2, asks
// for 800 by 600 at (98, 102). Applied to a window's current outer frame it gives the request that
// would leave the window where it is; setFrame and observeMove compare against that.
X11WindowSystem::Request requestFor(const X11WindowSystem::WindowFacts& f, const Frame& frame) {
    const Frame p = WholePixels::snapped(frame);
    const auto& g = f.gtkExtents;
    const auto& e = f.frameExtents;
    const double b = f.borderWidth;
    // Clamped while still a double, since converting an out-of-range double to an integer is
    // undefined. A width of -20, from decorations wider than the frame asked for, becomes 1.
    auto position = [](double v) { return static_cast<std::int32_t>(std::clamp(v, kMinPosition, kMaxPosition)); };
    auto size = [](double v) { return static_cast<std::int32_t>(std::clamp(v, 1.0, kMaxSize)); };
    return {position(p.x - g.left), position(p.y - g.top), size(p.width - e.left - e.right + g.left + g.right - 2 * b),
            size(p.height - e.top - e.bottom + g.top + g.bottom - 2 * b)};
}

// When the manager publishes no list, this is false for each atom, and the callers take their
// fallbacks.
bool X11WindowSystem::Desktop::supports(xcb_atom_t atom) const {
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

// Finds out which extensions can describe the monitors, then selects events, and only then reads
// the windows. The atoms have to exist before followClients runs, as it and the calls below it
// compare against them.
X11WindowSystem::X11WindowSystem(X11Connection& connection, RunLoop& runLoop)
    : connection_(connection), runLoop_(runLoop), c_(connection.get()) {
    // Both lookups are sent before the first is waited for below, so they share one round trip.
    xcb_prefetch_extension_data(c_, &xcb_randr_id);
    xcb_prefetch_extension_data(c_, &xcb_xinerama_id);
    atoms_ = std::make_unique<Atoms>(connection_);

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    const xcb_query_extension_reply_t* xinerama = xcb_get_extension_data(c_, &xcb_xinerama_id);
    // A cookie stays zero unless its request goes out; it is redeemed below only under the
    // condition under which it was sent.
    xcb_randr_query_version_cookie_t version{};
    xcb_xinerama_is_active_cookie_t active{};
    // 1.5 is the first RandR version with the monitor list that readDesktop asks for; the server
    // answers with the version it will speak.
    if (randr != nullptr && randr->present) version = xcb_randr_query_version(c_, 1, 5);
    if (xinerama != nullptr && xinerama->present) active = xcb_xinerama_is_active(c_);
    connection_.countRoundTrip();
    if (randr != nullptr && randr->present) {
        // The server assigns each extension its event numbers, so observe has to add this base.
        // Zero stays the mark of a server without RandR.
        randrEventBase_ = randr->first_event;
        if (auto v = take<xcb_randr_query_version_reply_t>(c_, xcb_randr_query_version_reply, version)) {
            randrMonitors_ = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5);
        }
        xcb_randr_select_input(c_, connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    if (xinerama != nullptr && xinerama->present) {
        if (auto a = take<xcb_xinerama_is_active_reply_t>(c_, xcb_xinerama_is_active_reply, active)) {
            xinerama_ = a->state != 0;
        }
    }
    // Selected and subscribed before the first read, so that a change made during that read still
    // arrives as an event. Property changes on the root bring the manager's lists, structure
    // changes the size of the display.
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    events_ = connection_.subscribe([this](const xcb_generic_event_t& e) { observe(e); });
    // Events only mark things stale; the reading waits for the end of the batch, so a burst of
    // notices costs one read.
    batches_ = connection_.afterEachBatch([this] { refresh(); });
    // The windows open already were not opened now.
    followClients();
    // While waiting for a reply xcb may take events off the socket into its own queue, where a
    // watch on the descriptor no longer sees them. Calls that read from the server, such as
    // screens and frame, end with this for the same reason.
    connection_.holdQueuedEvents();
}

// Defined here because Atoms is complete only in this file, and destroying atoms_ needs the
// complete type.
X11WindowSystem::~X11WindowSystem() = default;

bool X11WindowSystem::isTrusted() { return connection_.healthy(); }

// Called for each destroy notice that arrives, whether or not the window was ever listed:
// readFacts also selects events on the frames around windows, so a listener can be given an id it
// does not know.
std::unique_ptr<Subscription> X11WindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

// The mask replaces what this connection selected on the window before, so a caller has to name
// everything it still wants. Nothing is flushed here, and a window already gone brings its error
// later, among the events.
void X11WindowSystem::selectEvents(xcb_window_t window, std::uint32_t mask) {
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
}

// Goes to the root window with both substructure masks, which is how a window manager gets to see
// it; `window` only names the subject of the message. The returned sequence number lets
// observeMove tell events from before the request from later ones.
std::uint32_t X11WindowSystem::sendMessage(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    return xcb_send_event(c_, 0, connection_.root(),
                          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                          reinterpret_cast<const char*>(&message))
        .sequence;
}

// Drops what the event made stale and leaves most reading to refresh, after the batch. Only a move
// in flight may read from the server here, through observeMove.
void X11WindowSystem::observe(const xcb_generic_event_t& event) {
    // The top bit marks an event sent by another client. It is masked off because managers send
    // configure notices that way too.
    const std::uint8_t type = event.response_type & 0x7f;
    const xcb_window_t root = connection_.root();
    const Atoms& a = *atoms_;
    // Copied first, since the cases below may reset known_ and still compare against these ids.
    const xcb_window_t known = known_ ? known_->window : xcb_window_t{XCB_WINDOW_NONE};
    const xcb_window_t knownFrame = known_ ? known_->parent : xcb_window_t{XCB_WINDOW_NONE};
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        const bool desktopProperty =
            e.window == root && (e.atom == a.supported || e.atom == a.supportingWmCheck || e.atom == a.workArea ||
                                 e.atom == a.currentDesktop ||
                                 std::find(gtkWorkAreaAtoms_.begin(), gtkWorkAreaAtoms_.end(), e.atom) !=
                                     gtkWorkAreaAtoms_.end());
        // A new client list is read alone: whether a panel came or went is told by the windows' own struts.
        const bool clientList = e.window == root && e.atom == a.clientList;
        // The strut atoms count on whichever window they change, because a panel reserves its edge
        // on its own window, not on the root.
        if (desktopProperty || e.atom == a.strut || e.atom == a.strutPartial) desktop_.reset();
        if (clientList) clientListStale_ = true;
        // A change of manager or of the window list also puts the active window in doubt, so it is
        // asked for again, and a window that could not be read gets another try.
        if (desktopProperty || clientList || (e.window == root && e.atom == a.activeWindow)) {
            activeWindow_.reset();
            unreadable_ = XCB_WINDOW_NONE;
        }
        // Only windows with a stored description are marked. The set keeps a window once, so ten
        // title changes in a batch lead to one read in followClients.
        if (infos_.contains(e.window) &&
            (e.atom == XCB_ATOM_WM_CLASS || e.atom == XCB_ATOM_WM_NAME || e.atom == XCB_ATOM_WM_TRANSIENT_FOR ||
             e.atom == XCB_ATOM_WM_NORMAL_HINTS || e.atom == a.netWmName || e.atom == a.gtkApplicationId ||
             e.atom == a.windowType)) {
            staleInfos_.insert(e.window);
        }
        // These are the properties that outerFrame and the maximized, full-screen and not-a-window
        // flags are built from.
        if (e.window == known && (e.atom == a.frameExtents || e.atom == a.gtkFrameExtents || e.atom == a.state ||
                                  e.atom == a.windowType)) {
            known_.reset();
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
        // The root changes its size when the display does, and with it the monitors and the edges
        // that struts are measured from.
        if (window == root) desktop_.reset();
        // The window's own notices, real or sent by the manager after moving its frame, and the frame's.
        // Those of a move in flight are its answer, read whole once it is complete: a read in between
        // could catch the manager half-way, with the frame moved and the window not yet.
        const bool answering = pending_ && (window == pending_->window || window == pending_->frame);
        if (!answering && (window == known || window == knownFrame)) known_.reset();
        break;
    }
    case XCB_REPARENT_NOTIFY:
        // A new parent is a new frame window; the next readFacts selects its events and learns its
        // decorations.
        if (reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window == known) known_.reset();
        break;
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        // A destroyed panel gives its edge back to the visible area.
        if (std::find(strutWindows_.begin(), strutWindows_.end(), window) != strutWindows_.end()) desktop_.reset();
        if (window == known) known_.reset();
        // The move's callback is dropped without being called; the listeners of gone_ below are
        // what tells of the window's end.
        if (pending_ && pending_->window == window) {
            // Nothing is left to answer about.
            pending_.reset();
            bound_.reset();
        }
        // Before the listeners run, so that one that calls windows() no longer finds the window
        // there.
        forget(window);
        gone_.call(WindowRef{window});
        break;
    }
    default:
        // The base is checked first: with no RandR it is 0, and the sums would name core event
        // numbers. The second number covers both the CRTC and the output changes selected in the
        // constructor.
        if (randrEventBase_ != 0 && (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                     type == randrEventBase_ + XCB_RANDR_NOTIFY)) {
            desktop_.reset();
        }
        break;
    }
    // Last, so that whatever the event made stale is already dropped when the move reads the
    // window anew.
    observeMove(event);
}

// Reads only after something has reset the cache. The reference points into desktop_, so it ends
// with the next reset and must not be kept.
const X11WindowSystem::Desktop& X11WindowSystem::desktop() {
    if (!desktop_) desktop_ = readDesktop();
    return *desktop_;
}

std::vector<Screen> X11WindowSystem::screens() {
    // Copied, so that the caller's list does not depend on the cache staying in place.
    std::vector<Screen> result = desktop().screens;
    connection_.holdQueuedEvents();
    return result;
}

X11WindowSystem::Desktop X11WindowSystem::readDesktop() {
    const Atoms& a = *atoms_;
    const xcb_window_t root = connection_.root();
    Desktop d;

    // One round trip for everything that does not depend on another answer.
    auto supported = askProperty(c_, root, a.supported, XCB_ATOM_ATOM, 4096);
    auto check = askProperty(c_, root, a.supportingWmCheck, XCB_ATOM_WINDOW, 1);
    auto clients = askProperty(c_, root, a.clientList, XCB_ATOM_WINDOW, 65536);
    auto current = askProperty(c_, root, a.currentDesktop, XCB_ATOM_CARDINAL, 1);
    auto workArea = askProperty(c_, root, a.workArea, XCB_ATOM_CARDINAL, 4 * 64);
    auto rootGeometry = xcb_get_geometry(c_, root);
    xcb_randr_get_monitors_cookie_t monitors{};
    xcb_xinerama_query_screens_cookie_t heads{};
    if (randrMonitors_) monitors = xcb_randr_get_monitors(c_, root, 1);
    if (xinerama_) heads = xcb_xinerama_query_screens(c_);
    connection_.countRoundTrip();

    d.supported = readValues(c_, supported, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    const std::optional<std::uint32_t> checkWindow = readValue(c_, check, XCB_ATOM_WINDOW);
    d.clients = readValues(c_, clients, XCB_ATOM_WINDOW);
    clientListStale_ = false;
    const std::optional<std::vector<std::uint32_t>>& clientList = d.clients;
    const std::uint32_t desktopNumber = readValue(c_, current, XCB_ATOM_CARDINAL).value_or(0);
    const std::optional<std::vector<std::uint32_t>> workAreas = readValues(c_, workArea, XCB_ATOM_CARDINAL);
    double rootWidth = connection_.screen().width_in_pixels;
    double rootHeight = connection_.screen().height_in_pixels;
    if (auto g = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, rootGeometry)) {
        rootWidth = g->width;
        rootHeight = g->height;
    }

    std::vector<Frame> monitorFrames;
    if (randrMonitors_) {
        if (auto r = take<xcb_randr_get_monitors_reply_t>(c_, xcb_randr_get_monitors_reply, monitors)) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                const Frame f = rectFrame(m.x, m.y, m.width, m.height);
                if (m.primary) {
                    monitorFrames.insert(monitorFrames.begin(), f);
                } else {
                    monitorFrames.push_back(f);
                }
            }
        }
    }
    if (xinerama_) {
        if (auto r = take<xcb_xinerama_query_screens_reply_t>(c_, xcb_xinerama_query_screens_reply, heads)) {
            // Nested servers report one RandR monitor for several heads: the heads are the truth there.
            if (monitorFrames.size() <= 1 && r->number > 1) {
                monitorFrames.clear();
                const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(r.get());
                for (int i = 0; i < xcb_xinerama_query_screens_screen_info_length(r.get()); ++i) {
                    monitorFrames.push_back(rectFrame(info[i].x_org, info[i].y_org, info[i].width, info[i].height));
                }
            }
        }
    }
    // RandR lets anyone declare a monitor anywhere: only its part on the root window shows windows.
    const Frame rootFrame{0, 0, rootWidth, rootHeight};
    std::vector<Frame> onRoot;
    for (const Frame& monitor : monitorFrames) {
        if (const std::optional<Frame> part = intersection(monitor, rootFrame)) onRoot.push_back(*part);
    }
    monitorFrames = std::move(onRoot);
    if (monitorFrames.empty()) monitorFrames.push_back(rootFrame);

    // Second round trip: the check window's own check, and the panels' struts or GTK's work areas.
    xcb_get_property_cookie_t ownCheck{};
    if (checkWindow) ownCheck = askProperty(c_, *checkWindow, a.supportingWmCheck, XCB_ATOM_WINDOW, 1);
    const bool gtkAreas = std::find(d.supported.begin(), d.supported.end(), a.gtkWorkAreas) != d.supported.end();
    xcb_atom_t gtkAtom = XCB_ATOM_NONE;
    if (gtkAreas) {
        gtkAtom = connection_.atom("_GTK_WORKAREAS_D" + std::to_string(desktopNumber));
        if (std::find(gtkWorkAreaAtoms_.begin(), gtkWorkAreaAtoms_.end(), gtkAtom) == gtkWorkAreaAtoms_.end()) {
            gtkWorkAreaAtoms_.push_back(gtkAtom);
        }
    }
    xcb_get_property_cookie_t gtkCookie{};
    if (gtkAreas) gtkCookie = askProperty(c_, root, gtkAtom, XCB_ATOM_CARDINAL, 4 * 64);
    struct StrutCookies {
        xcb_window_t window;
        xcb_get_property_cookie_t partial, full;
    };
    std::vector<StrutCookies> strutCookies;
    if (!gtkAreas && clientList) {
        for (std::uint32_t w : *clientList) {
            strutCookies.push_back({w, askProperty(c_, w, a.strutPartial, XCB_ATOM_CARDINAL, 12),
                                    askProperty(c_, w, a.strut, XCB_ATOM_CARDINAL, 4)});
        }
    }
    connection_.countRoundTrip();

    d.ewmh = checkWindow && readValue(c_, ownCheck, XCB_ATOM_WINDOW) == checkWindow;
    std::optional<std::vector<Frame>> gtkFrames;
    if (gtkAreas) {
        if (auto v = readValues(c_, gtkCookie, XCB_ATOM_CARDINAL); v && !v->empty() && v->size() % 4 == 0) {
            gtkFrames.emplace();
            for (std::size_t i = 0; i < v->size(); i += 4) {
                gtkFrames->push_back(rectFrame((*v)[i], (*v)[i + 1], (*v)[i + 2], (*v)[i + 3]));
            }
        }
    }
    std::vector<Strut> struts;
    strutWindows_.clear();
    for (const StrutCookies& s : strutCookies) {
        auto partial = readExactly<12>(c_, s.partial, XCB_ATOM_CARDINAL);
        auto full = readExactly<4>(c_, s.full, XCB_ATOM_CARDINAL);
        if (partial) {
            struts.push_back(strutFromPartial({partial->begin(), partial->end()}));
        } else if (full) {
            struts.push_back(strutFromFull({full->begin(), full->end()}, rootWidth, rootHeight));
        } else {
            continue;
        }
        // A panel that changes its reservation tells through its own properties.
        selectEvents(s.window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        strutWindows_.push_back(s.window);
    }

    std::optional<Frame> oneWorkArea;
    if (workAreas && workAreas->size() >= 4 * (desktopNumber + 1)) {
        const std::size_t i = 4 * desktopNumber;
        oneWorkArea = rectFrame((*workAreas)[i], (*workAreas)[i + 1], (*workAreas)[i + 2], (*workAreas)[i + 3]);
    }
    for (const Frame& monitor : monitorFrames) {
        Frame visible = monitor;
        if (gtkFrames) {
            visible = visibleFromWorkAreas(monitor, *gtkFrames);
        } else if (clientList) {
            visible = visibleFromStruts(monitor, struts, rootWidth, rootHeight);
            // Panels that the manager draws itself have no strut; with one monitor its single work
            // area is exact and takes them into account.
            if (oneWorkArea && monitorFrames.size() == 1) visible = visibleFromWorkAreas(visible, {*oneWorkArea});
        } else if (oneWorkArea) {
            visible = visibleFromWorkAreas(monitor, {*oneWorkArea});
        }
        d.screens.push_back({monitor, visible});
    }
    xcb_flush(c_);
    return d;
}

// Takes the manager's word first, and only while it has proved to be running, as a dead manager's
// property would name an old window. The cached id lasts until observe resets it.
std::optional<xcb_window_t> X11WindowSystem::focusedClient(const Desktop& d) {
    const Atoms& a = *atoms_;
    const xcb_window_t root = connection_.root();
    if (d.ewmh && d.supports(a.activeWindow)) {
        if (!activeWindow_) {
            const auto active = askProperty(c_, root, a.activeWindow, XCB_ATOM_WINDOW, 1);
            connection_.countRoundTrip();
            // An absent property is stored as no window, so the cache is filled either way and the
            // question is not repeated.
            activeWindow_ = readValue(c_, active, XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
        }
        if (*activeWindow_ != XCB_WINDOW_NONE) return *activeWindow_;
    }

    // No active window published: the input focus, walked up to the window that the manager manages.
    const auto focus = xcb_get_input_focus(c_);
    connection_.countRoundTrip();
    const auto focused = take<xcb_get_input_focus_reply_t>(c_, xcb_get_input_focus_reply, focus);
    // Here the focus belongs to no particular window: it is unset, follows the pointer, or rests
    // on the root itself.
    if (!focused || focused->focus == XCB_WINDOW_NONE || focused->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focused->focus == root) {
        return std::nullopt;
    }
    xcb_window_t window = focused->focus;
    // Each level costs a round trip, and windows may be moved about in the tree meanwhile, so the
    // climb is bounded. With the focus in a text field inside a managed window, the first step
    // finds no WM_STATE, the second finds it on the parent and returns that one, not the manager's
    // frame around it.
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        const auto tree = xcb_query_tree(c_, window);
        const auto state = askProperty(c_, window, a.wmState, a.wmState, 2);
        connection_.countRoundTrip();
        const auto parent = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, tree);
        // Looked at before the parent, because a managed window may sit directly below the root.
        if (readPresent(c_, state)) return window;
        if (!parent) return std::nullopt;
        // A top-level window without WM_STATE is a window only where no manager runs.
        if (parent->parent == root) return d.ewmh ? std::nullopt : std::optional<xcb_window_t>(window);
        window = parent->parent;
    }
    return std::nullopt;
}

// Gathers a window's geometry, parent, extents and state in one round trip. The result is empty
// when one of the core replies is missing, which is what a destroyed window gives; missing
// properties merely leave zeros and unset flags.
std::optional<X11WindowSystem::WindowFacts> X11WindowSystem::readFacts(xcb_window_t window) {
    const Atoms& a = *atoms_;
    const xcb_window_t root = connection_.root();
    // Selected before anything is read, so that no change after this read goes unnoticed and a window
    // destroyed afterwards is always reported.
    selectEvents(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    const auto geometry = xcb_get_geometry(c_, window);
    // Geometry gives a position relative to the parent, which under most managers is the frame.
    // Translating the window's own (0, 0) gives the root coordinates that outerFrame works in.
    const auto position = xcb_translate_coordinates(c_, window, root, 0, 0);
    const auto tree = xcb_query_tree(c_, window);
    const auto attributes = xcb_get_window_attributes(c_, window);
    const auto frameExtents = askProperty(c_, window, a.frameExtents, XCB_ATOM_CARDINAL, 4);
    const auto gtkExtents = askProperty(c_, window, a.gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
    const auto state = askProperty(c_, window, a.state, XCB_ATOM_ATOM, 64);
    const auto type = askProperty(c_, window, a.windowType, XCB_ATOM_ATOM, 64);
    connection_.countRoundTrip();

    const auto g = take<xcb_get_geometry_reply_t>(c_, xcb_get_geometry_reply, geometry);
    const auto p = take<xcb_translate_coordinates_reply_t>(c_, xcb_translate_coordinates_reply, position);
    const auto t = take<xcb_query_tree_reply_t>(c_, xcb_query_tree_reply, tree);
    const auto w = take<xcb_get_window_attributes_reply_t>(c_, xcb_get_window_attributes_reply, attributes);
    WindowFacts f;
    f.frameExtents = extentsOf(readExactly<4>(c_, frameExtents, XCB_ATOM_CARDINAL));
    f.gtkExtents = extentsOf(readExactly<4>(c_, gtkExtents, XCB_ATOM_CARDINAL));
    const auto states = readValues(c_, state, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    const auto types = readValues(c_, type, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    // Tested only after the property replies have been collected too, so that none is left waiting
    // inside xcb.
    if (!g || !p || !t || !w) return std::nullopt;

    f.window = window;
    f.parent = t->parent;
    f.inner = {static_cast<double>(p->dst_x), static_cast<double>(p->dst_y), static_cast<double>(g->width),
               static_cast<double>(g->height)};
    f.borderWidth = g->border_width;
    for (std::uint32_t s : states) {
        // One maximized direction is enough: such a window still has to leave that state before it
        // can be placed freely.
        f.maximized |= s == a.maximizedVert || s == a.maximizedHorz;
        f.fullscreen |= s == a.fullscreen;
    }
    for (std::uint32_t k : types) f.notAWindow |= k == a.typeDesktop || k == a.typeDock;
    // Pop-up menus and tooltips bypass the manager; they are not windows to move.
    f.notAWindow |= w->override_redirect != 0;
    // A manager that wraps windows moves the frame, and the window inside may hear nothing of it,
    // so the frame's own notices are needed as well.
    if (f.parent != root) selectEvents(f.parent, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    return f;
}

// known_ holds one window at a time, and an empty argument clears it. The window replaced goes
// back to a smaller event mask, unless the client list or the struts still need its property
// changes.
void X11WindowSystem::remember(std::optional<WindowFacts> facts) {
    const xcb_window_t before = known_ ? known_->window : xcb_window_t{XCB_WINDOW_NONE};
    known_ = std::move(facts);
    // Only the window in view and the listed windows have their properties followed; every window read
    // keeps its destroy notice.
    if (before != XCB_WINDOW_NONE && (!known_ || known_->window != before) && !seen_.contains(before) &&
        std::find(strutWindows_.begin(), strutWindows_.end(), before) == strutWindows_.end()) {
        selectEvents(before, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
}

// A cached answer is good because observe drops it on a change. The pointer leads into known_ and
// is void once remember or observe replaces that; null means the window could not be read.
const X11WindowSystem::WindowFacts* X11WindowSystem::factsOf(xcb_window_t window) {
    if (!known_ || known_->window != window) remember(readFacts(window));
    return known_ && known_->window == window ? &*known_ : nullptr;
}

// Runs after each batch of events. The client list comes first, because followClients can fetch
// the active window in the same wait, and refreshFocused then finds it at hand.
void X11WindowSystem::refresh() {
    std::vector<WindowInfo> fresh = followClients();
    refreshFocused();
    // A report may end this object: nothing of it is used after one that did.
    const std::weak_ptr<int> alive = lifetime_;
    // Both the list and the weak pointer are locals, so the loop can still test them when a
    // listener has destroyed this object.
    for (const WindowInfo& info : fresh) {
        if (alive.expired()) return;
        appeared_.call(info);
    }
}

void X11WindowSystem::refreshFocused() {
    // Brings up to date what the delivered events made stale, so that the next key press finds it
    // current. A move in flight is read again when it is answered.
    if (pending_) return;
    const Desktop& d = desktop();
    if (!d.ewmh || !d.supports(atoms_->activeWindow)) return;
    // Nothing to fetch when no window is active, when the active one has already failed to be
    // read, or when its facts are the ones in known_.
    if (activeWindow_ && (*activeWindow_ == XCB_WINDOW_NONE || *activeWindow_ == unreadable_ ||
                          (known_ && known_->window == *activeWindow_))) {
        return;
    }
    // A window that cannot be read (gone, while the manager still names it) is not asked about again
    // until the active window changes: each attempt brings an error, and with it another batch.
    const std::optional<xcb_window_t> window = focusedClient(d);
    if (window && !factsOf(*window)) unreadable_ = *window;
    connection_.holdQueuedEvents();
}

std::optional<WindowRef> X11WindowSystem::focusedWindow() {
    std::optional<WindowRef> result;
    if (const std::optional<xcb_window_t> window = focusedClient(desktop())) {
        const WindowFacts* facts = factsOf(*window);
        // Desktops, docks and windows that bypass the manager are read and cached like others, but
        // never handed out as the focused window.
        if (facts && !facts->notAWindow) result = WindowRef{*window};
    }
    connection_.holdQueuedEvents();
    return result;
}

// A move still in flight is settled first, so the caller gets the frame that was asked for and not
// one caught half-way. After that it usually takes no request, as the facts are cached.
std::optional<Frame> X11WindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    const WindowFacts* facts = factsOf(static_cast<xcb_window_t>(window.id));
    connection_.holdQueuedEvents();
    if (!facts) return std::nullopt;
    return outerFrame(*facts);
}

// Asks the server, since a property notice says only that the value changed and not what it is
// now. A missing property or a vanished window counts as having left the state.
bool X11WindowSystem::stillMaximized(xcb_window_t window) {
    const Atoms& a = *atoms_;
    const auto cookie = askProperty(c_, window, a.state, XCB_ATOM_ATOM, 64);
    connection_.countRoundTrip();
    const auto states = readValues(c_, cookie, XCB_ATOM_ATOM);
    if (!states) return false;
    return std::any_of(states->begin(), states->end(), [&](std::uint32_t s) {
        return s == a.maximizedVert || s == a.maximizedHorz || s == a.fullscreen;
    });
}

// Returns the sequence number of whichever request was sent, so that the wait for an answer does
// not depend on the way chosen.
std::uint32_t X11WindowSystem::sendMove(xcb_window_t window, const Request& r) {
    const Desktop& d = desktop();
    if (d.ewmh && d.supports(atoms_->moveResize)) {
        // NorthWest gravity: x and y place the outer corner of the manager's frame, which is where the
        // window's own rectangle begins once the decorations are counted in.
        constexpr std::uint32_t northWest = XCB_GRAVITY_NORTH_WEST;
        // Bits 8 to 11 say that x, y, width and height are all given, and the low byte holds the
        // gravity. With gravity 1 and the source 2 in bits 12 and up, the first word is 0x2f01.
        constexpr std::uint32_t allFourGiven = 0xf00;
        constexpr std::uint32_t fromTool = 2u << 12;
        return sendMessage(window, atoms_->moveResize,
                           {northWest | allFourGiven | fromTool, static_cast<std::uint32_t>(r.x),
                            static_cast<std::uint32_t>(r.y), static_cast<std::uint32_t>(r.width),
                            static_cast<std::uint32_t>(r.height)});
    }
    // The server reads the values in the order of the mask's bits, so x, y, width and height must
    // stay in this order. A negative position travels as its two's complement: -5 as 0xFFFFFFFB.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                                    static_cast<std::uint32_t>(r.width), static_cast<std::uint32_t>(r.height)};
    return xcb_configure_window(c_, window,
                                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                    XCB_CONFIG_WINDOW_HEIGHT,
                                values)
        .sequence;
}

// The callback is called once with the resulting frame, or with nothing when the window cannot be
// read; it may run before this returns. If the window is destroyed while the move is in flight, it
// is not called at all.
void X11WindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    const auto id = static_cast<xcb_window_t>(window.id);
    // There is room for one move at a time, so an earlier one is answered before this one is set
    // up. That may run its callback.
    answerWithWhatWasAsked();
    const Desktop& d = desktop();
    const WindowFacts* facts = factsOf(id);
    if (!facts) {
        connection_.holdQueuedEvents();
        if (answer) answer(std::nullopt);
        return;
    }

    PendingMove move;
    move.window = id;
    move.asked = frame;
    move.answer = std::move(answer);
    // The request depends on the decorations as they are now; when a state has to be left first,
    // it is worked out again afterwards.
    aimAt(move, *facts);
    const Atoms& a = *atoms_;
    // A maximized or full-screen window ignores moves, and its decorations may change on leaving.
    move.leavingState = (facts->maximized || facts->fullscreen) && d.ewmh && d.supports(a.state);
    // Requests are compared below, not frames, so that rounding and clamping act on both sides
    // alike and half a pixel does not count as a move.
    const Frame current = outerFrame(*facts);
    if (!move.leavingState && move.request == requestFor(*facts, current)) {
        // Already there: a manager answers a move that changes nothing with silence, so none is awaited.
        // The request still goes, for the rare window that moved in a way not yet reported.
        sendMove(id, move.request);
        xcb_flush(c_);
        connection_.holdQueuedEvents();
        if (move.answer) move.answer(current);
        return;
    }

    if (move.leavingState) {
        constexpr std::uint32_t remove = 0;
        constexpr std::uint32_t fromTool = 2;  // the EWMH source indication of pagers and tools
        if (facts->maximized) {
            // One message can change two states, so both directions go together. A window that is
            // also full-screen gets a second message, and the later sequence number is the one
            // kept.
            move.sequence = sendMessage(id, a.state, {remove, a.maximizedVert, a.maximizedHorz, fromTool, 0});
        }
        if (facts->fullscreen) move.sequence = sendMessage(id, a.state, {remove, a.fullscreen, 0, fromTool, 0});
    } else {
        move.sequence = sendMove(id, move.request);
    }
    xcb_flush(c_);
    // Counted from the flush, when the request has actually left.
    move.deadline = Clock::now() + kMoveAnswerTimeout;
    pending_ = std::move(move);
    // Armed once pending_ is set, as the timer's callback works on pending_ alone.
    armBound(pending_->deadline);
    connection_.holdQueuedEvents();
}

// Keeps the facts next to the request made from them: observeMove compares sizes with them, and
// answerWithWhatWasAsked computes the new position from them. A window directly below the root has
// no frame to listen for.
void X11WindowSystem::aimAt(PendingMove& move, const WindowFacts& facts) const {
    move.facts = facts;
    move.frame = facts.parent == connection_.root() ? xcb_window_t{XCB_WINDOW_NONE} : facts.parent;
    move.request = requestFor(facts, move.asked);
}

// Ensures an answer when the manager stays silent or the window ends up elsewhere. A move that
// first leaves a state can use the bound twice, about 600 ms together.
void X11WindowSystem::armBound(Clock::time_point until) {
    // Rounded up, so that the timer does not fire before the deadline: 299.4 ms becomes 300. A
    // deadline already past gives 0 and not a negative wait.
    const auto wait = std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
    bound_ = runLoop_.repeatEvery(wait, [this] {
        // The timer repeats by nature; dropping it on the first tick makes it fire once.
        bound_.reset();
        if (!pending_) return;
        if (pending_->leavingState) {
            moveAfterLeavingState();
        } else {
            answerFromServer();
        }
    });
}

// The second half of a move out of a maximized or full-screen state. It comes from observeMove
// when both signs are there, or from the timer when they fail to come.
void X11WindowSystem::moveAfterLeavingState() {
    PendingMove& move = *pending_;
    // Cleared before the move goes out, so that events from here on are judged as answers to the
    // move.
    move.leavingState = false;
    // Read again: leaving the state may have changed the decorations.
    remember(readFacts(move.window));
    if (!known_ || known_->window != move.window) {
        answerFromServer();
        return;
    }
    aimAt(move, *known_);
    // The newer sequence number makes observeMove pass over configure notices that still belong to
    // leaving the state.
    move.sequence = sendMove(move.window, move.request);
    xcb_flush(c_);
    move.deadline = Clock::now() + kMoveAnswerTimeout;
    armBound(move.deadline);
    connection_.holdQueuedEvents();
}

// Used when waiting has ended: the client gets the frame as the server has it, whether or not it
// is the one asked for.
void X11WindowSystem::answerFromServer() { answerWith(readFacts(pending_->window)); }

void X11WindowSystem::answerWith(std::optional<WindowFacts> facts) {
    // Taken out and cleared before the callback runs, so that a callback asking for the next move
    // finds nothing in flight.
    PendingMove move = std::move(*pending_);
    pending_.reset();
    bound_.reset();
    remember(std::move(facts));
    connection_.holdQueuedEvents();
    std::optional<Frame> taken;
    // Stays empty when the window could not be read, which tells the client that it is gone.
    if (known_ && known_->window == move.window) taken = outerFrame(*known_);
    if (move.answer) move.answer(taken);
}

// Ends the wait without asking the server and stores the expected facts in known_, so that a quick
// series of moves does not pause for the manager each time. A configure notice arriving later
// resets them, and the next read brings the real ones.
void X11WindowSystem::answerWithWhatWasAsked() {
    if (!pending_) return;
    PendingMove move = std::move(*pending_);
    pending_.reset();
    bound_.reset();
    // Still waiting for the manager to leave the maximized state: the move goes now, after that request.
    if (move.leavingState) {
        move.sequence = sendMove(move.window, move.request);
        xcb_flush(c_);
    }
    // The manager carries out requests in order: until it reports, the window is where it was asked to go.
    WindowFacts f = move.facts;
    const Frame outer = outerFrame(f);
    // The request plus the GTK margin is the new outer corner, and the window shifts by its
    // distance from the old one. With an outer x of 98, an inner x of 100, no margin and 300
    // requested, the inner x becomes 302.
    f.inner.x += move.request.x + f.gtkExtents.left - outer.x;
    f.inner.y += move.request.y + f.gtkExtents.top - outer.y;
    f.inner.width = move.request.width;
    f.inner.height = move.request.height;
    f.maximized = f.fullscreen = false;
    remember(std::move(f));
    // The frame as the caller gave it, not a measured one.
    if (move.answer) move.answer(move.asked);
}

// Judges each event while a move is in flight; a move that gets no fitting event is left to the
// timer.
void X11WindowSystem::observeMove(const xcb_generic_event_t& event) {
    if (!pending_) return;
    PendingMove& move = *pending_;
    const std::uint8_t type = event.response_type & 0x7f;
    if (move.leavingState) {
        // Done once the state property no longer says so (managers touch it more than once around a
        // change) and the window has been given its size back: some managers do that after updating
        // the property, and a move that comes in between is undone.
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // Assigned afresh on each notice, so a state that is set again in between takes the
            // sign back.
            if (e.window == move.window && e.atom == atoms_->state) move.stateLeft = !stillMaximized(move.window);
        } else if (type == XCB_CONFIGURE_NOTIFY && sequenceReached(event.full_sequence, move.sequence)) {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            // The size is compared with the one the window had while maximized. A notice that only
            // repeats that size does not count, and neither does one from before the request.
            move.resized |= e.window == move.window &&
                            (e.width != move.facts.inner.width || e.height != move.facts.inner.height);
        }
        // The two signs may come in either order.
        if (move.stateLeft && move.resized) moveAfterLeavingState();
        return;
    }

    // Done once the window is where it was asked to be. A notice alone proves nothing: the manager may
    // be half-way (the frame moved, the window not yet resized), or still finishing the move before,
    // whose notices come after this request too. A window that takes another frame is read at the bound.
    if (type != XCB_CONFIGURE_NOTIFY || !sequenceReached(event.full_sequence, move.sequence)) return;
    const xcb_window_t window = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    if (window != move.window && window != move.frame) return;
    std::optional<WindowFacts> facts = readFacts(move.window);
    // Puts the window's present frame in the form of a request and compares it with the one sent.
    // A window that rounds its size to whole character cells may never match, and is then answered
    // at the bound.
    if (!facts || requestFor(*facts, outerFrame(*facts)) != move.request) return;
    answerWith(std::move(facts));
}

// Brings the client list, the windows' descriptions and the focus order up to date with as few
// waits as it can, and returns windows not seen before. The constructor ignores that result, but
// the call marks those windows as seen.
std::vector<WindowInfo> X11WindowSystem::followClients() {
    const Atoms& a = *atoms_;
    const xcb_window_t root = connection_.root();
    // Fills desktop_, which is used directly below. If it had to be read, the client list came
    // with it and is no longer stale.
    desktop();
    // The active window's change, asked with the client list when that is read on its own, else with the
    // windows' properties.
    const bool askActive = !activeWindow_ && desktop_->ewmh && desktop_->supports(a.activeWindow);
    xcb_get_property_cookie_t active{};
    if (askActive) active = askProperty(c_, root, a.activeWindow, XCB_ATOM_WINDOW, 1);
    bool activeRead = false;
    if (clientListStale_) {
        const auto clients = askProperty(c_, root, a.clientList, XCB_ATOM_WINDOW, 65536);
        connection_.countRoundTrip();
        desktop_->clients = readValues(c_, clients, XCB_ATOM_WINDOW);
        clientListStale_ = false;
        activeRead = askActive;
    }

    std::vector<xcb_window_t> toRead, fresh;
    // An unchanged list is skipped. A difference in order alone still stores the new list, but
    // leads to no reads for windows already described.
    if (desktop_->clients.value_or(std::vector<std::uint32_t>{}) != clientList_) {
        clientList_ = desktop_->clients.value_or(std::vector<std::uint32_t>{});
        const std::unordered_set<xcb_window_t> listed(clientList_.begin(), clientList_.end());
        std::erase_if(infos_, [&](const auto& entry) { return !listed.contains(entry.first); });
        // A panel no longer listed no longer reserves its edge.
        const auto unlisted = [&](xcb_window_t w) { return !listed.contains(w); };
        // After this desktop_ may be empty, so nothing further down may use it; the list was
        // copied into clientList_ for that reason as well.
        if (std::any_of(strutWindows_.begin(), strutWindows_.end(), unlisted)) desktop_.reset();
        for (xcb_window_t w : clientList_) {
            if (infos_.contains(w)) continue;
            // Selected before anything is read, so that a destruction afterwards is always reported.
            selectEvents(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
            toRead.push_back(w);
            // seen_ outlives a window's place in the list. One that is unlisted and later listed
            // again is read again but not reported as new; only forget makes its id new.
            if (seen_.insert(w).second) fresh.push_back(w);
        }
    }
    for (xcb_window_t w : staleInfos_) {
        // A window dropped from the list has no description left and is skipped. Newly listed ones
        // have none yet, so none is read twice.
        if (infos_.contains(w)) toRead.push_back(w);
    }
    staleInfos_.clear();

    const bool waited = readInfos(toRead);
    if (askActive) {
        // The active window's request went out earlier, so either of the other waits has already
        // covered it; only when neither took place is there a round trip to count.
        if (!waited && !activeRead) connection_.countRoundTrip();
        activeWindow_ = readValue(c_, active, XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE);
    }
    if (activeWindow_ && seen_.contains(*activeWindow_) &&
        (focusOrder_.empty() || focusOrder_.front() != *activeWindow_)) {
        // Moves the active window to the front: with 3, 5, 8 in the order and 8 active, it becomes
        // 8, 3, 5. Erasing first keeps each window in the order once.
        std::erase(focusOrder_, *activeWindow_);
        focusOrder_.insert(focusOrder_.begin(), *activeWindow_);
    }
    connection_.holdQueuedEvents();

    std::vector<WindowInfo> appeared;
    for (xcb_window_t w : fresh) {
        // A window destroyed while it was being read has no description and is not announced;
        // panels and desktops have one but are left out as well.
        if (auto it = infos_.find(w); it != infos_.end() && !it->second.desktopPart) {
            appeared.push_back(it->second.info);
        }
    }
    return appeared;
}

// Sends ten requests for each window before reading the first reply, so the wait is the same for
// one window as for fifty. Returns whether it waited, which followClients needs for its own count.
bool X11WindowSystem::readInfos(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return false;
    const Atoms& a = *atoms_;
    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t gtkId, wmClass, netName, name, types, transient, hints, strutPartial, strut;
    };
    constexpr std::uint32_t kTextItems = 1024;  // 4 KiB of text
    constexpr auto any = static_cast<xcb_atom_t>(XCB_GET_PROPERTY_TYPE_ANY);
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows) {
        // The values fill Asked in the order of its fields. The text is asked for with any type,
        // since programs store it under several, and the struts with no items at all, because only
        // their presence matters here.
        asked.push_back({w, xcb_get_window_attributes(c_, w), askProperty(c_, w, a.gtkApplicationId, any, kTextItems),
                         askProperty(c_, w, XCB_ATOM_WM_CLASS, any, kTextItems),
                         askProperty(c_, w, a.netWmName, any, kTextItems),
                         askProperty(c_, w, XCB_ATOM_WM_NAME, any, kTextItems),
                         askProperty(c_, w, a.windowType, XCB_ATOM_ATOM, 64),
                         askProperty(c_, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1),
                         askProperty(c_, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 18),
                         askProperty(c_, w, a.strutPartial, XCB_ATOM_CARDINAL, 0),
                         askProperty(c_, w, a.strut, XCB_ATOM_CARDINAL, 0)});
    }
    connection_.countRoundTrip();
    bool newStrut = false;
    for (const Asked& q : asked) {
        const auto attributes = take<xcb_get_window_attributes_reply_t>(c_, xcb_get_window_attributes_reply,
                                                                        q.attributes);
        const std::string gtkId = textOf(readText(c_, q.gtkId));
        const std::string windowClass = classOf(readText(c_, q.wmClass));
        const std::optional<std::string> netName = readText(c_, q.netName);
        const std::string name = textOf(readText(c_, q.name));
        const auto types = readValues(c_, q.types, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
        const bool transient = readValue(c_, q.transient, XCB_ATOM_WINDOW).value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE;
        const bool fixed = fixedSize(readValues(c_, q.hints, XCB_ATOM_WM_SIZE_HINTS));
        const bool partialStrut = readPresent(c_, q.strutPartial);
        // The partial strut is read in its own statement and this one comes first in the
        // condition, so both replies are collected whatever the answers are.
        const bool strut = readPresent(c_, q.strut) || partialStrut;
        newStrut |= strut && std::find(strutWindows_.begin(), strutWindows_.end(), q.window) == strutWindows_.end();
        // Checked after the other replies have been taken. Missing attributes mean the window is
        // gone, and forgetting it clears its place in seen_ too.
        if (!attributes) {
            forget(q.window);
            continue;
        }
        WindowInfo info{WindowRef{q.window}};
        info.appId = gtkId.empty() ? windowClass : gtkId;
        // The newer title property wins as soon as it exists, even when it is empty; the old one
        // serves only in its absence.
        info.title = netName ? textOf(netName) : name;
        // The first type the program lists that this program knows decides: programs add vendor types
        // before it, and NORMAL after it for managers that do not know the one they prefer.
        const auto kind = std::find_if(types.begin(), types.end(), [&](std::uint32_t t) {
            return t == a.typeNormal ||
                   std::find(a.typesNotNormal.begin(), a.typesNotNormal.end(), t) != a.typesNotNormal.end();
        });
        // A list of a vendor type, DIALOG and NORMAL gives DIALOG, so the window is a dialog. A
        // window with no known type is neither, and the other conditions decide whether it can be
        // placed.
        const bool mainWindow = kind != types.end() && *kind == a.typeNormal;
        const bool dialog = kind != types.end() && !mainWindow;
        info.placeable = !dialog && !transient && !fixed && attributes->override_redirect == 0;
        // Unlike the choice above, a desktop or dock type counts at whatever place in the list it
        // stands.
        const bool desktopPart = std::any_of(types.begin(), types.end(),
                                             [&](std::uint32_t t) { return t == a.typeDesktop || t == a.typeDock; });
        infos_[q.window] = {std::move(info), desktopPart};
    }
    // A panel new to the list reserves an edge of the screens.
    if (newStrut) desktop_.reset();
    return true;
}

// clientList_ may still name the window until the manager publishes a new list; windows() passes
// over it, as it has no description any more.
void X11WindowSystem::forget(xcb_window_t window) {
    seen_.erase(window);
    infos_.erase(window);
    staleInfos_.erase(window);
    std::erase(focusOrder_, window);
}

// Answers from what followClients has gathered, without asking the server. Windows that had the
// focus come first, the latest at the front, then the rest from the newest down: with a focus
// order of 8, 3 and a client list of 3, 5, 7, 8 the result is 8, 3, 7, 5.
std::vector<WindowInfo> X11WindowSystem::windows() {
    std::vector<WindowInfo> result;
    result.reserve(infos_.size());
    std::unordered_set<xcb_window_t> listed;
    const auto add = [&](xcb_window_t w) {
        const auto it = infos_.find(w);
        // The set is asked last, so a window enters it only when it is really added, and the
        // second loop skips those the first has placed.
        if (it != infos_.end() && !it->second.desktopPart && listed.insert(w).second) result.push_back(it->second.info);
    };
    for (xcb_window_t w : focusOrder_) add(w);
    // The manager lists windows in the order they were first mapped, so going backwards puts the
    // newest first.
    for (auto w = clientList_.rbegin(); w != clientList_.rend(); ++w) add(*w);
    return result;
}

// Called from refresh once the batch that brought the window has been handled, so its description
// is already complete and windows() includes it.
std::unique_ptr<Subscription> X11WindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::x11
