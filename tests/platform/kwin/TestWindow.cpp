// qorl_test_window: a plain Qt window for tests on Wayland compositors.
//   qorl_test_window TITLE [MIN_WIDTH MIN_HEIGHT]
#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argc > 1 ? argv[1] : "qorl test window"));
    window.resize(400, 300);
    if (argc > 3) window.setMinimumSize(std::atoi(argv[2]), std::atoi(argv[3]));
    window.show();
    return QApplication::exec();
}
