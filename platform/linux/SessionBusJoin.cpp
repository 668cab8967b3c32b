// Joining the session bus on a thread of its own (connect, hello, a name), cut off when the bus does not answer.
#include "platform/linux/SessionBusJoin.hpp"

#include "platform/linux/BusError.hpp"

#include <dbus/dbus.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace qorl {
namespace {

struct UnrefMessage {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

std::string withinWords(std::chrono::milliseconds bound) {
    const long long seconds = (bound.count() + 999) / 1000;
    return "within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

void CloseBusConnection::operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        std::error_code ignored;
        if (std::filesystem::is_socket(socket, ignored)) {
            char* escaped = dbus_address_escape_value(socket.c_str());
            if (escaped != nullptr) {
                std::string address = std::string("unix:path=") + escaped;
                dbus_free(escaped);
                return address;
            }
        }
    }
    return "autolaunch:";
}

std::optional<std::filesystem::path> busSocketPath(const std::string& address) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    BusError error;
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error.value)) return std::nullopt;
    std::optional<std::filesystem::path> path;
    if (count > 0 && std::string_view(dbus_address_entry_get_method(entries[0])) == "unix") {
        if (const char* value = dbus_address_entry_get_value(entries[0], "path")) path = value;
    }
    dbus_address_entries_free(entries);
    return path;
}

// Shared by the attempt's thread and its owner, and freed by whichever lets go last.
struct SessionBusJoin::State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;       // the thread has left its outcome
    bool cut = false;        // the deadline passed, or the owner went
    bool delivered = false;  // the owner took the outcome
    int socket = -1;         // the connection's, while the thread may wait on it
    BusJoinOutcome outcome;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // readable once done
    std::chrono::milliseconds bound;
    std::chrono::steady_clock::time_point deadline;

    explicit State(std::chrono::milliseconds b) : bound(b), deadline(std::chrono::steady_clock::now() + b) {}
    ~State() {
        if (wake >= 0) ::close(wake);
    }

    BusJoinOutcome noAnswer() const {
        return {BusJoinOutcome::Kind::noAnswer, nullptr,
                "the session bus took the connection but did not answer " + withinWords(bound)};
    }

    // A shut socket wakes the thread from any wait in libdbus with the connection ended.
    void cutOff() {
        const std::lock_guard lock(mutex);
        cut = true;
        if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
    }

    // The time left, as libdbus takes it: at least a millisecond.
    int remaining() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
    }

    void finish(BusJoinOutcome result) {
        {
            const std::lock_guard lock(mutex);
            socket = -1;
            // Whatever came after the cut came on a socket that may be shut.
            outcome = cut ? noAnswer() : std::move(result);
            done = true;
        }
        finished.notify_all();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }

    // A call to the bus itself, answered in the time left; the reply, or the failure as an outcome.
    Message ask(DBusConnection* connection, DBusMessage* call, BusJoinOutcome& failure) const {
        BusError error;
        Message reply(dbus_connection_send_with_reply_and_block(connection, call, remaining(), &error.value));
        if (!reply) {
            const bool late = error.is(DBUS_ERROR_NO_REPLY) || error.is(DBUS_ERROR_TIMEOUT);
            failure = late ? noAnswer() : BusJoinOutcome{BusJoinOutcome::Kind::noBus, nullptr, error.message()};
        }
        return reply;
    }

    void join(const std::string& address, const std::string& name) {
        BusError error;
        BusConnection connection(dbus_connection_open_private(address.c_str(), &error.value));
        if (!connection) return finish({BusJoinOutcome::Kind::noBus, nullptr, error.message()});
        dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
        {
            const std::lock_guard lock(mutex);
            if (cut) return;  // finished by the owner's cut
            dbus_connection_get_socket(connection.get(), &socket);
        }
        BusJoinOutcome failure;
        Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
        Message welcome = ask(connection.get(), hello.get(), failure);
        if (!welcome) return finish(std::move(failure));
        const char* unique = nullptr;
        if (!dbus_message_get_args(welcome.get(), nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) ||
            !dbus_bus_set_unique_name(connection.get(), unique)) {
            return finish({BusJoinOutcome::Kind::noBus, nullptr, "the session bus gave no name to the connection"});
        }
        if (!name.empty()) {
            Message request(
                dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName"));
            const char* text = name.c_str();
            const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
            dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID);
            Message granted = ask(connection.get(), request.get(), failure);
            if (!granted) return finish(std::move(failure));
            dbus_uint32_t answer = 0;
            dbus_message_get_args(granted.get(), nullptr, DBUS_TYPE_UINT32, &answer, DBUS_TYPE_INVALID);
            if (answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
                return finish({BusJoinOutcome::Kind::nameTaken, nullptr, "another program owns the name " + name});
            }
        }
        finish({BusJoinOutcome::Kind::joined, std::move(connection), {}});
    }
};

SessionBusJoin::SessionBusJoin(const std::string& address, std::string name, std::chrono::milliseconds bound)
    : state_(std::make_shared<State>(bound)) {
    // The connection is made on the attempt's thread and used on others afterwards.
    if (!dbus_threads_init_default() || state_->wake < 0) {
        state_->finish({BusJoinOutcome::Kind::noBus, nullptr, "out of memory"});
        return;
    }
    // Never joined: the thread may sit in the system's connect for as long as the bus lets it.
    std::thread([state = state_, address, name = std::move(name)] { state->join(address, name); }).detach();
}

SessionBusJoin::~SessionBusJoin() {
    done_.reset();
    deadline_.reset();
    state_->cutOff();
}

void SessionBusJoin::deliverThrough(RunLoop& runLoop, std::function<void(BusJoinOutcome)> onDone) {
    onDone_ = std::move(onDone);
    if (state_->wake >= 0) done_ = runLoop.watchReadable(state_->wake, [this] { deliver(); });
    deadline_ = runLoop.repeatEvery(std::chrono::milliseconds(state_->remaining()), [this] {
        // The timer's own callback ends the timer, so nothing of the callback is used after.
        SessionBusJoin* self = this;
        self->deadline_.reset();
        self->state_->cutOff();
        self->deliver();
    });
}

void SessionBusJoin::deliver() {
    BusJoinOutcome outcome;
    {
        const std::lock_guard lock(state_->mutex);
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(state_->wake, &count, sizeof count);
        if (state_->delivered) return;
        // Cut off before the thread had a socket to shut: it may wait on the system's connect for long.
        if (!state_->done && !(state_->cut && state_->socket < 0)) return;
        state_->delivered = true;
        outcome = state_->done ? std::move(state_->outcome) : state_->noAnswer();
    }
    const auto onDone = onDone_;
    onDone(std::move(outcome));
}

BusJoinOutcome SessionBusJoin::wait() {
    std::unique_lock lock(state_->mutex);
    const bool done = state_->finished.wait_until(lock, state_->deadline, [this] { return state_->done; });
    state_->delivered = true;
    if (done) return std::move(state_->outcome);
    lock.unlock();
    state_->cutOff();
    return state_->noAnswer();
}

}  // namespace qorl
