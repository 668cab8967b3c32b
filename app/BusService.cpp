// The tray program's interface on the session bus: run an action, a shortcut or a layout, list the shortcuts and
// the open windows, save them as a layout, reload, show the editor.
#include "app/BusService.hpp"

#include "actions/AppPlaces.hpp"
#include "app/BusNames.hpp"
#include "app/QtBusConnection.hpp"
#include "app/Version.hpp"
#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "config/ActionWords.hpp"
#include "editor/ActionCatalog.hpp"
#include "keys/ShortcutLookup.hpp"
#include "platform/linux/EntryWatch.hpp"
#include "platform/linux/SessionBusJoin.hpp"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {
namespace {

const char* const kIntrospection = R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.quoril.Qorl1">
    <method name="RunAction"><arg name="action" type="s" direction="in"/></method>
    <method name="RunShortcut"><arg name="keys" type="s" direction="in"/></method>
    <method name="ListShortcuts"><arg name="shortcuts" type="a(ss)" direction="out"/></method>
    <method name="RunLayout"><arg name="name" type="s" direction="in"/></method>
    <method name="ListWindows"><arg name="windows" type="a(ss)" direction="out"/></method>
    <method name="SaveLayout">
      <arg name="name" type="s" direction="in"/><arg name="keys" type="s" direction="in"/>
      <arg name="existing" type="s" direction="in"/><arg name="saved" type="a(ss)" direction="out"/>
    </method>
    <method name="Reload"/>
    <method name="ShowEditor"/>
    <method name="Activate"><arg name="activation_token" type="s" direction="in"/></method>
    <property name="Version" type="s" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
)xml";

// How long the bus has to answer one attempt at joining (connect, hello, the name). A bus that is only slow is
// caught by the next attempt; a stopped one holds up no one, since attempts run on a thread of their own.
constexpr std::chrono::milliseconds kJoinBound{3000};
// While off the bus, how often it is looked for: a socket file's coming is also watched for, and then only
// whether the file is there is looked at between attempts.
constexpr std::chrono::milliseconds kRetry{500};

struct UnrefMessage {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

// The one string argument of a call, looked at no further than `bound` bytes: a longer text is refused
// without being read, so a call costs the tray at most a bounded piece of work.
struct Text {
    std::string_view view;
    bool tooLong = false;
};
Text boundedArgument(DBusMessage* message, std::size_t bound) {
    const char* text = "";
    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    const std::size_t size = strnlen(text, bound + 1);
    return {std::string_view(text, std::min(size, bound)), size > bound};
}

void appendString(DBusMessageIter* iter, const std::string& text) {
    const char* bytes = text.c_str();
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &bytes);
}

// The text when it is valid UTF-8; else its ASCII with every other byte as U+FFFD.
std::string validUtf8(const std::string& text) {
    if (unicode::isValidUtf8(text)) return text;
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

void appendVersion(DBusMessageIter* iter) {
    DBusMessageIter variant;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "s", &variant);
    appendString(&variant, version);
    dbus_message_iter_close_container(iter, &variant);
}

class LibdbusBusService final : public BusService {
public:
    LibdbusBusService(BusServiceHandlers handlers, RunLoop& runLoop)
        : handlers_(std::move(handlers)),
          runLoop_(runLoop),
          address_(sessionBusAddress()),
          socketPath_(busSocketPath(address_)) {}

    // One attempt at a time, its outcome taken on this thread.
    void tryToJoin() {
        if (join_ || connection_ || !lastAttempt_.expired()) return;
        join_ = std::make_unique<SessionBusJoin>(address_, bus::service, kJoinBound);
        lastAttempt_ = join_->lifetime();
        join_->deliverThrough(runLoop_, [this](BusJoinOutcome outcome) {
            join_.reset();
            took(std::move(outcome), true);
        });
    }

    std::optional<Problem> waitForFirstAnswer() override {
        if (!join_) {
            if (connection_) return std::nullopt;
            return Problem{Problem::Kind::noBus, "the session bus is not joined yet"};
        }
        BusJoinOutcome outcome = join_->wait();
        join_.reset();
        return took(std::move(outcome), false);
    }

private:
    // The outcome of an attempt put in force and told, except what is the caller's to tell (not `tell`); the
    // problem, nothing when joined.
    std::optional<Problem> took(BusJoinOutcome outcome, bool tell) {
        using Kind = BusJoinOutcome::Kind;
        if (outcome.kind == Kind::joined) {
            std::optional<std::string> unserved = serve(std::move(outcome.connection));
            if (!unserved) return joined();
            outcome = {Kind::noBus, nullptr, std::move(*unserved)};
        }
        const Problem problem{outcome.kind == Kind::nameTaken  ? Problem::Kind::nameTaken
                              : outcome.kind == Kind::noAnswer ? Problem::Kind::noAnswer
                                                               : Problem::Kind::noBus,
                              std::move(outcome.problem)};
        const bool told = tell || problem.kind == Problem::Kind::noBus;
        if (problem.kind == Problem::Kind::nameTaken) {
            retry_.reset();
            socketWatch_.reset();
            if (told) {
                handlers_.log(wasOn_ ? "back on the session bus, but another program owns " + std::string(bus::service) +
                                           ": commands go to it, not to this one"
                                     : "commands such as `qorl run` cannot reach this program: " + problem.text);
            }
            return problem;
        }
        keepTrying();
        // A line when off the bus from the start, and when the bus stops answering; none for each retry, and
        // none for a bus not back yet after the line saying it went away.
        const bool worthALine = said_.empty() ? !wasOn_ || problem.kind == Problem::Kind::noAnswer
                                              : problem.kind == Problem::Kind::noAnswer && said_ != problem.text;
        if (worthALine) {
            if (told) {
                handlers_.log(wasOn_ ? problem.text + "; commands reach this program again once it answers"
                                     : "commands such as `qorl run` cannot reach this program: " + problem.text);
            }
            said_ = problem.text;
        }
        return problem;
    }

    std::optional<Problem> joined() {
        retry_.reset();
        socketWatch_.reset();
        if (wasOn_) {
            handlers_.log("back on the session bus; commands reach this program again");
        } else if (!said_.empty()) {
            handlers_.log("on the session bus now; commands such as `qorl run` reach this program");
        }
        wasOn_ = true;
        said_.clear();
        return std::nullopt;
    }

    // Serves the object on the joined connection; the reason when it cannot.
    std::optional<std::string> serve(BusConnection joined) {
        static const DBusObjectPathVTable table{nullptr, &LibdbusBusService::handle, nullptr, nullptr, nullptr, nullptr};
        if (!dbus_connection_register_object_path(joined.get(), bus::path, &table, this)) {
            return "the object " + std::string(bus::path) + " could not be registered";
        }
        std::string error;
        connection_ = QtBusConnection::adopt(std::move(joined), error);
        if (!connection_) return error;
        connection_->onClosed([this] { lost(); });
        return std::nullopt;
    }

    void lost() {
        connection_.reset();
        handlers_.log("the session bus has gone away; commands such as `qorl run` reach this program again as "
                      "soon as it is back");
        said_.clear();
        keepTrying();
    }

    // Looks for the bus until joined: at once when its socket file comes, and every kRetry (only when that
    // file is there, for an address that names one). Without an address, libdbus's autolaunch, which starts
    // a program, is tried once.
    void keepTrying() {
        if (address_.starts_with("autolaunch:")) return;
        if (!retry_) {
            retry_ = runLoop_.repeatEvery(kRetry, [this] {
                std::error_code ignored;
                if (!socketPath_ || std::filesystem::exists(*socketPath_, ignored)) tryToJoin();
            });
        }
        if (socketPath_ && !socketWatch_) socketWatch_ = watchForEntry(runLoop_, *socketPath_, [this] { tryToJoin(); });
    }

    static DBusHandlerResult handle(DBusConnection* connection, DBusMessage* message, void* data) {
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        auto* service = static_cast<LibdbusBusService*>(data);
        service->handling_ = connection;
        Message reply = service->answer(message);
        service->handling_ = nullptr;
        if (std::exchange(service->answeredLater_, false)) return DBUS_HANDLER_RESULT_HANDLED;
        if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
        if (!dbus_message_get_no_reply(message)) dbus_connection_send(connection, reply.get(), nullptr);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    static Message error(DBusMessage* message, const char* name, const std::string& text) {
        return Message(dbus_message_new_error(message, name, text.c_str()));
    }

    static bool is(DBusMessage* message, const char* interface, const char* member, const char* signature) {
        const char* given = dbus_message_get_interface(message);
        return (given == nullptr || std::strcmp(given, interface) == 0) &&
               std::strcmp(dbus_message_get_member(message), member) == 0 && dbus_message_has_signature(message, signature);
    }

    Message answer(DBusMessage* message) {
        if (is(message, bus::interface, "RunAction", "s")) {
            const Text text = boundedArgument(message, ActionWords::maxWordSize);
            if (text.tooLong) return error(message, bus::invalidAction, ActionWords::tooLong());
            auto action = ActionWords::parseObject(text.view);
            if (!action) return error(message, bus::invalidAction, action.error());
            handlers_.run(ShortcutBinding{"", std::move(action).value()});
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, bus::interface, "RunShortcut", "s")) {
            const Text keys = boundedArgument(message, ShortcutLookup::maxKeysSize);
            if (keys.tooLong) {
                return error(message, bus::noSuchShortcut,
                             "Keys of more than " + std::to_string(ShortcutLookup::maxKeysSize) + " bytes are no shortcut.");
            }
            const std::vector<ShortcutBinding> shortcuts = handlers_.shortcuts();
            const auto found = ShortcutLookup::find(shortcuts, keys.view);
            if (!found) return error(message, bus::noSuchShortcut, found.error());
            handlers_.run(**found);
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, bus::interface, "ListShortcuts", "")) {
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const ShortcutBinding& binding : handlers_.shortcuts()) {
                pairs.emplace_back(binding.keys, ActionCatalog::title(binding.action));
            }
            return listed(message, pairs);
        }
        if (is(message, bus::interface, "RunLayout", "s")) {
            const Text name = boundedArgument(message, bus::maxLayoutNameSize);
            if (name.tooLong) {
                return error(message, bus::noSuchLayout,
                             "Names of more than " + std::to_string(bus::maxLayoutNameSize) + " bytes are no layout's.");
            }
            const std::vector<Layout> layouts = handlers_.layouts();
            // Named as a user calls it: "Coding" runs the layout "coding".
            const Layout* found = AppPlaces::findLayout(layouts, name.view);
            if (found == nullptr) return error(message, bus::noSuchLayout, noSuchLayout(name.view, layouts));
            handlers_.runLayout(*found);
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, bus::interface, "ListWindows", "")) {
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const WindowInfo& window : handlers_.windows()) pairs.emplace_back(window.appId, window.title);
            return listed(message, pairs);
        }
        if (is(message, bus::interface, "SaveLayout", "sss")) return saveLayout(message);
        if (is(message, bus::interface, "Reload", "")) {
            handlers_.reload();
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, bus::interface, "ShowEditor", "")) {
            handlers_.showEditor({});
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, bus::interface, "Activate", "s")) {
            // Handed to the desktop as it is, so it must look like what desktops make: printable ASCII.
            const Text token = boundedArgument(message, bus::maxActivationTokenSize);
            const bool printable = std::all_of(token.view.begin(), token.view.end(),
                                               [](char c) { return c > ' ' && c < 0x7f; });
            if (token.tooLong || !printable) {
                return error(message, bus::invalidToken,
                             "An activation token is printable ASCII of at most " +
                                 std::to_string(bus::maxActivationTokenSize) + " bytes.");
            }
            handlers_.showEditor(std::string(token.view));
            return Message(dbus_message_new_method_return(message));
        }
        if (is(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect", "")) {
            Message reply(dbus_message_new_method_return(message));
            dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &kIntrospection, DBUS_TYPE_INVALID);
            return reply;
        }
        if (const char* interface = dbus_message_get_interface(message);
            interface != nullptr && std::strcmp(interface, DBUS_INTERFACE_PROPERTIES) == 0) {
            return property(message);
        }
        return error(message, DBUS_ERROR_UNKNOWN_METHOD,
                     "Quoril has no method " + unicode::logQuote(dbus_message_get_member(message)) +
                         " taking these arguments.");
    }

    // The open windows saved as a layout: a row for each place (its app, where), then one for each window left
    // out (no app, the sentence).
    Message saveLayout(DBusMessage* message) {
        const char* name = "";
        const char* keys = "";
        const char* existing = "";
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &keys, DBUS_TYPE_STRING,
                              &existing, DBUS_TYPE_INVALID);
        if (strnlen(name, bus::maxLayoutNameSize + 1) > bus::maxLayoutNameSize) {
            return error(message, bus::cannotSaveLayout,
                         "Names of more than " + std::to_string(bus::maxLayoutNameSize) + " bytes are no layout's.");
        }
        if (strnlen(keys, ShortcutLookup::maxKeysSize + 1) > ShortcutLookup::maxKeysSize) {
            return error(message, bus::cannotSaveLayout,
                         "Keys of more than " + std::to_string(ShortcutLookup::maxKeysSize) + " bytes are no shortcut.");
        }
        const bool replace = std::strcmp(existing, bus::replaceExisting) == 0;
        if (!replace && std::strcmp(existing, bus::refuseExisting) != 0) {
            return error(message, DBUS_ERROR_INVALID_ARGS, "The third argument is \"refuse\" or \"replace\".");
        }
        // Answered when the windows have been read, which on some desktops takes a report of theirs first.
        answeredLater_ = true;
        auto later = std::make_shared<LaterAnswer>(handling_, message);
        handlers_.saveLayout(LayoutSaveRequest{name, keys, replace},
                             [later](const Expected<SavedLayout, LayoutSaveRefusal>& saved) {
                                 later->send(savedAnswer(later->call(), saved));
                             });
        return nullptr;
    }

    static Message savedAnswer(DBusMessage* message, const Expected<SavedLayout, LayoutSaveRefusal>& saved) {
        if (!saved) {
            return error(message,
                         saved.error().kind == LayoutSaveRefusal::Kind::nameTaken ? bus::layoutExists : bus::cannotSaveLayout,
                         saved.error().text);
        }
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const AppPlace& place : saved->layout.places) {
            std::string where = ActionCatalog::title(place.action);
            if (place.display) where += " on display " + std::to_string(*place.display);
            pairs.emplace_back(place.app, std::move(where));
        }
        for (const std::string& sentence : saved->leftOut) pairs.emplace_back("", sentence);
        return listed(message, pairs);
    }

    // The answer to a call, sent once the program has it, on the connection the call came by if it is still open;
    // a call whose answer never came (the desktop did not report) is answered with an error when forgotten.
    class LaterAnswer {
    public:
        LaterAnswer(DBusConnection* connection, DBusMessage* call)
            : connection_(dbus_connection_ref(connection)), call_(dbus_message_ref(call)) {}
        ~LaterAnswer() {
            if (!sent_) send(error(call_, bus::cannotSaveLayout, "The desktop did not report its windows in time."));
            dbus_message_unref(call_);
            dbus_connection_unref(connection_);
        }
        LaterAnswer(const LaterAnswer&) = delete;
        LaterAnswer& operator=(const LaterAnswer&) = delete;

        DBusMessage* call() const noexcept { return call_; }
        void send(Message reply) {
            sent_ = true;
            if (reply && !dbus_message_get_no_reply(call_) && dbus_connection_get_is_connected(connection_)) {
                dbus_connection_send(connection_, reply.get(), nullptr);
            }
        }

    private:
        DBusConnection* connection_;
        DBusMessage* call_;
        bool sent_ = false;
    };

    // An a(ss) answer; texts from windows' titles are not always valid UTF-8, which the bus refuses.
    static Message listed(DBusMessage* message, const std::vector<std::pair<std::string, std::string>>& pairs) {
        Message reply(dbus_message_new_method_return(message));
        DBusMessageIter top, array;
        dbus_message_iter_init_append(reply.get(), &top);
        dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "(ss)", &array);
        for (const auto& [first, second] : pairs) {
            DBusMessageIter pair;
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pair);
            appendString(&pair, validUtf8(first));
            appendString(&pair, validUtf8(second));
            dbus_message_iter_close_container(&array, &pair);
        }
        dbus_message_iter_close_container(&top, &array);
        return reply;
    }

    static Message property(DBusMessage* message) {
        const char* interface = "";
        const char* name = "";
        DBusMessageIter arguments;
        if (dbus_message_iter_init(message, &arguments) && dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&arguments, &interface);
            if (dbus_message_iter_next(&arguments) && dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&arguments, &name);
            }
        }
        const bool ours = std::strcmp(interface, bus::interface) == 0;
        if (is(message, DBUS_INTERFACE_PROPERTIES, "Get", "ss") && ours && std::strcmp(name, "Version") == 0) {
            Message reply(dbus_message_new_method_return(message));
            DBusMessageIter top;
            dbus_message_iter_init_append(reply.get(), &top);
            appendVersion(&top);
            return reply;
        }
        if (is(message, DBUS_INTERFACE_PROPERTIES, "GetAll", "s")) {
            Message reply(dbus_message_new_method_return(message));
            DBusMessageIter top, all;
            dbus_message_iter_init_append(reply.get(), &top);
            dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "{sv}", &all);
            if (ours) {
                DBusMessageIter entry;
                dbus_message_iter_open_container(&all, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                appendString(&entry, "Version");
                appendVersion(&entry);
                dbus_message_iter_close_container(&all, &entry);
            }
            dbus_message_iter_close_container(&top, &all);
            return reply;
        }
        if (is(message, DBUS_INTERFACE_PROPERTIES, "Set", "ssv")) {
            return error(message, DBUS_ERROR_PROPERTY_READ_ONLY, "The properties of Quoril can be read, not set.");
        }
        return error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "Quoril has the one property Version.");
    }

    BusServiceHandlers handlers_;
    RunLoop& runLoop_;
    const std::string address_;
    const std::optional<std::filesystem::path> socketPath_;
    std::unique_ptr<QtBusConnection> connection_;
    std::unique_ptr<SessionBusJoin> join_;
    std::weak_ptr<const void> lastAttempt_;  // until its thread has ended too
    std::unique_ptr<RunLoopRegistration> retry_;
    std::unique_ptr<RunLoopRegistration> socketWatch_;
    bool wasOn_ = false;  // joined once: a later join is a return
    DBusConnection* handling_ = nullptr;  // the connection of the call being answered
    bool answeredLater_ = false;          // the call being answered is answered later, by a LaterAnswer
    std::string said_;    // what the log last said about being off the bus, since the last join or loss
};

}  // namespace

std::string noSuchLayout(std::string_view name, const std::vector<Layout>& layouts) {
    std::string text = "No layout is named '" + unicode::logQuote(name) + "'";
    if (layouts.empty()) return text + ": the config file has no layouts.";
    text += "; the config file has ";
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        text += (i == 0 ? "'" : (i + 1 == layouts.size() ? " and '" : ", '")) + unicode::logQuote(layouts[i].name) + "'";
    }
    return text + ".";
}

std::unique_ptr<BusService> BusService::start(BusServiceHandlers handlers, RunLoop& runLoop) {
    auto service = std::make_unique<LibdbusBusService>(std::move(handlers), runLoop);
    service->tryToJoin();
    return service;
}

}  // namespace qorl
