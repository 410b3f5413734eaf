/*
 * Turns a pad's state into pressed buttons and converts between buttons and their names. The left
 * stick pushed left or right counts as two buttons of its own, so callers can treat it like the
 * rest.
 */
#include "host/core/pad_buttons.h"

#include "host/core/pc_keys.h"

namespace host {

namespace {

// Indexed by the PadButton number, so the order must follow that enum.
constexpr std::array<std::string_view, kPadButtons> kNames = {
    "A",
    "B",
    "X",
    "Y",
    "Back",
    "Guide",
    "Start",
    "LeftStick",
    "RightStick",
    "LeftShoulder",
    "RightShoulder",
    "DpadUp",
    "DpadDown",
    "DpadLeft",
    "DpadRight",
    "StickLeft",
    "StickRight",
};

}  // namespace

std::array<bool, kPadButtons> PressedButtons(const PadState& pad) {
  std::array<bool, kPadButtons> pressed = pad.buttons;
  // Replaces whatever the state held for the two stick entries. A stick exactly at the dead zone's
  // edge counts as pressed.
  pressed[static_cast<std::size_t>(PadButton::kStickLeft)] = pad.leftX <= -kStickDeadZone;
  pressed[static_cast<std::size_t>(PadButton::kStickRight)] = pad.leftX >= kStickDeadZone;
  return pressed;
}

std::string_view PadButtonName(PadButton button) {
  const auto n = static_cast<std::size_t>(button);
  // A number beyond the table gives an empty name.
  return n < kNames.size() ? kNames[n] : std::string_view{};
}

std::optional<PadButton> PadButtonNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (SameName(kNames[i], name)) return static_cast<PadButton>(i);
  }
  return std::nullopt;
}

}  // namespace host
