// The program's names on the session bus, shared by the service in the tray program and the command line.
#pragma once

#include <cstddef>

namespace qorl::bus {

inline constexpr const char* service = "org.quoril.Qorl";
inline constexpr const char* path = "/org/quoril/Qorl";
inline constexpr const char* interface = "org.quoril.Qorl1";

inline constexpr const char* invalidAction = "org.quoril.Qorl.Error.InvalidAction";
inline constexpr const char* noSuchShortcut = "org.quoril.Qorl.Error.NoSuchShortcut";
inline constexpr const char* noSuchLayout = "org.quoril.Qorl.Error.NoSuchLayout";
inline constexpr const char* invalidToken = "org.quoril.Qorl.Error.InvalidToken";
inline constexpr const char* layoutExists = "org.quoril.Qorl.Error.LayoutExists";
inline constexpr const char* cannotSaveLayout = "org.quoril.Qorl.Error.CannotSaveLayout";

// SaveLayout's third argument: what to do when a layout has the name already.
inline constexpr const char* refuseExisting = "refuse";
inline constexpr const char* replaceExisting = "replace";

// A layout's name longer than this is refused unread.
inline constexpr std::size_t maxLayoutNameSize = 1024;
// An activation token or startup id longer than this is refused unread; desktops make them far shorter.
inline constexpr std::size_t maxActivationTokenSize = 1024;

}  // namespace qorl::bus
