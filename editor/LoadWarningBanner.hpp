// The orange notice above the rows when the config file did not load.
#pragma once

#include <QWidget>

#include <string>

namespace qorl {

class LoadWarningBanner final : public QWidget {
public:
    explicit LoadWarningBanner(const std::string& loadWarning, QWidget* parent = nullptr);
};

}  // namespace qorl
