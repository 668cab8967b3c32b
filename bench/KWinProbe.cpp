// qorl_kwin_probe: times shortcut to window moved on a KWin session, for bench/kwin-bench.sh.
//
//   qorl_kwin_probe TITLE PRESSES [LABEL LEFT_SHORTCUT RIGHT_SHORTCUT]...
//
// The window titled TITLE must be the active one. The probe loads two KWin scripts of its own: one that
// tells it of every change of that window's frame, and the floor, which registers the shortcuts
// "Quoril bench floor: left" and "...: right" and sets the same frames itself. For each method given (the
// floor's shortcuts are named "floor"), it invokes the two shortcuts in turn through KDE's shortcut
// service, as a key press would, and measures from the invocation to the report of the window on the left
// or right half of the 1280 x 800 screen. Both methods pay the same invocation and report; the difference
// is the work between.
#include "bench/ProbeSupport.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Compared exactly, in whole pixels. The default, all zeros, equals neither half of the screen, so
// it can stand for "no report yet".
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Receives the watching script's reports.
class Reports final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Runs on the main thread while main processes events, so the fields need no lock, and a
    // report is noticed only while some loop there calls processEvents. Returning true tells Qt
    // the message is dealt with, so a caller who wants a reply must get it from here; false leaves
    // the message to Qt as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Watching")) {
            watching = true;
            if (message.isReplyRequired()) QDBusConnection(connection).send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("Moved") || message.arguments().isEmpty()) return false;
        const QJsonObject frame = QJsonDocument::fromJson(message.arguments().first().toString().toUtf8()).object();
        // A value that is missing or not a whole number reads as 0.
        last = Rect{frame.value(QLatin1String("x")).toInt(), frame.value(QLatin1String("y")).toInt(),
                    frame.value(QLatin1String("width")).toInt(), frame.value(QLatin1String("height")).toInt()};
        // Stamped before the reply is sent, so that answering the script is not part of the
        // measured time.
        lastAt = clock.nsecsElapsed();
        if (message.isReplyRequired()) QDBusConnection(connection).send(message.createReply());
        return true;
    }
    // The one clock for both ends of a measurement: main reads it when it invokes a shortcut,
    // handleMessage when the report arrives. It must be started before the first report can come
    // in.
    QElapsedTimer clock;
    bool watching = false;
    Rect last;
    qint64 lastAt = 0;
};

// Blocks for at most two seconds, and reports are not handled meanwhile. A failure or timeout
// comes back as an error message, so callers that care compare the type with ReplyMessage.
QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
}

// Loading takes two steps: KWin reads the file and answers with a number for the script, then the
// script's own object is told to run. False means that the file could not be opened, that KWin
// gave no number or a negative one, or that neither object path accepted the run.
bool loadScript(const QString& file, const QString& name, const QString& text) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(text.toUtf8());
    // Closed before KWin is asked to load it: KWin is another process and must find the whole text
    // on disk, not in this buffer.
    out.close();
    const QDBusMessage id = call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                 QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"), {file, name});
    if (id.type() != QDBusMessage::ReplyMessage || id.arguments().isEmpty() || id.arguments().first().toInt() < 0) return false;
    const QString number = QString::number(id.arguments().first().toInt());
    const auto run = [&](const QString& path) {
        return call(QStringLiteral("org.kde.KWin"), path, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {})
                   .type() == QDBusMessage::ReplyMessage;
    };
    // The script's object is looked for under two paths: number 3 is tried as /Scripting/Script3,
    // then as /3. The second is tried only if the first fails.
    return run(QStringLiteral("/Scripting/Script") + number) || run(QStringLiteral("/") + number);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The program's name, TITLE and PRESSES make three, then methods come in threes: argc of 3, 6
    // or 9 passes, 5 does not.
    if (argc < 3 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: qorl_kwin_probe TITLE PRESSES [LABEL LEFT_SHORTCUT RIGHT_SHORTCUT]...\n");
        return 2;
    }
    // Written into a script: letters, digits and dashes only.
    const QString title = QString::fromLocal8Bit(argv[1]);
    // The title ends up between single quotes in the watching script, where a quote or a backslash
    // would change the script's meaning.
    for (const QChar c : title) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) {
            std::fprintf(stderr, "qorl_kwin_probe: a title of letters, digits and dashes, please\n");
            return 2;
        }
    }
    // Text that is not a number gives 0 presses; the first method then has no times and the
    // program ends with 1.
    const int presses = std::atoi(argv[2]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Reports reports;
    reports.clock.start();
    if (!bus.registerVirtualObject(QStringLiteral("/probe"), &reports)) {
        std::fprintf(stderr, "qorl_kwin_probe: cannot serve /probe on the session bus\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // The connection's unique name is enough for the scripts to call back, so no well-known name
    // has to be claimed on the bus.
    const QString service = bus.baseService();
    // 'Watching' is sent only once a window with this caption is found, which tells a useful
    // script from one that merely loaded. The check for windowList picks whichever of the two
    // listing functions this KWin offers.
    const QString watch =
        QStringLiteral("var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
                       "list.forEach(function (w) {\n"
                       "  if (w.caption !== %1) return;\n"
                       "  callDBus(%2, '/probe', 'org.quoril.Probe', 'Watching');\n"
                       "  w.frameGeometryChanged.connect(function () {\n"
                       "    var g = w.frameGeometry;\n"
                       "    callDBus(%2, '/probe', 'org.quoril.Probe', 'Moved',\n"
                       "             JSON.stringify({x: g.x, y: g.y, width: g.width, height: g.height}));\n"
                       "  });\n"
                       "});\n")
            .arg(QStringLiteral("'") + title + QStringLiteral("'"), QStringLiteral("'") + service + QStringLiteral("'"));
    // Moves whatever window is active, not the one titled TITLE. The names must match those in
    // methods[0], and the frames must match the left and right rectangles that the reports are
    // compared with.
    const QString floor = QStringLiteral(
        "function place(x) {\n"
        "  var w = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;\n"
        "  if (w) w.frameGeometry = {x: x, y: 0, width: 640, height: 800};\n"
        "}\n"
        "registerShortcut('Quoril bench floor: left', 'Quoril bench floor: left', 'Meta+Alt+H', function () { place(0); });\n"
        "registerShortcut('Quoril bench floor: right', 'Quoril bench floor: right', 'Meta+Alt+L', function () { place(640); });\n");
    // The window may not be there yet: the watching script is loaded again until it finds it.
    for (int attempt = 0; attempt < 20 && !reports.watching; ++attempt) {
        // Unloading first frees the name for the next load and keeps an earlier copy from
        // reporting too. Twenty attempts of half a second give the window about ten seconds to
        // appear; a load that fails ends the attempts at once.
        call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
             QStringLiteral("unloadScript"), {QStringLiteral("quoril-bench-watch")});
        if (!loadScript(folder + QStringLiteral("/probe-watch.js"), QStringLiteral("quoril-bench-watch"), watch)) break;
        const qint64 since = reports.clock.nsecsElapsed();
        while (!reports.watching && reports.clock.nsecsElapsed() - since < 500'000'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }
    if (!reports.watching || !loadScript(folder + QStringLiteral("/probe-floor.js"), QStringLiteral("quoril-bench-floor"), floor)) {
        std::fprintf(stderr, "qorl_kwin_probe: KWin did not load the probe's scripts, or found no window titled %s\n", argv[1]);
        return 1;
    }

    struct Method {
        std::string label;
        QString left, right;
    };
    // The floor must stay first: the comparison at the end divides by medians[0].
    std::vector<Method> methods{{"KWin script setting the frame from its own shortcut (the floor)",
                                 QStringLiteral("Quoril bench floor: left"), QStringLiteral("Quoril bench floor: right")}};
    for (int i = 3; i + 2 < argc; i += 3) {
        methods.push_back({argv[i], QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2])});
    }
    const Rect left{0, 0, 640, 800};
    const Rect right{640, 0, 640, 800};
    std::vector<double> medians;
    for (const Method& method : methods) {
        std::vector<double> times;
        int missed = 0;
        for (int press = 0; press < presses; ++press) {
            // The sides alternate because a window already on its target would report no change.
            // An even number of presses ends on the right, so the next method's first press, to
            // the left, moves the window as well.
            const bool toLeft = press % 2 == 0;
            const Rect target = toLeft ? left : right;
            // Forgets earlier reports, including late ones taken in during the pause, so that only
            // a report handled after this press can match.
            reports.last = {};
            const qint64 start = reports.clock.nsecsElapsed();
            QDBusMessage invoke = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
                QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
            invoke.setArguments({toLeft ? method.left : method.right});
            // Sent without waiting for the answer, so that the loop below can take in the window's
            // report as soon as it comes. A call that fails is not noticed here; it shows up as a
            // missed press after two seconds.
            bus.asyncCall(invoke);
            // Frames other than the target, such as steps on the way there, do not end the wait.
            while (!(reports.last == target) && reports.clock.nsecsElapsed() - start < 2'000'000'000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            if (reports.last == target) {
                // Uses the moment the report was handled, not the moment the loop noticed it.
                // Nanoseconds become milliseconds: 12,500,000 gives 12.5.
                times.push_back(static_cast<double>(reports.lastAt - start) / 1e6);
            } else {
                ++missed;
            }
            // Past the program's wait for the window's reports, so that presses do not overlap.
            const qint64 pause = reports.clock.nsecsElapsed();
            while (reports.clock.nsecsElapsed() - pause < 400'000'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        std::printf("%s: %d/%d presses moved the window\n", method.label.c_str(), presses - missed, presses);
        // Without a single time there is no median to print or to compare.
        if (times.empty()) return 1;
        std::printf("  shortcut invoked to window on its frame   %8.2f %8.2f %8.2f  (min / median / max, ms)\n",
                    qorl::bench::percentile(times, 0), qorl::bench::percentile(times, 0.5),
                    qorl::bench::percentile(times, 1));
        medians.push_back(qorl::bench::percentile(times, 0.5));
    }
    // Skips the floor itself. A median of 12 ms against a floor of 8 ms prints 1.50; with no
    // methods given, nothing is printed.
    for (std::size_t i = 1; i < methods.size(); ++i) {
        std::printf("median against the floor: %s %.2f / %.2f ms = %.2f\n", methods[i].label.c_str(), medians[i],
                    medians[0], medians[i] / medians[0]);
    }
    // The scripts live in KWin, not in this process, and would otherwise stay loaded after it
    // exits, with the watching one still calling a bus name that is gone.
    call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
         QStringLiteral("unloadScript"), {QStringLiteral("quoril-bench-watch")});
    call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
         QStringLiteral("unloadScript"), {QStringLiteral("quoril-bench-floor")});
    return 0;
}
