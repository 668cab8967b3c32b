// A private libdbus connection to the session bus: read on a thread of its own, handled on the event loop's.
#include "app/QtBusConnection.hpp"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace qorl {

struct QtBusConnection::State {
    DBusConnection* connection = nullptr;
    int wake = -1;  // an eventfd: the reader looks at the flags below again
    std::atomic<bool> wantRead{false}, wantWrite{false}, stop{false};
    std::thread reader;
    // The receiver of every queued call: destroyed with the state, so that none runs after it.
    QObject context;
    std::atomic<bool> dispatchQueued{false};
    std::function<void()> closed;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    ~State() {
        if (wake >= 0) ::close(wake);
    }

    void wakeReader() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }

    // Reads and writes whenever libdbus wants to and the socket lets it. libdbus stops wanting to read
    // while 63 MB of received messages are alive, and wants to again when the event loop's thread has
    // released them: the flags and the wake-up make that safe from any thread.
    void read() {
        const int fd = [this] {
            int socket = -1;
            dbus_connection_get_unix_fd(connection, &socket);
            return socket;
        }();
        while (!stop) {
            std::array<pollfd, 2> fds{{{fd, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0},
                                       {wake, POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[1].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wake, &count, sizeof count);
            }
            if (stop) break;
            if (fds[0].revents == 0) continue;
            const bool open = dbus_connection_read_write(connection, 0);
            // Reading and writing alone do not report what came in, the end included.
            if (dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_DATA_REMAINS) queueDispatch();
            if (!open) break;
        }
    }

    // One message per turn of the loop, on the loop's thread; never from inside a libdbus callback.
    void queueDispatch() {
        if (dispatchQueued.exchange(true)) return;
        QMetaObject::invokeMethod(&context, [this] {
            dispatchQueued = false;
            if (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) queueDispatch();
        }, Qt::QueuedConnection);
    }

    // libdbus calls these from whichever thread holds the connection; they only set flags.
    static void noteWatch(DBusWatch* watch, void* data, bool present) {
        auto* state = static_cast<State*>(data);
        const unsigned flags = dbus_watch_get_flags(watch);
        const bool enabled = present && dbus_watch_get_enabled(watch);
        if (flags & DBUS_WATCH_READABLE) state->wantRead = enabled;
        if (flags & DBUS_WATCH_WRITABLE) state->wantWrite = enabled;
        state->wakeReader();
    }
    static dbus_bool_t addWatch(DBusWatch* watch, void* data) {
        noteWatch(watch, data, true);
        return TRUE;
    }
    static void removeWatch(DBusWatch* watch, void* data) { noteWatch(watch, data, false); }
    static void toggleWatch(DBusWatch* watch, void* data) { noteWatch(watch, data, true); }

    static void dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data) {
        if (status == DBUS_DISPATCH_DATA_REMAINS) static_cast<State*>(data)->queueDispatch();
    }

    // The owner hears of the end from the loop, where it may destroy this connection.
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* data) {
        auto* state = static_cast<State*>(data);
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            // Queued on the application rather than on the context, which the callback may destroy.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [state, alive = std::weak_ptr<int>(state->lifetime)] {
                if (!alive.lock()) return;
                if (auto closed = std::exchange(state->closed, nullptr)) closed();
            }, Qt::QueuedConnection);
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

std::unique_ptr<QtBusConnection> QtBusConnection::adopt(BusConnection joined, std::string& error) {
    DBusConnection* connection = joined.get();
    auto state = std::make_unique<State>();
    state->connection = connection;
    state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    State* raw = state.get();
    if (state->wake < 0 || !dbus_connection_add_filter(connection, &State::filter, raw, nullptr) ||
        !dbus_connection_set_watch_functions(connection, &State::addWatch, &State::removeWatch, &State::toggleWatch, raw,
                                             nullptr)) {
        error = "the connection to the session bus could not be set up";
        return nullptr;
    }
    joined.release();
    dbus_connection_set_dispatch_status_function(connection, &State::dispatchStatusChanged, raw, nullptr);
    state->reader = std::thread([raw] { raw->read(); });
    // Messages may have come while joining.
    raw->queueDispatch();
    return std::unique_ptr<QtBusConnection>(new QtBusConnection(std::move(state)));
}

QtBusConnection::QtBusConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

QtBusConnection::~QtBusConnection() {
    state_->stop = true;
    state_->wakeReader();
    state_->reader.join();
    dbus_connection_remove_filter(state_->connection, &State::filter, state_.get());
    dbus_connection_set_dispatch_status_function(state_->connection, nullptr, nullptr, nullptr);
    dbus_connection_close(state_->connection);
    dbus_connection_set_watch_functions(state_->connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(state_->connection);
}

DBusConnection* QtBusConnection::get() const noexcept { return state_->connection; }

void QtBusConnection::onClosed(std::function<void()> callback) { state_->closed = std::move(callback); }

}  // namespace qorl
