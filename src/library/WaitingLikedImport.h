#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The liked wallpapers of an earlier version that could not be brought in for want of room: how
// many wait and the room they need, said where the user looks for them (the liked list, Settings).
namespace WaitingLikedImport {
// The line that says so; nothing while none wait.
std::optional<QString> line(const UserDefaults& defaults);
} // namespace WaitingLikedImport
