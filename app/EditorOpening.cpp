// Saving from the editor: serialise, replace the file atomically, reload the store.
#include "app/EditorOpening.hpp"

#include "config/ConfigSerializer.hpp"
#include "config/ConfigStore.hpp"
#include "platform/Files.hpp"

namespace qorl {

Expected<std::monostate, std::string> writeConfigAndReload(ConfigStore& store, const QorlConfig& config) {
    const auto written = writeFileAtomically(store.path(), ConfigSerializer::serialize(config), LinkAtPath::follow);
    if (!written) return unexpected(written.error());
    store.reload();
    return std::monostate{};
}

}  // namespace qorl
