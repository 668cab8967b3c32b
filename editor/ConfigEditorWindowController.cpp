// The editor window, its close question (modal to the window) and the report of its close.
#include "editor/ConfigEditorWindowController.hpp"

#include "editor/ConfigEditorView.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace qorl {
namespace {

// Responses numbered by the order the buttons were added, as the question's completion reads them.
constexpr int kFirstButton = 1000;
constexpr int kNoAnswer = -1;

}  // namespace

class ConfigEditorWindowController::Window final : public QWidget {
public:
    explicit Window(ConfigEditorWindowController& controller) : controller_(controller) {}

    // Closes without asking (the question has been answered).
    void closeConfirmed() {
        confirmed_ = true;
        close();
        confirmed_ = false;
    }

    QPointer<QMessageBox> question;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!confirmed_ && !controller_.windowShouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        controller_.windowWillClose();
    }

private:
    ConfigEditorWindowController& controller_;
    bool confirmed_ = false;
};

ConfigEditorWindowController::ConfigEditorWindowController(std::unique_ptr<ConfigEditorModel> model,
                                                           std::function<void()> onClose)
    : model_(std::move(model)), onClose_(std::move(onClose)), window_(std::make_unique<Window>(*this)) {
    window_->setObjectName(QStringLiteral("configEditorWindow"));
    window_->setWindowTitle(QStringLiteral("Quoril Shortcuts"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ConfigEditorView(*model_, window_.get());
    layout->addWidget(view_);
    window_->resize(760, 480);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

ConfigEditorWindowController::~ConfigEditorWindowController() = default;

QWidget* ConfigEditorWindowController::window() const noexcept { return window_.get(); }

QMessageBox* ConfigEditorWindowController::closeQuestion() const { return window_->question.data(); }

void ConfigEditorWindowController::showWindow() {
    if (!window_->focusWidget()) view_->firstControl()->setFocus();
    // Minimised, it comes back: showing an open window alone leaves it where it is.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool ConfigEditorWindowController::windowShouldClose() {
    if (!model_->hasUnsavedChanges()) return true;
    if (window_->question) return false;  // already asking
    // A recording row would take every key press, the question's Return and Escape among them.
    model_->stopRecording();

    auto* question = new QMessageBox(window_.get());
    question->setObjectName(QStringLiteral("closeQuestion"));
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(window_->windowTitle());
    question->setText(QStringLiteral("Save changes to your shortcuts?"));
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);

    // Action roles come before the reject role in every platform's button order, so the buttons
    // stand in the order they are added.
    std::vector<QAbstractButton*> buttons;
    const bool canSave = model_->canSave();
    if (canSave) {
        buttons.push_back(question->addButton(QStringLiteral("Save"), QMessageBox::ActionRole));
    } else {
        question->setInformativeText(QStringLiteral("Some shortcuts have problems, so they can't be saved yet."));
    }
    buttons.push_back(question->addButton(QStringLiteral("Discard Changes"), QMessageBox::ActionRole));
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    buttons.push_back(cancel);
    question->setEscapeButton(cancel);
    // Return saves when it can, and otherwise never discards.
    question->setDefaultButton(canSave ? static_cast<QPushButton*>(buttons.front()) : cancel);

    QObject::connect(question, &QMessageBox::finished, window_.get(), [this, question, buttons] {
        const auto clicked = std::find(buttons.begin(), buttons.end(), question->clickedButton());
        answered(clicked == buttons.end() ? kNoAnswer : kFirstButton + static_cast<int>(clicked - buttons.begin()));
    });
    window_->question = question;
    question->open();
    return false;
}

void ConfigEditorWindowController::answered(int response) {
    const bool canSave = model_->canSave();
    const int discard = canSave ? kFirstButton + 1 : kFirstButton;
    if (response == kFirstButton && canSave) {
        if (model_->save()) {
            model_->revert();
            window_->closeConfirmed();
        }
        return;  // a failed write leaves the window open with the error shown
    }
    if (response == discard) {
        model_->revert();
        window_->closeConfirmed();
    }
}

void ConfigEditorWindowController::windowWillClose() {
    model_->stopRecording();
    // From the event loop: onClose may destroy this controller and its window.
    QPointer<QWidget> window = window_.get();
    QMetaObject::invokeMethod(
        window_.get(),
        [this, window] {
            // Shown again before this ran: the editor is still open and must not be forgotten.
            if (window && !window->isVisible() && onClose_) onClose_();
        },
        Qt::QueuedConnection);
}

}  // namespace qorl
