// qorl_test_window: a plain Qt window for tests on Wayland compositors.
//   qorl_test_window [--app-id ID] [--dialog] TITLE [MIN_WIDTH MIN_HEIGHT]
// --app-id names the app as a desktop entry would (the Wayland app_id); --dialog opens a dialog of the
// window's too, titled "TITLE dialog".
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    bool dialog = false;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--app-id") && !arguments.isEmpty()) QGuiApplication::setDesktopFileName(arguments.takeFirst());
        if (option == QLatin1String("--dialog")) dialog = true;
    }
    const QString title = arguments.value(0, QStringLiteral("qorl test window"));
    QWidget window;
    window.setWindowTitle(title);
    window.resize(400, 300);
    if (arguments.size() > 2) window.setMinimumSize(arguments[1].toInt(), arguments[2].toInt());
    window.show();
    QDialog child(&window);
    if (dialog) {
        child.setWindowTitle(title + QLatin1String(" dialog"));
        child.show();
    }
    return QApplication::exec();
}
