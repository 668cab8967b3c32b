// The orange notice above the rows when the config file did not load.
#pragma once

#include "editor/EditorLook.hpp"

#include <QWidget>

#include <string>

namespace qorl {

class LoadWarningBanner final : public QWidget {
public:
    LoadWarningBanner(const std::string& loadWarning, const EditorLook::Icons& icons, QWidget* parent = nullptr);
};

}  // namespace qorl
