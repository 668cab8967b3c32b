// qorl_test_tray_host: the part of a panel's tray that a program's tray icon talks to, for tests on desktops
// without a panel. It serves org.kde.StatusNotifierWatcher on the session bus, says a host is there, and
// prints the bus name of each icon that registers ("item NAME"), whose menu the test can then read.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg direction=\"in\" type=\"s\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg direction=\"in\" type=\"s\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QVariantList reply;
        const QString member = message.member();
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            // An icon names its service, or only its object path on the caller's own connection.
            QString item = message.arguments().value(0).toString();
            if (item.isEmpty() || item.startsWith(QLatin1Char('/'))) item = message.service();
            items_ << item;
            std::printf("item %s\n", qPrintable(item));
            std::fflush(stdout);
        } else if (member == QLatin1String("Get") || member == QLatin1String("GetAll")) {
            const QVariant registered = QVariant::fromValue(QDBusVariant(true));
            if (member == QLatin1String("GetAll")) {
                reply << QVariantMap{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                     {QStringLiteral("ProtocolVersion"), 0},
                                     {QStringLiteral("RegisteredStatusNotifierItems"), items_}};
            } else {
                const QString property = message.arguments().value(1).toString();
                if (property == QLatin1String("IsStatusNotifierHostRegistered")) reply << registered;
                else if (property == QLatin1String("ProtocolVersion")) reply << QVariant::fromValue(QDBusVariant(0));
                else reply << QVariant::fromValue(QDBusVariant(items_));
            }
        } else if (member != QLatin1String("RegisterStatusNotifierHost")) {
            return false;
        }
        QDBusConnection(connection).send(message.createReply(reply));
        return true;
    }

private:
    QStringList items_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) || !bus.registerService(kWatcher)) {
        std::fprintf(stderr, "cannot serve %s on the session bus\n", qPrintable(kWatcher));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
