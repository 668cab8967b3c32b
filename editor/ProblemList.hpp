// A row's problems in red, one line each, wrapped within the row's width.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace qorl {

class ProblemList final : public QWidget {
public:
    explicit ProblemList(QWidget* parent = nullptr);

    // Labels are kept by position, so a refresh that changes nothing touches nothing.
    void setProblems(const std::vector<std::string>& problems);

private:
    QVBoxLayout* layout_ = nullptr;
    std::vector<QLabel*> labels_;
};

}  // namespace qorl
