// Driving the editor's real widgets as a user would: clicks, key presses, choosing from pop-ups.
#pragma once

#include "editor/ActionPicker.hpp"
#include "editor/ConfigEditorWindowController.hpp"
#include "editor/QtKeyInterceptor.hpp"
#include "editor/ShortcutRow.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::gui_testing {

// What the editor asked of the application: writes and suspensions.
struct AppSide {
    std::vector<QorlConfig> written;
    std::optional<std::string> failWrites;
    std::vector<bool> suspensions;
    int closes = 0;
};

inline std::unique_ptr<ConfigEditorModel> makeModel(const std::shared_ptr<AppSide>& app, QorlConfig config,
                                                    std::optional<std::string> loadError = std::nullopt) {
    std::weak_ptr<AppSide> weak = app;
    return std::make_unique<ConfigEditorModel>(
        std::move(config), std::move(loadError),
        [weak](const QorlConfig& c) -> Expected<std::monostate, std::string> {
            auto a = weak.lock();
            if (a && a->failWrites) return unexpected(*a->failWrites);
            if (a) a->written.push_back(c);
            return std::monostate{};
        },
        [weak](bool on) {
            if (auto a = weak.lock()) a->suspensions.push_back(on);
        },
        std::make_unique<QtKeyInterceptor>());
}

// The widgets have no meta-objects of their own, so they are found by object name and checked by type.
template <typename W>
std::vector<W*> children(QWidget* parent, const char* name) {
    std::vector<W*> found;
    if (!parent) return found;
    for (QWidget* w : parent->findChildren<QWidget*>(QString::fromLatin1(name))) {
        auto* typed = dynamic_cast<W*>(w);
        if (typed && w->isVisibleTo(parent->window())) found.push_back(typed);
    }
    // In reading order: top to bottom, then left to right.
    std::sort(found.begin(), found.end(), [parent](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(parent->window(), QPoint(0, 0));
        const QPoint pb = b->mapTo(parent->window(), QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

template <typename W>
W* child(QWidget* parent, const char* name) {
    const auto found = children<W>(parent, name);
    return found.empty() ? nullptr : found.front();
}

// Rows of the list in the order shown.
inline std::vector<ShortcutRow*> rowsShown(QWidget* window) { return children<ShortcutRow>(window, "shortcutRow"); }

inline std::vector<std::string> problemsShown(QWidget* row) {
    std::vector<std::string> texts;
    for (QLabel* label : children<QLabel>(row, "problem")) texts.push_back(label->text().toStdString());
    return texts;
}

inline void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

// Opens the pop-up and clicks the item with that title.
inline void choose(QComboBox* picker, const QString& title) {
    ASSERT_NE(picker, nullptr);
    const int index = picker->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    picker->showPopup();
    QAbstractItemView* view = picker->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    const QModelIndex item = view->model()->index(index, 0);
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 5000));
    // Some platforms (offscreen) leave no window active once the pop-up has gone.
    QApplication::processEvents();
    picker->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker->window()));
}

inline std::vector<QString> itemsOf(QComboBox* picker) {
    std::vector<QString> items;
    for (int i = 0; i < picker->count(); ++i) {
        const bool separator = picker->itemData(i, Qt::AccessibleDescriptionRole).toString() ==
                               QLatin1String("separator");
        items.push_back(separator ? QStringLiteral("---") : picker->itemText(i));
    }
    return items;
}

// Replaces a field's text by typing, as a user would after selecting it.
inline void typeInto(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QApplication::processEvents();
}

}  // namespace qorl::gui_testing
