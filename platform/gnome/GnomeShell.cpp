// The program's link to its GNOME Shell extension on the session bus: every call bounded in time, the
// extension's presses, and its going and coming back (disabled, enabled, the Shell restarted).
#include "platform/gnome/GnomeShell.hpp"

#include "platform/gnome/GnomeExtensionFiles.hpp"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>

#include <filesystem>
#include <system_error>
#include <utility>

namespace qorl::gnome {
namespace {

const QString kShell = QStringLiteral("org.gnome.Shell");
const QString kPath = QStringLiteral("/org/quoril/Qorl/Gnome");
const QString kInterface = QStringLiteral("org.quoril.Qorl.Gnome1");
const std::string kEnable = "`gnome-extensions enable qorl@quoril.org`";
// What the tray menu shows while the extension does not work.
const std::string kTurnOn = "Turn on the GNOME Shell extension: gnome-extensions enable qorl@quoril.org";
const std::string kWaiting = "Waiting for GNOME Shell and Quoril's extension to answer";

// The running program, which the extension it installs is to serve.
std::filesystem::path thisProgram() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path userExtensionsFolder() {
    return std::filesystem::path(QDir::homePath().toStdString()) / ".local/share/gnome-shell/extensions";
}

bool failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

QDBusMessage extensionCall(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kShell, kPath, kInterface, method);
    message.setArguments(arguments);
    return message;
}

// GNOME Shell's states of an extension (ExtensionUtils.ExtensionState).
enum class ExtensionState { unknown = 0, enabled = 1, disabled = 2, error = 3, outOfDate = 4, initialized = 6 };

}  // namespace

GnomeShell::GnomeShell(Log log) : log_(std::move(log)), bus_(QDBusConnection::sessionBus()) {
    bus_.connect(kShell, kPath, kInterface, QStringLiteral("Pressed"), this, SLOT(extensionPressed(QString, QString)));
    bus_.connect(kShell, kPath, kInterface, QStringLiteral("Appeared"), this, SLOT(extensionAppeared(QString)));
    bus_.connect(kShell, kPath, kInterface, QStringLiteral("MenuChosen"), this, SLOT(extensionMenuChosen(QString)));
    bus_.connect(kShell, kPath, kInterface, QStringLiteral("Started"), this, SLOT(extensionStarted()));
    bus_.connect(kShell, kPath, kInterface, QStringLiteral("Stopped"), this, SLOT(extensionStopped()));
    watcher_ = std::make_unique<QDBusServiceWatcher>(kShell, bus_, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered,
                     [this, alive = std::weak_ptr<int>(lifetime_)] { if (alive.lock()) shellLeft(); });
}

GnomeShell::~GnomeShell() {
    lifetime_.reset();
    bus_.disconnect(kShell, kPath, kInterface, QStringLiteral("Pressed"), this, SLOT(extensionPressed(QString, QString)));
    bus_.disconnect(kShell, kPath, kInterface, QStringLiteral("Appeared"), this, SLOT(extensionAppeared(QString)));
    bus_.disconnect(kShell, kPath, kInterface, QStringLiteral("MenuChosen"), this, SLOT(extensionMenuChosen(QString)));
    bus_.disconnect(kShell, kPath, kInterface, QStringLiteral("Started"), this, SLOT(extensionStarted()));
    bus_.disconnect(kShell, kPath, kInterface, QStringLiteral("Stopped"), this, SLOT(extensionStopped()));
}

std::optional<std::string> GnomeShell::callFailure(const char* method, const QDBusMessage& reply) {
    if (!failed(reply)) return std::nullopt;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return "GNOME Shell did not answer " + std::string(method) + " within " + std::to_string(callTimeoutMs) + " ms";
    }
    return "the GNOME Shell extension did not answer " + std::string(method) + ": " + reply.errorMessage().toStdString();
}

std::optional<std::string> GnomeShell::extensionProblem() {
    const QDBusMessage reply = bus_.call(extensionCall(QStringLiteral("Version")), QDBus::Block, callTimeoutMs);
    Advice problem;
    if (failed(reply)) {
        problem = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ? anotherCopysAdvice(reply)
                                                                                                 : extensionAdvice();
    } else if (const auto version = reply.arguments().value(0).toUInt(); version != interfaceVersion) {
        problem = anotherVersionsAdvice(version);
    }
    if (problem.line.empty()) {
        notice_.reset();
        return std::nullopt;
    }
    notice_ = problem.notice;
    return problem.line;
}

Expected<std::string, std::string> GnomeShell::context() {
    const QDBusMessage reply = bus_.call(extensionCall(QStringLiteral("Context")), QDBus::Block, callTimeoutMs);
    if (auto problem = callFailure("Context", reply)) return unexpected(std::move(*problem));
    return reply.arguments().value(0).toString().toStdString();
}

Expected<std::string, std::string> GnomeShell::windows() {
    const QDBusMessage reply = bus_.call(extensionCall(QStringLiteral("Windows")), QDBus::Block, callTimeoutMs);
    if (auto problem = callFailure("Windows", reply)) return unexpected(std::move(*problem));
    return reply.arguments().value(0).toString().toStdString();
}

void GnomeShell::moveResize(const std::string& id, const Frame& frame, std::function<void(std::optional<Frame>)> answer) {
    const QDBusMessage message =
        extensionCall(QStringLiteral("MoveResize"), {QString::fromStdString(id), static_cast<int>(frame.x), static_cast<int>(frame.y),
                                                     static_cast<int>(frame.width), static_cast<int>(frame.height)});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [this, watcher, answer = std::move(answer)] {
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         if (auto problem = callFailure("MoveResize", reply)) {
                             log_("qorl: " + *problem);
                             answer(std::nullopt);
                             return;
                         }
                         const QVariantList values = reply.arguments();
                         answer(Frame{values.value(0).toDouble(), values.value(1).toDouble(), values.value(2).toDouble(),
                                      values.value(3).toDouble()});
                     });
}

Expected<std::vector<std::string>, std::string> GnomeShell::setShortcuts(const std::vector<std::string>& accelerators) {
    QStringList list;
    for (const std::string& accelerator : accelerators) list << QString::fromStdString(accelerator);
    const QDBusMessage reply = bus_.call(extensionCall(QStringLiteral("SetShortcuts"), {list}), QDBus::Block, callTimeoutMs);
    if (auto problem = callFailure("SetShortcuts", reply)) return unexpected(std::move(*problem));
    std::vector<std::string> refused;
    for (const QString& accelerator : reply.arguments().value(0).toStringList()) refused.push_back(accelerator.toStdString());
    return refused;
}

void GnomeShell::setMenu(const std::string& json) {
    bus_.send(extensionCall(QStringLiteral("SetMenu"), {QString::fromStdString(json)}));
}

Expected<std::monostate, std::string> GnomeShell::installForUser(const std::filesystem::path& userFolder) {
    QDBusMessage call = QDBusMessage::createMethodCall(kShell, QStringLiteral("/org/gnome/Shell"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("ShellVersion")});
    const QDBusMessage version = bus_.call(call, QDBus::Block, callTimeoutMs);
    const auto major = shellMajor(qdbus_cast<QDBusVariant>(version.arguments().value(0)).variant().toString().toStdString());
    return installExtension(userFolder, major.value_or(45), thisProgram());
}

GnomeShell::Advice GnomeShell::anotherCopysAdvice(const QDBusMessage& refusal) {
    const std::filesystem::path userFolder = userExtensionsFolder();
    const std::string refused = "the GNOME Shell extension qorl@quoril.org serves another copy of Quoril (" +
                                refusal.errorMessage().toStdString() + ")";
    if (auto installed = installForUser(userFolder); !installed) {
        return {refused + "; run that copy, or install this one's extension: " + installed.error(),
                "Quoril's GNOME Shell extension serves another copy of Quoril"};
    }
    return {refused + "; installed this one's into " + (userFolder / extensionUuid).string() +
                ": log out and in again for GNOME Shell to load it",
            "Quoril's GNOME Shell extension serves another copy of Quoril: log out and in again"};
}

GnomeShell::Advice GnomeShell::anotherVersionsAdvice(std::uint32_t version) {
    const std::string speaks = "the GNOME Shell extension qorl@quoril.org speaks version " + std::to_string(version) +
                               " of its interface and this program version " + std::to_string(interfaceVersion);
    const std::filesystem::path userFolder = userExtensionsFolder();
    if (auto installed = installForUser(userFolder); !installed) {
        return {speaks + "; install the extension that came with this program and log in again: " + installed.error(),
                "Quoril's GNOME Shell extension is of another version: install this one's and log in again"};
    }
    return {speaks + "; installed this one's into " + (userFolder / extensionUuid).string() +
                ": log out and in again for GNOME Shell to load it",
            "Quoril's GNOME Shell extension is of another version: log out and in again"};
}

GnomeShell::Advice GnomeShell::extensionAdvice() {
    QDBusMessage call = QDBusMessage::createMethodCall(kShell, QStringLiteral("/org/gnome/Shell"),
                                                       QStringLiteral("org.gnome.Shell.Extensions"),
                                                       QStringLiteral("GetExtensionInfo"));
    call.setArguments({QString::fromUtf8(extensionUuid.data(), static_cast<int>(extensionUuid.size()))});
    const QDBusMessage info = bus_.call(call, QDBus::Block, callTimeoutMs);
    if (failed(info)) {
        return {"GNOME Shell does not answer on the session bus (" + info.errorMessage().toStdString() +
                    "); the shortcuts come back when it does",
                kWaiting};
    }
    const QVariantMap details = qdbus_cast<QVariantMap>(info.arguments().value(0));
    const auto state = static_cast<ExtensionState>(details.value(QStringLiteral("state")).toInt());
    const std::filesystem::path userFolder = userExtensionsFolder();
    const std::string relogin = "; on Wayland, log out and in again first, since GNOME Shell finds new extensions only when it starts";
    const bool userCopy = details.value(QStringLiteral("path")).toString().toStdString().starts_with(userFolder.string());
    if (state == ExtensionState::unknown || (state == ExtensionState::outOfDate && !userCopy)) {
        if (auto installed = installForUser(userFolder); !installed) {
            return {"Quoril needs its GNOME Shell extension qorl@quoril.org, which is not installed, and cannot install "
                    "it: " + installed.error(),
                    "Quoril's GNOME Shell extension is missing and could not be installed"};
        }
        return {"installed Quoril's GNOME Shell extension into " + (userFolder / extensionUuid).string() +
                    "; Quoril needs it to move windows and take shortcuts: turn it on with " + kEnable + relogin,
                "Log out and in, then turn on the GNOME Shell extension: gnome-extensions enable qorl@quoril.org"};
    }
    switch (state) {
    case ExtensionState::enabled:
        return {"the GNOME Shell extension qorl@quoril.org is enabled but does not answer; the shortcuts come back "
                "when it does",
                kWaiting};
    case ExtensionState::error:
    case ExtensionState::outOfDate:
        return {"GNOME Shell could not run the extension qorl@quoril.org; `gnome-extensions info qorl@quoril.org` "
                "says why",
                "GNOME Shell could not run Quoril's extension: see gnome-extensions info qorl@quoril.org"};
    default:
        return {"Quoril's GNOME Shell extension qorl@quoril.org is installed but not enabled; Quoril needs it to move "
                "windows and take shortcuts: turn it on with " + kEnable,
                kTurnOn};
    }
}

void GnomeShell::extensionPressed(const QString& accelerator, const QString& context) {
    pressed_.call(accelerator.toStdString(), context.toStdString());
}

void GnomeShell::extensionAppeared(const QString& context) { appeared_.call(context.toStdString()); }

void GnomeShell::extensionMenuChosen(const QString& id) { menuChosen_.call(id.toStdString()); }

void GnomeShell::extensionStarted() {
    log_("qorl: the GNOME Shell extension is back; taking the shortcuts again");
    started_.call();
}

// The key tap logs the line, as the reason it has stopped.
void GnomeShell::extensionStopped() {
    notice_ = kTurnOn;
    lost_.call("the GNOME Shell extension qorl@quoril.org was turned off; the shortcuts come back when it is on again");
}

void GnomeShell::shellLeft() {
    notice_ = kWaiting;
    lost_.call("GNOME Shell has left the session bus; the shortcuts come back when it returns");
}

}  // namespace qorl::gnome
