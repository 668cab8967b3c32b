// Log lines on standard error.
#include "common/Log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace qorl {

void writeToStandardError(std::string_view line) {
    std::string text(line);
    text += '\n';
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to report to
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace qorl
