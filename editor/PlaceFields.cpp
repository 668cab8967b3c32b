// The fields of one app place, each edit written back to the model as a whole place.
#include "editor/PlaceFields.hpp"

#include "actions/AppPlaces.hpp"
#include "editor/ActionPicker.hpp"
#include "editor/CustomFields.hpp"
#include "editor/CycleSteps.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace qorl {
namespace {

// Edits one app place through a pair of get and set functions, keeping no copy of the place. Each
// control's change goes through edit, which fetches the current place, changes one field and sets
// the whole place again. In the other direction refresh fetches the place and brings the controls
// in line with it, which must not set off another edit. The editors for custom and cycle actions
// appear below the line when the action is of their kind.
constexpr int kAppFieldWidth = 140;

}  // namespace

PlaceFields::PlaceFields(PlaceBinding place, bool withLaunch, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent), place_(std::move(place)), icons_(icons) {
    setObjectName(QStringLiteral("placeFields"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);

    app_ = new QLineEdit(this);
    app_->setObjectName(QStringLiteral("appId"));
    app_->setPlaceholderText(QStringLiteral("App id, such as firefox"));
    app_->setAccessibleName(QStringLiteral("App id"));
    app_->setToolTip(QStringLiteral("The id the desktop knows the app by; qorl windows lists those of the open windows"));
    app_->setFixedWidth(kAppFieldWidth);
    connect(app_, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](AppPlace& p) { p.app = text.toStdString(); }); });
    line->addWidget(app_);

    // Narrows the place to its action, so that the picker, the custom fields and the cycle steps
    // can share one binding. Setting an action keeps the app, display and launch values, because
    // it too goes through edit.
    action_ = ActionBinding{
        [this] { return place_.get().action; },
        [this](Action a) { edit([&](AppPlace& p) { p.action = std::move(a); }); },
    };
    picker_ = new ActionPicker(action_, false, this);
    line->addWidget(picker_);

    auto* displayLabel = new QLabel(QStringLiteral("Display:"), this);
    display_ = new QSpinBox(this);
    display_->setObjectName(QStringLiteral("display"));
    display_->setRange(0, AppPlaces::largestDisplay);
    // 0 stands for no display named: the one the window is on.
    display_->setSpecialValueText(QStringLiteral("Its own"));
    display_->setToolTip(QStringLiteral("The display to place it on, counted as Next Display steps through them"));
    displayLabel->setBuddy(display_);
    connect(display_, &QSpinBox::valueChanged, this, [this](int value) {
        // The box's 0 becomes an empty optional and 2 becomes display 2; refresh maps the empty
        // optional back to 0.
        edit([value](AppPlace& p) { p.display = value == 0 ? std::nullopt : std::optional<int>(value); });
    });
    line->addWidget(displayLabel);
    line->addWidget(display_);

    if (withLaunch) {
        // Without this box launch_ stays null, which refresh checks, and the place's launch value
        // is carried along unchanged by the other edits.
        launch_ = new QCheckBox(QStringLiteral("Start it"), this);
        launch_->setObjectName(QStringLiteral("launch"));
        launch_->setToolTip(QStringLiteral("Start the app when none of its windows is open, and place its first window"));
        connect(launch_, &QCheckBox::toggled, this, [this](bool on) { edit([on](AppPlace& p) { p.launch = on; }); });
        line->addWidget(launch_);
    }
    line->addStretch(1);
    column_->addLayout(line);
    refresh();
}

void PlaceFields::edit(const std::function<void(AppPlace&)>& change) {
    // Fetched anew for each change, so an edit of one field does not put back old values of the
    // others.
    AppPlace place = place_.get();
    change(place);
    place_.set(std::move(place));
}

void PlaceFields::refresh() {
    const AppPlace place = place_.get();
    const QString app = QString::fromStdString(place.app);
    if (app_->text() != app) app_->setText(app);
    picker_->refresh();
    {
        // valueChanged also fires when the program sets the value, unlike textEdited of the app
        // field. Unblocked, showing a place would write to the model again in the middle of a
        // refresh.
        const QSignalBlocker quiet(display_);
        display_->setValue(place.display.value_or(0));
    }
    if (launch_) {
        const QSignalBlocker quiet(launch_);
        launch_->setChecked(place.launch);
    }
    const bool isCustom = place.action.kind() == Action::Kind::custom;
    const bool isCycle = place.action.kind() == Action::Kind::cycle;
    // Once made, the widget is kept and only hidden when the kind changes, so switching back and
    // forth adds no second one to the column.
    if (isCustom && !custom_) {
        custom_ = new CustomFields(action_, this);
        column_->addWidget(custom_);
    }
    if (isCycle && !cycle_) {
        cycle_ = new CycleSteps(action_, icons_, this);
        column_->addWidget(cycle_);
    }
    if (custom_) {
        // Refreshed only while the action is custom, since the shared binding otherwise returns an
        // action of another kind.
        if (isCustom) custom_->refresh();
        custom_->setVisible(isCustom);
    }
    if (cycle_) {
        if (isCycle) cycle_->refresh();
        cycle_->setVisible(isCycle);
    }
}

}  // namespace qorl
