// qorl_test_window: a plain Qt window for tests on Wayland compositors and X11.
//   qorl_test_window [--app-id ID] [--dialog] [--fixed-size] TITLE [MIN_WIDTH MIN_HEIGHT]
// --app-id: the desktop entry's name the window is known by: the Wayland app_id, and on X11 WM_CLASS's
//   class (Qt takes it from the application name, first letter raised) and instance.
// --dialog: also opens a dialog transient for the window, titled "TITLE dialog".
// --fixed-size: the window cannot be resized (its minimum size is its maximum size).
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    bool dialog = false, fixedSize = false;
    while (!arguments.isEmpty() && arguments.front().startsWith("--")) {
        const QString option = arguments.takeFirst();
        if (option == "--app-id" && !arguments.isEmpty()) {
            const QString id = arguments.takeFirst();
            QGuiApplication::setDesktopFileName(id);
            QCoreApplication::setApplicationName(id);
        } else if (option == "--dialog") {
            dialog = true;
        } else if (option == "--fixed-size") {
            fixedSize = true;
        } else {
            qCritical("qorl_test_window: unknown option %s", qPrintable(option));
            return 2;
        }
    }
    const QString title = arguments.isEmpty() ? QString("qorl test window") : arguments.takeFirst();
    QWidget window;
    window.setWindowTitle(title);
    window.resize(400, 300);
    if (arguments.size() >= 2) window.setMinimumSize(arguments[0].toInt(), arguments[1].toInt());
    if (fixedSize) window.setFixedSize(400, 300);
    window.show();
    QDialog transient(&window);
    if (dialog) {
        transient.setWindowTitle(title + " dialog");
        transient.resize(200, 120);
        transient.show();
    }
    return QApplication::exec();
}
