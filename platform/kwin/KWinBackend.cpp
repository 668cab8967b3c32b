// Quoril on KWin: its script, loaded over the session bus, hands over each press with the active window
// and the screens, and carries out the move; KDE's shortcut service owns the keys.
#include "platform/kwin/KWinBackend.hpp"

#include "platform/Files.hpp"
#include "platform/kwin/KWinKeys.hpp"
#include "platform/kwin/KWinScript.hpp"

#include <nlohmann/json.hpp>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QKeySequence>
#include <QStringList>

#include <charconv>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qorl::kwin {
namespace {

using namespace std::chrono_literals;

// Puts an object on the session bus for KWin's script to call, and loads that script through
// KWin's scripting interface. keyTaps() makes the Tap, which has the main script loaded; the
// script's Ready starts a check of the keys KDE really gave. A press runs through ScriptObject and
// pressed() to the client, and the moves asked for meanwhile return as JSON in the reply to that
// call. Actions from elsewhere wait for a one-shot script that reports like a press. These paths
// share tap_, inPress_ and oneShotName_, and a returning KWin gets the main script again.
const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kObjectPath = QStringLiteral("/org/quoril/Qorl/KWin");
// The same name is written out in introspect(), and handleMessage() turns away calls to any other
// interface.
const QString kInterface = QStringLiteral("org.quoril.Qorl.KWin1");
// Two names, because loadScript() first unloads whatever runs under the name it is given: a
// one-shot script must not take the shortcuts down with it.
constexpr const char* kMainScript = "quoril";
constexpr const char* kOneShotScript = "quoril-once";
// KWin answers its bus at once; the bound keeps a stuck compositor from holding the program.
constexpr int kCallTimeoutMs = 1000;
// How long a loaded script may take to report that it runs.
constexpr std::chrono::milliseconds kReadyBound = 3000ms;
// How long an action from the menu or a command waits for the active window.
constexpr std::chrono::milliseconds kOneShotBound = 1000ms;
// How long, and how often, a KWin that has come back is asked whether it serves scripting yet.
constexpr std::chrono::milliseconds kScriptingBound = 10000ms;
// At this pace a returning KWin is asked at most about 100 times within the bound, and less often
// when the calls themselves take long.
constexpr std::chrono::milliseconds kScriptingPoll = 100ms;

// Holds the caller until KWin answers or the bound ends. A timeout is returned as an error
// message, so failed() covers it too.
QDBusMessage callKWin(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kKWinService, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

const QString kShortcutService = QStringLiteral("org.kde.kglobalaccel");
const QString kShortcutInterface = QStringLiteral("org.kde.KGlobalAccel");
// The component KDE files a KWin script's shortcuts under, and the prefix of the program's own.
const QString kScriptComponent = QStringLiteral("kwin");
const QString kOwnPrefix = QStringLiteral("Quoril: ");

QDBusMessage callShortcutService(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kShortcutService, QStringLiteral("/kglobalaccel"),
                                                          kShortcutInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

// The keys KDE's shortcut service gave the action, by the first key of each sequence: `shortcut` (KDE
// Frameworks 5) answers a list of key codes (ai), `shortcutKeys` (6) a list of key sequences (a(ai)). Any
// other answer is read as no key; it is never walked as a shape it does not have.
QList<int> keysOf(const QDBusMessage& reply) {
    QList<int> found;
    if (failed(reply) || reply.arguments().isEmpty()) return found;
    const QVariant value = reply.arguments().first();
    // QtDBus leaves a list of numbers packed in a QDBusArgument. A plain value, such as a single
    // number or text, is unpacked already and holds no list to walk.
    if (!value.canConvert<QDBusArgument>()) return found;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    const bool sequences = signature == QLatin1String("a(ai)");
    if (!sequences && signature != QLatin1String("ai")) return found;
    argument.beginArray();
    while (!argument.atEnd()) {
        int key = 0;
        if (sequences) {
            QList<int> sequence;
            argument.beginStructure();
            argument >> sequence;
            argument.endStructure();
            // An empty sequence gives 0 here, which the test below drops as "no key". Two
            // sequences, one starting with a key and one all zeros, thus give a list of one.
            key = sequence.value(0);
        } else {
            argument >> key;
        }
        if (key != 0) found << key;
    }
    argument.endArray();
    return found;
}

// Every other action that KDE's shortcut service gives the key to, as "Name (Component)". The service gives
// one key to two actions of one component (KWin's own and a script's) rather than refusing the second, so
// it is asked, not trusted. It reads a key sequence as exactly four codes (fewer end KWin 5.27), and a
// match type as a structure of one.
std::vector<std::string> otherHolders(int key, const QString& ownName) {
    // The arguments are packed by hand, because an ordinary list in a QVariant would go out
    // without the structure around it.
    QDBusArgument sequence;
    sequence.beginStructure();
    sequence.beginArray(QMetaType::fromType<int>());
    sequence << key << 0 << 0 << 0;
    sequence.endArray();
    sequence.endStructure();
    QDBusArgument equal;
    equal.beginStructure();
    equal << 0;
    equal.endStructure();
    const QDBusMessage reply = callShortcutService(QStringLiteral("globalShortcutsByKey"),
                                                   {QVariant::fromValue(sequence), QVariant::fromValue(equal)});
    std::vector<std::string> holders;
    // A service that cannot answer yields no holders, so a conflict is reported only when one was
    // really named.
    if (failed(reply) || reply.arguments().isEmpty()) return holders;
    const QVariant value = reply.arguments().first();
    if (!value.canConvert<QDBusArgument>()) return holders;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Six texts and two lists of numbers, in the order the loop below reads them. The signature is
    // compared first, as reading on with another shape would go wrong.
    if (argument.currentSignature() != QLatin1String("a(ssssssaiai)")) return holders;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, friendlyName, component, componentFriendlyName, context, contextFriendlyName;
        QList<int> keys, defaultKeys;
        argument.beginStructure();
        argument >> name >> friendlyName >> component >> componentFriendlyName >> context >> contextFriendlyName >> keys >>
            defaultKeys;
        argument.endStructure();
        // The asking action holds the key itself and is no conflict. Both parts are compared,
        // since another component may have an action of the same name.
        if (component == kScriptComponent && name == ownName) continue;
        holders.push_back((friendlyName.isEmpty() ? name : friendlyName).toStdString() + " (" +
                          (componentFriendlyName.isEmpty() ? component : componentFriendlyName).toStdString() + ")");
    }
    argument.endArray();
    return holders;
}

}  // namespace

// The object the script reports to.
class ScriptObject final : public QDBusVirtualObject {
public:
    explicit ScriptObject(KWinBackend& backend) : backend_(backend) {}

    // Only describes the object to those who ask. Calls are sorted by handleMessage() alone, so a
    // method added or changed has to be entered in both.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.quoril.Qorl.KWin1\">"
            "<method name=\"Pressed\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/>"
            "<arg direction=\"out\" type=\"s\"/></method>"
            "<method name=\"Placed\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/></method>"
            "<method name=\"Gone\"><arg direction=\"in\" type=\"s\"/></method>"
            "<method name=\"Appeared\"><arg direction=\"in\" type=\"s\"/><arg direction=\"out\" type=\"s\"/></method>"
            "<method name=\"Focused\"><arg direction=\"in\" type=\"s\"/></method>"
            "<method name=\"Changed\"><arg direction=\"in\" type=\"s\"/></method>"
            "<method name=\"Ready\"><arg direction=\"in\" type=\"s\"/></method>"
            "</interface>");
    }

    // Returning false leaves the message unhandled, and QtDBus then answers the caller with an
    // error. All else is passed to the backend before the reply is built.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface) return false;
        const QVariantList arguments = message.arguments();
        // A missing argument reads as empty text instead of running past the list.
        const auto text = [&](int i) { return i < arguments.size() ? arguments[i].toString() : QString(); };
        QVariantList reply;
        const QString member = message.member();
        if (member == QLatin1String("Pressed")) {
            reply << backend_.pressed(text(0), text(1));
        } else if (member == QLatin1String("Placed")) {
            backend_.placed(text(0), text(1));
        } else if (member == QLatin1String("Gone")) {
            backend_.gone(text(0));
        } else if (member == QLatin1String("Appeared")) {
            reply << backend_.appeared(text(0));
        } else if (member == QLatin1String("Focused")) {
            backend_.focused(text(0));
        } else if (member == QLatin1String("Changed")) {
            backend_.changed(text(0));
        } else if (member == QLatin1String("Ready")) {
            backend_.ready(text(0));
        } else {
            return false;
        }
        if (!message.isReplyRequired()) return true;
        // Sent only after the backend has finished, which is how the script gets the moves of a
        // press in the answer to that press. For methods without a result the reply is empty.
        QDBusMessage answer = message.createReply(reply);
        QDBusConnection(connection).send(answer);
        return true;
    }

private:
    KWinBackend& backend_;
};

// Ties one client to the backend for as long as it lives: making it sets tap_, destroying it takes
// the script and KDE's record of the shortcuts away. The backend does the work and keeps its
// per-listener state here.
class KWinBackend::Tap final : public KeyTap {
public:
    Tap(KWinBackend& backend, KeyTapClient& client) : backend_(backend), client_(client) { backend_.tap_ = this; }
    ~Tap() override {
        // Cleared first: with no tap, releaseUnboundShortcuts() finds nothing to keep and
        // unregisters every action with the program's prefix.
        backend_.tap_ = nullptr;
        backend_.unloadScript(kMainScript);
        // KDE's shortcut service keeps a removed action's keys from every other program until told.
        backend_.releaseUnboundShortcuts();
    }

    // Nothing is left to do, as keyTaps() has had the script loaded before it hands out the tap.
    void enable() override {}
    // The shortcuts are part of the script's text, so a change to any of them means a new script
    // in place of the old.
    void claimsChanged() override { backend_.loadMainScript(); }
    void retryUnavailable() override { backend_.checkShortcutsTaken(); }

    struct Bound {
        ParsedHotKey hotKey;
        std::string keys;  // the shortcut's text in the config
        std::string kde;   // the keys in KDE's text
        // Used when the service gave the action no key at all: it is then the only way to ask who
        // has the key.
        int asked = 0;     // the key code KDE's shortcut service files them under
    };

    KeyTapClient& client() { return client_; }
    // By KDE's name of the action.
    std::map<std::string, Bound> bound;
    // Unlike `bound`, this survives a reload, so a conflict is logged once and a key that becomes
    // free can be reported as available again.
    std::set<std::string> refused;    // shortcut texts reported unavailable
    std::set<std::string> unnamable;  // shortcut texts reported once

private:
    KWinBackend& backend_;
    KeyTapClient& client_;
};

// Does nothing on the bus yet. start() has to succeed before a tap is made, or keyTaps() turns the
// client away.
KWinBackend::KWinBackend(KWinWindowSystem& windows, RunLoop& runLoop, std::filesystem::path scriptFolder, Log log)
    : windows_(windows), runLoop_(runLoop), scriptFolder_(std::move(scriptFolder)), log_(std::move(log)) {}

KWinBackend::~KWinBackend() {
    lifetime_.reset();
    // The timers' callbacks use this object, so they are stopped before the rest is taken down.
    readyBound_.reset();
    scriptingAwaited_.reset();
    oneShotBound_.reset();
    // A name still set means that a one-shot script was loaded and has not reported.
    if (!oneShotName_.empty()) unloadScript(kOneShotScript);
    watcher_.reset();
    if (object_) QDBusConnection::sessionBus().unregisterObject(kObjectPath);
}

bool KWinBackend::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    object_ = std::make_unique<ScriptObject>(*this);
    if (!bus.isConnected() || !bus.registerVirtualObject(kObjectPath, object_.get())) {
        // An empty object_ is how keyTaps() later knows that no script could reach this program.
        object_.reset();
        return false;
    }
    // Both directions matter: leaving stops the timers, and coming back loads the script into a
    // KWin that knows nothing of it.
    auto watcher = std::make_unique<QDBusServiceWatcher>(
        kKWinService, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered,
                     [this, alive = std::weak_ptr<int>(lifetime_)] { if (alive.lock()) kwinAppeared(); });
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceUnregistered,
                     [this, alive = std::weak_ptr<int>(lifetime_)] { if (alive.lock()) kwinLeft(); });
    watcher_ = std::move(watcher);
    return true;
}

KeyTapFactory KWinBackend::keyTaps() {
    return [this](KeyTapClient& client) -> KeyTapMade {
        if (!object_) {
            return unexpected(std::string("cannot serve KWin's script on the session bus, so no shortcut or action can "
                                          "work; start qorl-tray again once the session bus runs"));
        }
        // The script's name and tap_ exist once, so a second tap would replace the first one's
        // shortcuts.
        if (tap_) return unexpected(std::string("KWin has Quoril's script loaded for another listener already"));
        // Made before the script is loaded, since loadMainScript() takes the claims from tap_,
        // which the Tap's constructor sets.
        auto tap = std::make_unique<Tap>(*this, client);
        // A failed load is only logged and the tap is made all the same: it stays in place for
        // kwinAppeared() to load the script later.
        loadMainScript();
        return std::unique_ptr<KeyTap>(std::move(tap));
    };
}

// Goes through five steps, each of which needs the one before: ask KWin, unload a namesake, write
// the file, load it, run it. The first failure is logged and ends it.
bool KWinBackend::loadScript(const std::string& name, const std::string& text) {
    const QString qname = QString::fromStdString(name);
    // A script of this name is a leftover of a run that ended without unloading it, or the one replaced.
    const QDBusMessage loaded = callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                         QStringLiteral("isScriptLoaded"), {qname});
    if (failed(loaded)) {
        log_("qorl: KWin does not answer on the session bus (" + loaded.errorMessage().toStdString() +
             "); the shortcuts come back when it does");
        return false;
    }
    // Has to come before the file is written, because unloadScript() also deletes the file of that
    // name.
    if (!loaded.arguments().isEmpty() && loaded.arguments().first().toBool()) unloadScript(name);

    const std::filesystem::path file = scriptFolder_ / ("qorl-kwin-" + name + ".js");
    if (auto written = writeFileAtomically(file, text, LinkAtPath::replace); !written) {
        log_("qorl: cannot write the KWin script: " + written.error());
        return false;
    }
    // KWin is given a path and reads the file itself, so the text must be complete on disk by now.
    const QDBusMessage id = callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                     QStringLiteral("loadScript"), {QString::fromStdString(file.string()), qname});
    // KWin answers with the script's number. A failed call and an empty answer are turned into -1,
    // so one test covers these and a negative number from KWin.
    const int number = failed(id) || id.arguments().isEmpty() ? -1 : id.arguments().first().toInt();
    if (number < 0) {
        log_("qorl: KWin did not load Quoril's script " + file.string() +
             (failed(id) ? ": " + id.errorMessage().toStdString() : std::string()));
        return false;
    }
    // Plasma 6 puts a loaded script under /Scripting, 5.27 at the root.
    const QString script = QString::number(number);
    // Script 3 is tried as /Scripting/Script3 and then as /3; only when both fail has it not
    // started.
    if (failed(callKWin(QStringLiteral("/Scripting/Script") + script, QStringLiteral("org.kde.kwin.Script"),
                        QStringLiteral("run"), {})) &&
        failed(callKWin(QStringLiteral("/") + script, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {}))) {
        log_("qorl: KWin loaded Quoril's script but did not start it");
        return false;
    }
    return true;
}

// The answer is not looked at: a script that is not loaded, or a KWin that is gone, leaves nothing
// to unload. A missing file is ignored for the same reason.
void KWinBackend::unloadScript(const std::string& name) {
    callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"),
             {QString::fromStdString(name)});
    std::error_code ignored;
    std::filesystem::remove(scriptFolder_ / ("qorl-kwin-" + name + ".js"), ignored);
}

void KWinBackend::loadMainScript() {
    // KWin can come back while no listener exists, and then there are no claims to load.
    if (!tap_) return;
    std::vector<KWinShortcut> shortcuts;
    std::set<std::string> kdeKeysTaken;
    // Rebuilt from the claims each time, so a press under the name of a dropped shortcut finds
    // nothing.
    tap_->bound.clear();
    for (const ClaimedShortcut& claim : tap_->client().claimedShortcuts()) {
        auto keys = kdeKeys(claim.hotKey);
        if (!keys) {
            // insert() reports true only the first time, so reloading does not log the same
            // shortcut again.
            if (tap_->unnamable.insert(std::string(claim.keys)).second) {
                log_("qorl: the shortcut '" + std::string(claim.keys) + "' cannot be given to KDE: " + keys.error());
            }
            continue;
        }
        // The first of two shortcuts with the same keys takes them, as it would a key press.
        if (!kdeKeysTaken.insert(*keys).second) continue;
        // One name serves as KDE's action, as the key in `bound` and as what the script sends with
        // a press; pressed() depends on the three being equal.
        const std::string name = shortcutName(claim.keys);
        shortcuts.push_back({name, name, *keys});
        // Gives the key and its modifiers as one number, the form the shortcut service uses:
        // Ctrl+A is 0x04000000 and 0x41, together 0x04000041. PortableText reads the names in
        // their English form whatever the user's language.
        const int asked = QKeySequence::fromString(QString::fromStdString(*keys), QKeySequence::PortableText)[0].toCombined();
        tap_->bound.emplace(name, Tap::Bound{claim.hotKey, std::string(claim.keys), *keys, asked});
    }
    // The connection's unique bus name goes into the script, so its calls reach this very process.
    const std::string service = QDBusConnection::sessionBus().baseService().toStdString();
    if (!loadScript(kMainScript, kwinScript(service, shortcuts))) return;
    // Follows a successful load only. If the claims were A and B and are now just A, this makes
    // KDE forget B; after a failed load the old registrations stay.
    releaseUnboundShortcuts();
    // The repeating timer is used for one shot: its callback stops it first, and ready() stops it
    // earlier when the script reports.
    readyBound_ = runLoop_.repeatEvery(kReadyBound, [this] {
        readyBound_.reset();
        if (readyLogged_) return;
        readyLogged_ = true;
        log_("qorl: KWin loaded Quoril's script, but it did not start; KWin's own log says why");
    });
}

void KWinBackend::ready(const QString& windows) {
    readyBound_.reset();
    auto listed = readAppWindows(windows.toStdString());
    if (listed) {
        windows_.windowsListed(*listed);
    } else {
        log_("qorl: KWin's script reported windows that cannot be read: " + listed.error());
    }
    // Also done when the window list could not be read, as the shortcuts do not depend on it.
    checkShortcutsTaken();
}

// Compares what KDE's service gave each action with who else holds the key, and tells the client
// the outcome. It runs once the script is ready and again whenever the client wants refused
// shortcuts retried.
void KWinBackend::checkShortcutsTaken() {
    if (!tap_) return;
    for (const auto& [name, bound] : tap_->bound) {
        const QString qname = QString::fromStdString(name);
        // The service knows an action by four texts: component, action, and the display name of
        // each.
        const QStringList action{kScriptComponent, qname, QStringLiteral("KWin"), qname};
        QDBusMessage reply = callShortcutService(QStringLiteral("shortcut"), {action});
        // The older call is tried first and the newer one only if it fails; keysOf() reads the
        // answer of either.
        if (failed(reply)) reply = callShortcutService(QStringLiteral("shortcutKeys"), {action});
        if (failed(reply)) continue;  // no shortcut service to ask: nothing is known to be refused
        const QList<int> given = keysOf(reply);
        // Refused outright (no key), or given a key that another action has too.
        const QList<int> checked = !given.isEmpty() ? given : bound.asked != 0 ? QList<int>{bound.asked} : QList<int>{};
        std::vector<std::string> holders;
        for (int key : checked) {
            for (std::string& holder : otherHolders(key, qname)) holders.push_back(std::move(holder));
        }
        // A key held alone is the good case. The client hears of it only if the shortcut was
        // refused before, which erase() shows by its count.
        if (!given.isEmpty() && holders.empty()) {
            if (tap_->refused.erase(bound.keys) > 0) tap_->client().shortcutAvailable(bound.keys);
            continue;
        }
        // The log gets the holders only at the first refusal, while the client is told below at
        // each check. With no key given and no holder named, the client still learns that the
        // shortcut does not work, but nothing is logged.
        if (tap_->refused.insert(bound.keys).second && !holders.empty()) {
            std::string list = holders.front();
            for (std::size_t i = 1; i < holders.size(); ++i) list += ", " + holders[i];
            log_("qorl: KDE's shortcut service gives " + bound.kde + " to " + list);
        }
        tap_->client().shortcutUnavailable(bound.keys);
    }
}

void KWinBackend::releaseUnboundShortcuts() {
    const QDBusMessage reply = callShortcutService(QStringLiteral("allActionsForComponent"),
                                                   {QStringList{kScriptComponent, QString(), QStringLiteral("KWin"), QString()}});
    if (failed(reply) || reply.arguments().isEmpty()) return;
    const QVariant value = reply.arguments().first();
    // The answer has to be a list of text lists, one for each action; any other shape is left
    // unread.
    if (!value.canConvert<QDBusArgument>() || value.value<QDBusArgument>().currentSignature() != QLatin1String("aas")) return;
    QList<QStringList> actions;
    value.value<QDBusArgument>() >> actions;
    for (const QStringList& action : actions) {
        // The action's own name comes second, as in the four texts that checkShortcutsTaken()
        // sends.
        const QString name = action.value(1);
        // Shortcuts of other KWin scripts lie in the same component, so the prefix protects them.
        // Of the program's own, those in `bound` are kept while a tap exists.
        if (!name.startsWith(kOwnPrefix) || (tap_ && tap_->bound.contains(name.toStdString()))) continue;
        callShortcutService(QStringLiteral("unregister"), {kScriptComponent, name});
    }
}

// Runs `act` once the active window is known. Inside a press or a new window's report that is at
// once; otherwise a one-shot script has to report first, and `act` is dropped with a log line if
// it does not.
void KWinBackend::withActiveWindow(std::function<void()> act) {
    if (inPress_) {
        act();
        return;
    }
    waiting_.push_back(std::move(act));
    // A script is on its way already, so its one report will serve this action too.
    if (!oneShotName_.empty()) return;
    // The count tells reports apart. If quoril-once-1 runs out of time and quoril-once-2 is
    // loaded, a late report from the first no longer matches and runs nothing.
    oneShotName_ = "quoril-once-" + std::to_string(++oneShots_);
    const std::string service = QDBusConnection::sessionBus().baseService().toStdString();
    if (!loadScript(kOneShotScript, kwinScript(service, {}, oneShotName_))) {
        // loadScript() has logged the reason. The actions are dropped, or they would run at some
        // later, unrelated request.
        waiting_.clear();
        oneShotName_.clear();
        return;
    }
    oneShotBound_ = runLoop_.repeatEvery(kOneShotBound, [this] {
        oneShotBound_.reset();
        waiting_.clear();
        oneShotName_.clear();
        unloadScript(kOneShotScript);
        log_("qorl: KWin did not report the active window in time; the action was not carried out");
    });
}

// Handles both a shortcut and a one-shot script's report, told apart by the name. The moves made
// meanwhile are collected by windows_ and returned as text; an empty text means that nothing is to
// be moved.
QString KWinBackend::pressed(const QString& name, const QString& context) {
    auto read = readPressContext(context.toStdString());
    if (!read) {
        log_("qorl: KWin's script reported a press that cannot be read: " + read.error());
        return {};
    }
    // The context has to be in place before any action runs, since actions ask windows_ for the
    // active window and the screens.
    windows_.beginPress(std::move(read).value());
    inPress_ = true;
    const std::string pressName = name.toStdString();
    if (!oneShotName_.empty() && pressName == oneShotName_) {
        // The report is in, so the timer that would drop the actions is stopped before they run.
        oneShotBound_.reset();
        oneShotName_.clear();
        // Taken out of the member first, so the loop walks a list that no action can change.
        auto acts = std::exchange(waiting_, {});
        for (auto& act : acts) act();
        // Unloaded from the run loop once its reports of the move are in: its connections go with it.
        oneShotBound_ = runLoop_.repeatEvery(KWinWindowSystem::answerBound + 100ms, [this] {
            oneShotBound_.reset();
            unloadScript(kOneShotScript);
        });
    } else if (tap_) {
        // A name not found, as from a script just replaced, is passed over in silence.
        const auto found = tap_->bound.find(pressName);
        if (found != tap_->bound.end()) tap_->client().handle(KeyTapEventType::keyDown, keyEventOf(found->second.hotKey));
    }
    inPress_ = false;
    return movesText(windows_.endPress());
}

QString KWinBackend::movesText(const std::vector<Placement>& placements) {
    if (placements.empty()) return {};
    nlohmann::json moves = nlohmann::json::array();
    for (const Placement& placement : placements) {
        // The token goes as text because numbers in a script are doubles, exact only up to 2 to
        // the power of 53, while placed() reads back 64 bits.
        moves.push_back({{"id", placement.id},
                         {"token", std::to_string(placement.token)},
                         {"x", placement.frame.x},
                         {"y", placement.frame.y},
                         {"width", placement.frame.width},
                         {"height", placement.frame.height}});
    }
    return QString::fromStdString(moves.dump());
}

QString KWinBackend::appeared(const QString& context) {
    auto read = readPressContext(context.toStdString());
    if (!read || !read->window) {
        log_("qorl: KWin's script reported a new window that cannot be read: " +
             (read ? std::string("It has no window.") : read.error()));
        return {};
    }
    // The rules act on the new window as a press acts on the active one.
    inPress_ = true;
    // With inPress_ set, a rule that calls withActiveWindow() runs at once on this window instead
    // of loading a one-shot script.
    auto placements = windows_.windowAppeared(std::move(read).value());
    inPress_ = false;
    return movesText(placements);
}

void KWinBackend::focused(const QString& id) { windows_.windowFocused(id.toStdString()); }

void KWinBackend::changed(const QString& window) {
    auto read = readAppWindow(window.toStdString());
    if (!read) {
        log_("qorl: KWin's script reported a window that cannot be read: " + read.error());
        return;
    }
    windows_.windowChanged(*read);
}

// Passes on the frame a window took, matched to its move by the token that movesText() sent out.
void KWinBackend::placed(const QString& token, const QString& frame) {
    const std::string text = token.toStdString();
    std::uint64_t number = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "12x" parses as 12 but stops before the x and is refused,
    // and so are an empty text and one too large for 64 bits.
    if (problem != std::errc{} || end != text.data() + text.size()) {
        log_("qorl: KWin's script reported a move that cannot be read: its token is '" + text + "'");
        return;
    }
    auto reported = readPlacedFrame(frame.toStdString());
    if (!reported) log_("qorl: KWin's script reported a frame that cannot be read: " + reported.error());
    // Called even without a readable frame, so that windows_ still learns that this token was
    // reported.
    windows_.placed(number, reported ? std::optional<Frame>(*reported) : std::nullopt);
}

void KWinBackend::gone(const QString& id) { windows_.windowGone(id.toStdString()); }

void KWinBackend::kwinAppeared() {
    log_("qorl: KWin is on the session bus again; loading the shortcuts");
    // A new KWin is a new case: if the script does not start there either, that is logged once
    // more.
    readyLogged_ = false;
    // A starting KWin takes its name a moment before it serves scripting: the script is loaded once that
    // answers, or after the bound, when loading it says what is wrong.
    const auto deadline = std::chrono::steady_clock::now() + kScriptingBound;
    scriptingAwaited_ = runLoop_.repeatEvery(kScriptingPoll, [this, deadline] {
        const bool answers = !failed(callKWin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                              QStringLiteral("isScriptLoaded"), {QString::fromLatin1(kMainScript)}));
        // Another round while KWin is silent and time is left. After the deadline the load is
        // tried anyway, for the sake of its log line.
        if (!answers && std::chrono::steady_clock::now() < deadline) return;
        scriptingAwaited_.reset();
        loadMainScript();
    });
}

void KWinBackend::kwinLeft() {
    log_("qorl: KWin has left the session bus; the shortcuts come back when it returns");
    // Without KWin the script can no longer report, so neither the warning about a slow start nor
    // the polling makes sense. The tap stays, and kwinAppeared() loads its shortcuts again.
    readyBound_.reset();
    scriptingAwaited_.reset();
}

}  // namespace qorl::kwin
