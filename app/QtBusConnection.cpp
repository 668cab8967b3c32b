// A private libdbus connection to the session bus, read, written and dispatched by Qt's event loop.
#include "app/QtBusConnection.hpp"

#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

namespace qorl {
namespace {

// libdbus may take a watch or a timeout away from inside its own callback, so the Qt object is silenced
// at once and deleted when control is back in the loop.
template <typename QtObject>
void retire(QtObject* object) {
    if (object == nullptr) return;
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    if constexpr (std::is_same_v<QtObject, QSocketNotifier>) {
        object->setEnabled(false);
    } else {
        object->stop();
    }
    object->deleteLater();
}

// A watch's notifiers: one for reading, one for writing, as its flags ask.
struct Notifiers {
    std::array<QSocketNotifier*, 2> byCondition{};
};

void retireNotifiers(void* data) {
    auto* notifiers = static_cast<Notifiers*>(data);
    for (QSocketNotifier* notifier : notifiers->byCondition) retire(notifier);
    delete notifiers;
}

void retireTimer(void* data) { retire(static_cast<QTimer*>(data)); }

}  // namespace

struct QtBusConnection::State {
    DBusConnection* connection = nullptr;
    // The receiver of every queued call: destroyed with the state, so that none runs after it.
    QObject context;
    bool dispatchQueued = false;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    std::function<void()> closed;

    // One message per turn of the loop; dispatching is never done from inside a libdbus callback.
    void queueDispatch() {
        if (dispatchQueued) return;
        dispatchQueued = true;
        QMetaObject::invokeMethod(&context, [this] {
            dispatchQueued = false;
            if (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) queueDispatch();
        }, Qt::QueuedConnection);
    }

    static dbus_bool_t addWatch(DBusWatch* watch, void* data) {
        auto* state = static_cast<State*>(data);
        auto* notifiers = new Notifiers;
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        const std::array<std::pair<unsigned, QSocketNotifier::Type>, 2> kinds{
            {{DBUS_WATCH_READABLE, QSocketNotifier::Read}, {DBUS_WATCH_WRITABLE, QSocketNotifier::Write}}};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const auto [condition, type] = kinds[i];
            if ((flags & condition) == 0) continue;
            auto* notifier = new QSocketNotifier(fd, type);
            notifier->setEnabled(dbus_watch_get_enabled(watch));
            QObject::connect(notifier, &QSocketNotifier::activated, &state->context, [state, watch, condition] {
                dbus_watch_handle(watch, condition);
                state->queueDispatch();
            });
            notifiers->byCondition[i] = notifier;
        }
        dbus_watch_set_data(watch, notifiers, &retireNotifiers);
        return TRUE;
    }

    static void removeWatch(DBusWatch* watch, void*) { dbus_watch_set_data(watch, nullptr, nullptr); }

    static void toggleWatch(DBusWatch* watch, void*) {
        auto* notifiers = static_cast<Notifiers*>(dbus_watch_get_data(watch));
        if (notifiers == nullptr) return;
        for (QSocketNotifier* notifier : notifiers->byCondition) {
            if (notifier != nullptr) notifier->setEnabled(dbus_watch_get_enabled(watch));
        }
    }

    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* data) {
        auto* state = static_cast<State*>(data);
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, &state->context, [state, timeout] {
            dbus_timeout_handle(timeout);
            state->queueDispatch();
        });
        dbus_timeout_set_data(timeout, timer, &retireTimer);
        toggleTimeout(timeout, data);
        return TRUE;
    }

    static void removeTimeout(DBusTimeout* timeout, void*) { dbus_timeout_set_data(timeout, nullptr, nullptr); }

    static void toggleTimeout(DBusTimeout* timeout, void*) {
        auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout));
        if (timer == nullptr) return;
        if (dbus_timeout_get_enabled(timeout)) {
            timer->start(dbus_timeout_get_interval(timeout));
        } else {
            timer->stop();
        }
    }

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

std::unique_ptr<QtBusConnection> QtBusConnection::open(std::string& error) {
    DBusError failure;
    dbus_error_init(&failure);
    // Private, so that closing it touches no connection that another part of the process shares.
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    if (connection == nullptr) {
        error = failure.message != nullptr ? failure.message : "the session bus cannot be reached";
        dbus_error_free(&failure);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    auto state = std::make_unique<State>();
    state->connection = connection;
    State* raw = state.get();
    if (!dbus_connection_add_filter(connection, &State::filter, raw, nullptr) ||
        !dbus_connection_set_watch_functions(connection, &State::addWatch, &State::removeWatch, &State::toggleWatch, raw,
                                             nullptr) ||
        !dbus_connection_set_timeout_functions(connection, &State::addTimeout, &State::removeTimeout,
                                               &State::toggleTimeout, raw, nullptr)) {
        error = "out of memory";
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    dbus_connection_set_dispatch_status_function(connection, &State::dispatchStatusChanged, raw, nullptr);
    // Messages may have come with the hello.
    raw->queueDispatch();
    return std::unique_ptr<QtBusConnection>(new QtBusConnection(std::move(state)));
}

QtBusConnection::QtBusConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}

QtBusConnection::~QtBusConnection() {
    // Closing calls back into the state to take the watches away, so it goes before the state.
    dbus_connection_close(state_->connection);
    dbus_connection_remove_filter(state_->connection, &State::filter, state_.get());
    dbus_connection_set_dispatch_status_function(state_->connection, nullptr, nullptr, nullptr);
    dbus_connection_set_watch_functions(state_->connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(state_->connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(state_->connection);
}

DBusConnection* QtBusConnection::get() const noexcept { return state_->connection; }

void QtBusConnection::onClosed(std::function<void()> callback) { state_->closed = std::move(callback); }

}  // namespace qorl
