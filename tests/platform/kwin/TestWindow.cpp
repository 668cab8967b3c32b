// qorl_test_window: a plain Qt window for tests on Wayland compositors and X11.
//   qorl_test_window [--app-id ID] [--dialog] [--fixed-size] [--after PATH] [--undoes-first-resize] TITLE [MIN_WIDTH MIN_HEIGHT]
// --app-id: the desktop entry's name the window is known by: the Wayland app_id, and on X11 WM_CLASS's
//   class (Qt takes it from the application name, first letter raised) and instance.
// --dialog: also opens a dialog transient for the window, titled "TITLE dialog", once the window is shown.
// --fixed-size: the window cannot be resized (its minimum size is its maximum size).
// --after PATH: the window is shown once the file PATH exists, as an app slow to start shows it.
// --undoes-first-resize: once it has drawn the first size it is given, the window goes back to its own
//   size, as a client still settling its first size may commit its old one after a move, and prints
//   "TITLE went back to its own size".
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Calls `then` once the widget's first paint has gone to the screen: on the turn of the event loop after it.
class AfterFirstPaint : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> then) : then_(std::move(then)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) QTimer::singleShot(0, std::exchange(then_, nullptr));
        return false;
    }

private:
    std::function<void()> then_;
};

// Sizes the widget back to `size` once, after it has been painted at another size, and once that is painted
// too says so on standard output ("TITLE went back to its own size"), so that a test knows when to look.
class UndoesFirstResize : public QObject {
public:
    explicit UndoesFirstResize(QSize size) : size_(size) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(object);
        if (event->type() != QEvent::Paint) return false;
        if (step_ == Step::waiting && widget->size() != size_) {
            step_ = Step::undone;
            QTimer::singleShot(0, widget, [widget, size = size_] { widget->resize(size); });
        } else if (step_ == Step::undone && widget->size() == size_) {
            step_ = Step::told;
            QTimer::singleShot(0, widget, [widget] {
                std::printf("%s went back to its own size\n", qPrintable(widget->windowTitle()));
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    enum class Step { waiting, undone, told };
    QSize size_;
    Step step_ = Step::waiting;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    bool dialog = false, fixedSize = false, undoesFirstResize = false;
    QString after;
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
        } else if (option == "--after" && !arguments.isEmpty()) {
            after = arguments.takeFirst();
        } else if (option == "--undoes-first-resize") {
            undoesFirstResize = true;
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
    QDialog transient(&window);
    transient.setWindowTitle(title + " dialog");
    transient.resize(200, 120);
    // As a person opens a dialog: from a window on the screen. sway 1.10 and later tile a dialog whose parent
    // was not yet mapped when it was asked for, as if it had none.
    AfterFirstPaint showDialog([&] { transient.show(); });
    if (dialog) window.installEventFilter(&showDialog);
    UndoesFirstResize undo(window.size());
    if (undoesFirstResize) window.installEventFilter(&undo);
    QFileSystemWatcher folder;
    const auto showOnceThere = [&] {
        if (!after.isEmpty() && !QFileInfo::exists(after)) return;
        folder.disconnect();
        window.show();
    };
    if (!after.isEmpty()) {
        folder.addPath(QFileInfo(after).absolutePath());
        QObject::connect(&folder, &QFileSystemWatcher::directoryChanged, showOnceThere);
    }
    showOnceThere();
    return QApplication::exec();
}
