// One QApplication for a whole test binary, offscreen unless the environment chose a platform.
#pragma once

#include <QApplication>

namespace qorl::testing {

inline QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "qorl-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Kept to the end of the process: Qt's own globals must not outlive it.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace qorl::testing
