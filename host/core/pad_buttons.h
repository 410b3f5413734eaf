#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// A gamepad's buttons by their place in the standard layout, A the bottom face button, in the
// order of SDL's game controller buttons (the page turns the Gamepad API's numbers into these).
// The left stick pushed left or right past its dead zone counts as two buttons more.
enum class PadButton : std::uint8_t {
  kA,
  kB,
  kX,
  kY,
  kBack,
  kGuide,
  kStart,
  kLeftStick,
  kRightStick,
  kLeftShoulder,
  kRightShoulder,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
  kStickLeft,
  kStickRight,
};
inline constexpr std::size_t kPadButtons = 17;

// What the input core reads of a pad: its buttons, and the left stick's horizontal axis from
// -1 (all the way left) to 1.
struct PadState {
  std::array<bool, kPadButtons> buttons{};
  double leftX = 0.0;
};

// Sticks rest near the middle and wander a little; only a clear push moves the paddle.
inline constexpr double kStickDeadZone = 0.4;

// The buttons held, the stick's two directions included.
std::array<bool, kPadButtons> PressedButtons(const PadState& pad);

// "A", "DpadLeft", "StickRight": the names bindings are written in; empty for no button.
std::string_view PadButtonName(PadButton button);
// Letter case aside; nothing for a name of no button.
std::optional<PadButton> PadButtonNamed(std::string_view name);

}  // namespace host
