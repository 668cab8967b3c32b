// Each registration owns one QSocketNotifier or QTimer and silences it the moment it is destroyed.
#include "app/QtRunLoop.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace qorl {
namespace {

// Owners often end a registration from inside its own callback (a watcher re-arming itself), so the
// Qt object is disconnected and disabled at once and deleted only when control is back in the loop.
template <typename QtObject>
class QtRegistration final : public RunLoopRegistration {
public:
    explicit QtRegistration(QtObject* object) : object_(object) {}
    ~QtRegistration() override {
        QObject::disconnect(object_, nullptr, nullptr, nullptr);
        if constexpr (std::is_same_v<QtObject, QSocketNotifier>) {
            object_->setEnabled(false);
        } else {
            object_->stop();
        }
        object_->deleteLater();
    }
    QtRegistration(const QtRegistration&) = delete;
    QtRegistration& operator=(const QtRegistration&) = delete;

private:
    QtObject* object_;
};

}  // namespace

std::unique_ptr<RunLoopRegistration> QtRunLoop::watchReadable(int fd, std::function<void()> onReadable) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [callback = std::move(onReadable)] { callback(); });
    return std::make_unique<QtRegistration<QSocketNotifier>>(notifier);
}

std::unique_ptr<RunLoopRegistration> QtRunLoop::repeatEvery(std::chrono::milliseconds interval,
                                                            std::function<void()> onFire) {
    auto* timer = new QTimer;
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, [callback = std::move(onFire)] { callback(); });
    timer->start();
    return std::make_unique<QtRegistration<QTimer>>(timer);
}

}  // namespace qorl
