// A light client of the session bus for the command line: one method call, answered within a bound.
#include "platform/linux/SessionBusClient.hpp"

#include "platform/linux/BusError.hpp"
#include "platform/linux/SessionBusJoin.hpp"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace qorl {
namespace {

struct UnrefMessage {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};

// Reads leniently: a reply that is not an array gives no pairs, and a struct field that is missing
// or not a string stays empty. A struct of "a" and the number 5 gives ("a", "").
std::vector<std::pair<std::string, std::string>> pairsOf(DBusMessage* reply) {
    std::vector<std::pair<std::string, std::string>> pairs;
    DBusMessageIter top;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY) return pairs;
    DBusMessageIter array;
    dbus_message_iter_recurse(&top, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        DBusMessageIter fields;
        dbus_message_iter_recurse(&array, &fields);
        const char* texts[2] = {"", ""};
        for (const char*& text : texts) {
            if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) break;
            // This yields a pointer into the reply's own memory, so the text is copied into the
            // pair while the reply is still alive.
            dbus_message_iter_get_basic(&fields, &text);
            dbus_message_iter_next(&fields);
        }
        pairs.emplace_back(texts[0], texts[1]);
        dbus_message_iter_next(&array);
    }
    return pairs;
}

}  // namespace

Expected<BusReply, BusFailure> callOnSessionBus(const BusCall& call, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A private connection, so that closing it here leaves nothing shared behind; joined on a thread of its
    // own, since libdbus would wait for good on a bus that takes the connection and never answers.
    BusJoinOutcome joined = SessionBusJoin(sessionBusAddress(), "", timeout).wait();
    if (!joined.connection) return unexpected(BusFailure{BusFailure::Kind::noBus, "", joined.problem});
    const BusConnection connection = std::move(joined.connection);

    std::unique_ptr<DBusMessage, UnrefMessage> message(dbus_message_new_method_call(
        call.service.c_str(), call.path.c_str(), call.interface.c_str(), call.method.c_str()));
    if (!message) return unexpected(BusFailure{BusFailure::Kind::refused, "", "out of memory"});
    for (const std::string& argument : call.arguments) {
        const char* text = argument.c_str();
        if (!dbus_validate_utf8(text, nullptr) || std::strlen(text) != argument.size() ||
            !dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
            return unexpected(BusFailure{BusFailure::Kind::refused, "", "an argument is not valid UTF-8 text"});
        }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    BusError error;
    std::unique_ptr<DBusMessage, UnrefMessage> reply(dbus_connection_send_with_reply_and_block(
        connection.get(), message.get(), static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1)),
        &error.value));
    if (!reply) {
        const std::string name = error.name();
        const bool absent = name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER;
        return unexpected(BusFailure{absent ? BusFailure::Kind::notRunning : BusFailure::Kind::refused, name,
                                     error.message()});
    }
    return BusReply{pairsOf(reply.get())};
}

}  // namespace qorl
