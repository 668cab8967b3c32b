// The tray program's interface on the session bus: run an action or a shortcut, list, reload, show the editor.
#include "app/BusService.hpp"

#include "app/BusNames.hpp"
#include "app/Version.hpp"
#include "config/ConfigParser.hpp"
#include "editor/ActionCatalog.hpp"
#include "keys/ShortcutLookup.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <string_view>
#include <utility>

namespace qorl {
namespace {

struct ListedShortcut {
    QString keys;
    QString title;
};

QDBusArgument& operator<<(QDBusArgument& out, const ListedShortcut& s) {
    out.beginStructure();
    out << s.keys << s.title;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ListedShortcut& s) {
    in.beginStructure();
    in >> s.keys >> s.title;
    in.endStructure();
    return in;
}

}  // namespace
}  // namespace qorl

Q_DECLARE_METATYPE(qorl::ListedShortcut)

namespace qorl {
namespace {

const char* const kInterfaceXml = R"xml(  <interface name="org.quoril.Qorl1">
    <method name="RunAction"><arg name="action" type="s" direction="in"/></method>
    <method name="RunShortcut"><arg name="keys" type="s" direction="in"/></method>
    <method name="ListShortcuts"><arg name="shortcuts" type="a(ss)" direction="out"/></method>
    <method name="Reload"/>
    <method name="ShowEditor"/>
    <property name="Version" type="s" access="read"/>
  </interface>
)xml";

const char* const kPropertiesXml = R"xml(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  </interface>
)xml";

class QorlObject final : public QDBusVirtualObject {
public:
    explicit QorlObject(BusServiceHandlers handlers) : handlers_(std::move(handlers)) {}

    QString introspect(const QString& path) const override {
        if (path != QLatin1String(bus::path)) return {};
        return QString::fromLatin1(kInterfaceXml) + QString::fromLatin1(kPropertiesXml);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        connection.send(answer(message));
        return true;
    }

private:
    QDBusMessage answer(const QDBusMessage& message) {
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (interface == QLatin1String("org.freedesktop.DBus.Properties")) return property(message);
        if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") && member == QLatin1String("Introspect")) {
            return message.createReply(QStringLiteral("<node>\n") + introspect(QLatin1String(bus::path)) +
                                       QStringLiteral("</node>\n"));
        }
        if (!interface.isEmpty() && interface != QLatin1String(bus::interface)) return unknown(message);

        const bool oneText = arguments.size() == 1 && arguments.front().typeId() == QMetaType::QString;
        if (member == QLatin1String("RunAction") && oneText) {
            const QByteArray text = arguments.front().toString().toUtf8();
            auto action = ConfigParser::parseAction(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
            if (!action) {
                return message.createErrorReply(QLatin1String(bus::invalidAction),
                                                QString::fromStdString(action.error().description()));
            }
            handlers_.run(ShortcutBinding{"", std::move(action).value()});
            return message.createReply();
        }
        if (member == QLatin1String("RunShortcut") && oneText) {
            const QString keys = arguments.front().toString();
            if (static_cast<std::size_t>(keys.size()) > ShortcutLookup::maxKeysSize) {
                return message.createErrorReply(QLatin1String(bus::noSuchShortcut),
                                                QStringLiteral("Keys of %1 characters are no shortcut.").arg(keys.size()));
            }
            const std::vector<ShortcutBinding> shortcuts = handlers_.shortcuts();
            const auto found = ShortcutLookup::find(shortcuts, keys.toStdString());
            if (!found) {
                return message.createErrorReply(QLatin1String(bus::noSuchShortcut), QString::fromStdString(found.error()));
            }
            handlers_.run(**found);
            return message.createReply();
        }
        if (member == QLatin1String("ListShortcuts") && arguments.isEmpty()) {
            QList<ListedShortcut> listed;
            for (const ShortcutBinding& binding : handlers_.shortcuts()) {
                listed.push_back({QString::fromStdString(binding.keys), QString::fromStdString(ActionCatalog::title(binding.action))});
            }
            return message.createReply(QVariant::fromValue(listed));
        }
        if (member == QLatin1String("Reload") && arguments.isEmpty()) {
            handlers_.reload();
            return message.createReply();
        }
        if (member == QLatin1String("ShowEditor") && arguments.isEmpty()) {
            handlers_.showEditor();
            return message.createReply();
        }
        return unknown(message);
    }

    static QDBusMessage property(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        const QString version = QString::fromLatin1(qorl::version);
        const bool ours = !arguments.isEmpty() && arguments.front().toString() == QLatin1String(bus::interface);
        if (message.member() == QLatin1String("Get") && arguments.size() == 2 && ours &&
            arguments[1].toString() == QLatin1String("Version")) {
            return message.createReply(QVariant::fromValue(QDBusVariant(version)));
        }
        if (message.member() == QLatin1String("GetAll") && arguments.size() == 1) {
            QVariantMap all;
            if (ours) all.insert(QStringLiteral("Version"), version);
            return message.createReply(all);
        }
        if (message.member() == QLatin1String("Set")) {
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                            QStringLiteral("The properties of Quoril can be read, not set."));
        }
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                        QStringLiteral("Quoril has the one property Version."));
    }

    static QDBusMessage unknown(const QDBusMessage& message) {
        return message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("Quoril has no method %1.%2 taking these arguments.").arg(message.interface(), message.member()));
    }

    BusServiceHandlers handlers_;
};

class QtBusService final : public BusService {
public:
    explicit QtBusService(std::unique_ptr<QorlObject> object) : object_(std::move(object)) {}
    ~QtBusService() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(bus::path));
        bus.unregisterService(QLatin1String(bus::service));
    }

private:
    std::unique_ptr<QorlObject> object_;
};

}  // namespace

std::unique_ptr<BusService> BusService::start(BusServiceHandlers handlers, Problem& problem) {
    qDBusRegisterMetaType<ListedShortcut>();
    qDBusRegisterMetaType<QList<ListedShortcut>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        problem.text = "there is no session bus";
        return nullptr;
    }
    auto object = std::make_unique<QorlObject>(std::move(handlers));
    if (!bus.registerVirtualObject(QLatin1String(bus::path), object.get())) {
        problem.text = "the object " + std::string(bus::path) + " could not be registered";
        return nullptr;
    }
    if (!bus.registerService(QLatin1String(bus::service))) {
        bus.unregisterObject(QLatin1String(bus::path));
        problem = {true, "another program owns the name " + std::string(bus::service)};
        return nullptr;
    }
    return std::make_unique<QtBusService>(std::move(object));
}

}  // namespace qorl
