// A gamepad's state as the keys it holds, named by KeyboardEvent.code. Buttons are numbered as
// in the Gamepad API's standard layout, which browsers give the pads they know; the window maps
// SDL's game controllers the same way.

// Sticks rest near the middle and wander a little; only a clear push moves the paddle.
export const kStickDeadZone = 0.4;

const kButtons = [
  [14, 'ShiftLeft'], // d-pad left
  [15, 'ShiftRight'], // d-pad right
  [4, 'ShiftLeft'], // left shoulder
  [5, 'ShiftRight'], // right shoulder
  [9, 'Escape'], // Start
  [1, 'Escape'], // B, the right face button
];
const kStickX = 0;

// The codes held, each once, in the order of the table.
export function padKeys(pad) {
  const codes = [];
  const take = (code) => {
    if (!codes.includes(code)) codes.push(code);
  };
  for (const [index, code] of kButtons) {
    if (pad.buttons[index]?.pressed) take(code);
  }
  const x = pad.axes[kStickX] ?? 0;
  if (x <= -kStickDeadZone) take('ShiftLeft');
  if (x >= kStickDeadZone) take('ShiftRight');
  return codes;
}
