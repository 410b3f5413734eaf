import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { padButtons, padStickX } from '../../host/web/pad_map.js';

function pad({ pressed = [], x = 0, buttons = 17 } = {}) {
  return {
    buttons: Array.from({ length: buttons }, (_, i) => ({ pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 })),
    axes: [x, 0, 0, 0],
  };
}

// The input core's numbers (host/core/pad_buttons.h), in SDL's order.
const kCore = {
  A: 0, B: 1, X: 2, Y: 3, Back: 4, Guide: 5, Start: 6, LeftStick: 7, RightStick: 8,
  LeftShoulder: 9, RightShoulder: 10, DpadUp: 11, DpadDown: 12, DpadLeft: 13, DpadRight: 14,
};
const bits = (...names) => names.reduce((all, name) => all | (1 << kCore[name]), 0);

// [the browser's buttons held (standard layout), the core's buttons]
const kPads = [
  ['nothing', pad(), 0],
  ['the face buttons, bottom, right, left, top', pad({ pressed: [0, 1, 2, 3] }), bits('A', 'B', 'X', 'Y')],
  ['the shoulders', pad({ pressed: [4, 5] }), bits('LeftShoulder', 'RightShoulder')],
  ['the triggers are no buttons', pad({ pressed: [6, 7] }), 0],
  ['Back, Start and Guide', pad({ pressed: [8, 9, 16] }), bits('Back', 'Start', 'Guide')],
  ['the sticks pressed', pad({ pressed: [10, 11] }), bits('LeftStick', 'RightStick')],
  ['the d-pad', pad({ pressed: [12, 13, 14, 15] }), bits('DpadUp', 'DpadDown', 'DpadLeft', 'DpadRight')],
  ['a pad with only four buttons', pad({ pressed: [1], buttons: 4 }), bits('B')],
  ['buttons past the standard ones', pad({ pressed: [17, 18], buttons: 20 }), 0],
];

describe('a gamepad read for the input core', () => {
  for (const [name, state, expected] of kPads) {
    test(name, () => assert.equal(padButtons(state), expected));
  }

  test('the left stick\'s x, and 0 for a pad without axes', () => {
    assert.equal(padStickX(pad({ x: -0.4 })), -0.4);
    assert.equal(padStickX({ buttons: [], axes: [] }), 0);
  });
});
