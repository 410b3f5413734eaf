// A gamepad's state for the input core (host/core/pad_buttons.h). Browsers number the buttons
// of the pads they know in the Gamepad API's standard layout; the core numbers them in SDL's
// order. The triggers, which SDL reads as axes, are no buttons to it.

// The core's number of each standard button, by the browser's number.
const kCoreButton = [
  0, // A, the bottom face button
  1, // B, the right one
  2, // X, the left one
  3, // Y, the top one
  9, // left shoulder
  10, // right shoulder
  -1, // left trigger
  -1, // right trigger
  4, // Back
  6, // Start
  7, // left stick pressed
  8, // right stick pressed
  11, // d-pad up
  12, // d-pad down
  13, // d-pad left
  14, // d-pad right
  5, // Guide
];
const kStickX = 0;

// The buttons held, bit n for the core's button n.
export function padButtons(pad) {
  let bits = 0;
  pad.buttons.forEach((button, index) => {
    const core = kCoreButton[index] ?? -1;
    if (core >= 0 && button?.pressed) bits |= 1 << core;
  });
  return bits;
}

// The left stick's horizontal axis, -1 to 1; 0 for a pad without one.
export function padStickX(pad) {
  return pad.axes[kStickX] ?? 0;
}
