// A row of "Layouts": place entries added and removed at the end as the number of places changes.
#include "editor/LayoutRow.hpp"

#include "editor/PlaceFields.hpp"
#include "editor/ProblemList.hpp"
#include "editor/RecorderButton.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qorl {
namespace {

// Shows one layout row and passes what the user does in it to the model. A change to the places
// runs through editPlaces, which alters a copy of the places last shown and gives the whole list
// to the model; the widgets follow only when refresh is called with the new row. The entries stand
// for positions, not for particular places, so a move or removal leaves the widgets where they are
// and shows other values in them. They read the places through row_, which therefore has to be set
// before an entry is made or refreshed.
constexpr int kNameWidth = 140;
constexpr int kNumberWidth = 20;

}  // namespace

// One numbered line of the list. It holds its position and no place of its own: reads and writes
// look up whatever place is at that position at the time.
class LayoutRow::PlaceEntry final : public QWidget {
public:
    PlaceEntry(LayoutRow& owner, std::size_t index) : QWidget(&owner), index_(index) {
        setObjectName(QStringLiteral("layoutPlace"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        auto* number = new QLabel(QString::number(index + 1) + QLatin1Char('.'), this);
        number->setFixedWidth(kNumberWidth);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        LayoutRow* row = &owner;
        // PlaceFields calls the getter from its own constructor, so row_ must already hold a row
        // with this position when the entry is built. The lambdas keep the row's pointer, which
        // stays good because the entry is a child of the row.
        PlaceBinding binding{
            [row, index] {
                const auto& places = row->row_->places;
                // An entry taken out of the list lives on until the event loop deletes it, and may
                // still be asked for a place that has gone. It then gets the same default that
                // "Add App" appends.
                return index < places.size() ? places[index] : AppPlace{"", Action::half(Action::Side::left)};
            },
            [row, index](AppPlace place) {
                row->editPlaces([&](std::vector<AppPlace>& places) {
                    if (index < places.size()) places[index] = std::move(place);
                });
            },
        };
        fields_ = new PlaceFields(std::move(binding), true, owner.icons_, this);
        const EditorLook::Icons& icons = owner.icons_;
        up_ = EditorLook::borderlessButton(icons.arrowUp, QStringLiteral("placeUp"), QStringLiteral("Move up"), this);
        down_ = EditorLook::borderlessButton(icons.arrowDown, QStringLiteral("placeDown"), QStringLiteral("Move down"), this);
        auto* remove = EditorLook::borderlessButton(icons.minusCircle, QStringLiteral("placeRemove"),
                                                    QStringLiteral("Remove this app from the layout"), this);
        line->addWidget(number, 0, Qt::AlignTop);
        line->addWidget(fields_, 1);
        line->addWidget(up_, 0, Qt::AlignTop);
        line->addWidget(down_, 0, Qt::AlignTop);
        line->addWidget(remove, 0, Qt::AlignTop);

        connect(up_, &QToolButton::clicked, this, [row, index] {
            row->editPlaces([index](std::vector<AppPlace>& p) {
                // The test for 0 comes first because index is unsigned: 0 - 1 would wrap round to
                // a huge position.
                if (index > 0 && index < p.size()) std::swap(p[index - 1], p[index]);
            });
        });
        connect(down_, &QToolButton::clicked, this, [row, index] {
            row->editPlaces([index](std::vector<AppPlace>& p) {
                // Written as index + 1 < size, since size - 1 would wrap for an empty list. With
                // three places, position 1 swaps with 2, and position 2 does nothing.
                if (index + 1 < p.size()) std::swap(p[index], p[index + 1]);
            });
        });
        connect(remove, &QToolButton::clicked, this, [row, index] {
            row->editPlaces([index](std::vector<AppPlace>& p) {
                if (index < p.size()) p.erase(p.begin() + static_cast<std::ptrdiff_t>(index));
            });
        });
    }

    void refresh(std::size_t placeCount) {
        // With three places, position 0 cannot move up and position 2 cannot move down, as 2 + 1
        // is not below 3. The count comes from the caller because an entry does not know whether
        // it is last.
        up_->setEnabled(index_ > 0);
        down_->setEnabled(index_ + 1 < placeCount);
        fields_->refresh();
    }

private:
    std::size_t index_;
    PlaceFields* fields_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

LayoutRow::LayoutRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent), model_(model), id_(id), icons_(icons) {
    setObjectName(QStringLiteral("layoutRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("layoutName"));
    name_->setPlaceholderText(QStringLiteral("Layout name"));
    name_->setAccessibleName(QStringLiteral("Layout name"));
    name_->setFixedWidth(kNameWidth);
    // textEdited reports only the user's typing, so the setText in refresh does not write the name
    // back to the model.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setLayoutName(id_, text.toStdString()); });
    recorder_ = new RecorderButton(model_, id_, this);
    head->addWidget(name_);
    head->addWidget(recorder_);
    head->addStretch(1);
    column->addLayout(head);

    placesLayout_ = new QVBoxLayout;
    placesLayout_->setContentsMargins(0, 0, 0, 0);
    placesLayout_->setSpacing(4);
    column->addLayout(placesLayout_);

    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addPlace"));
    add->setAutoRaise(true);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setIcon(icons_.plus);
    add->setText(QStringLiteral("Add App"));
    connect(add, &QToolButton::clicked, this, [this] {
        editPlaces([](std::vector<AppPlace>& p) { p.push_back(AppPlace{"", Action::half(Action::Side::left)}); });
    });
    column->addWidget(add, 0, Qt::AlignLeft);

    problems_ = new ProblemList(this);
    problems_->hide();
    column->addWidget(problems_);
    layout->addLayout(column, 1);

    auto* remove = EditorLook::borderlessButton(icons_.trash, QStringLiteral("removeLayout"),
                                                QStringLiteral("Remove this layout"), this);
    connect(remove, &QToolButton::clicked, this, [this] { model_.removeLayout(id_); });
    layout->addWidget(remove, 0, Qt::AlignTop);
}

LayoutRow::~LayoutRow() = default;

QWidget* LayoutRow::firstControl() const noexcept { return name_; }

QWidget* LayoutRow::recorderButton() const noexcept { return recorder_; }

// Works on a copy and leaves row_ as shown. If row_ were edited in place, the next refresh would
// find it equal to the model's row and skip updating the widgets. Before the first refresh there
// is nothing to edit, and the call does nothing.
void LayoutRow::editPlaces(const std::function<void(std::vector<AppPlace>&)>& edit) {
    if (!row_) return;
    std::vector<AppPlace> places = row_->places;
    edit(places);
    model_.setLayoutPlaces(id_, std::move(places));
}

void LayoutRow::refresh(const DraftLayout& row, bool isRecording, const std::vector<std::string>& problems) {
    // row_ is empty until the first refresh, so that one always goes through.
    const bool unchanged = row_ && row_->name == row.name && row_->keys == row.keys && row_->places == row.places &&
                           isRecording_ == isRecording && problemTexts_ == problems;
    if (unchanged) return;
    row_ = row;
    isRecording_ = isRecording;

    const QString name = QString::fromStdString(row.name);
    // Setting the text moves the cursor to the end, so equal text is left alone while the user
    // types in the middle of a name.
    if (name_->text() != name) name_->setText(name);
    recorder_->refresh(row.keys, isRecording);
    // The surplus is taken from the end whichever place was removed: when the first of three goes,
    // the third entry is dropped and the other two show the places that moved up.
    while (entries_.size() > row.places.size()) {
        // Later: the entry may be the sender of the click that removed its place.
        PlaceEntry* entry = entries_.back();
        entries_.pop_back();
        placesLayout_->removeWidget(entry);
        entry->hide();
        entry->deleteLater();
    }
    while (entries_.size() < row.places.size()) {
        // The current count is the new entry's position: with one entry and three places,
        // positions 1 and 2 are added, numbered "2." and "3.".
        auto* entry = new PlaceEntry(*this, entries_.size());
        placesLayout_->addWidget(entry);
        entries_.push_back(entry);
    }
    // Entries that stay need this too, as a swap changes their values without changing the count,
    // and an added place lets the former last entry move down.
    for (PlaceEntry* entry : entries_) entry->refresh(row.places.size());
    if (problemTexts_ != problems) {
        problemTexts_ = problems;
        problems_->setProblems(problems);
    }
}

}  // namespace qorl
