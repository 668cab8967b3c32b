// A row's problems in red: labels added and removed at the end as their number changes.
#include "editor/ProblemList.hpp"

#include "editor/EditorLook.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qorl {

ProblemList::ProblemList(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void ProblemList::setProblems(const std::vector<std::string>& problems) {
    while (labels_.size() > problems.size()) {
        delete labels_.back();
        labels_.pop_back();
    }
    while (labels_.size() < problems.size()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("problem"));
        label->setWordWrap(true);
        // A word too long for the row is cut at its edge rather than widening the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setTextFormat(Qt::PlainText);
        EditorLook::makeCaption(label);
        EditorLook::makeRed(label);
        layout_->addWidget(label);
        labels_.push_back(label);
    }
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const QString text = QString::fromStdString(problems[i]);
        if (labels_[i]->text() != text) labels_[i]->setText(text);
    }
    setVisible(!problems.empty());
}

}  // namespace qorl
