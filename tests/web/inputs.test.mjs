import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { HeldKeys } from '../../host/web/held_keys.js';
import { kStickDeadZone, padKeys } from '../../host/web/pad_map.js';

// Each case: what the sources do, in order, and the keys that go down (+) and up (-) for it.
const kMerges = [
  ['one source holds a key and lets go',
    [['press', 'keyboard', 'ShiftLeft'], ['release', 'keyboard', 'ShiftLeft']],
    ['+ShiftLeft', '-ShiftLeft']],
  ['a second press by the same source is no second key down',
    [['press', 'keyboard', 'ShiftLeft'], ['press', 'keyboard', 'ShiftLeft']],
    ['+ShiftLeft']],
  ['a release of a key the source never held sends nothing',
    [['press', 'pad0', 'ShiftLeft'], ['release', 'keyboard', 'ShiftLeft']],
    ['+ShiftLeft']],
  ['two sources on one key: down with the first, up with the last',
    [['press', 'keyboard', 'ShiftRight'], ['press', 'pointer1', 'ShiftRight'],
      ['release', 'keyboard', 'ShiftRight'], ['release', 'pointer1', 'ShiftRight']],
    ['+ShiftRight', '-ShiftRight']],
  ['two fingers on two keys hold both, as both Shift keys on a keyboard',
    [['press', 'pointer1', 'ShiftLeft'], ['press', 'pointer2', 'ShiftRight'],
      ['release', 'pointer1', 'ShiftLeft'], ['release', 'pointer2', 'ShiftRight']],
    ['+ShiftLeft', '+ShiftRight', '-ShiftLeft', '-ShiftRight']],
  ['letting go of everything one source holds leaves the others\' keys down',
    [['press', 'keyboard', 'ShiftLeft'], ['press', 'keyboard', 'KeyX'],
      ['press', 'pad0', 'ShiftLeft'], ['releaseAll', 'keyboard']],
    ['+ShiftLeft', '+KeyX', '-KeyX']],
  ['a polled source holds what it reports and lets go of the rest',
    [['hold', 'pad0', ['ShiftLeft']], ['hold', 'pad0', ['ShiftLeft', 'Escape']],
      ['hold', 'pad0', ['Escape']], ['hold', 'pad0', []]],
    ['+ShiftLeft', '+Escape', '-ShiftLeft', '-Escape']],
  ['a pad and the keyboard on one key',
    [['hold', 'pad0', ['ShiftRight']], ['press', 'keyboard', 'ShiftRight'],
      ['hold', 'pad0', []], ['release', 'keyboard', 'ShiftRight']],
    ['+ShiftRight', '-ShiftRight']],
  ['after forget a new run hears nothing of the old keys and takes new ones',
    [['press', 'keyboard', 'ShiftLeft'], ['forget'], ['release', 'keyboard', 'ShiftLeft'],
      ['press', 'pointer1', 'ShiftLeft']],
    ['+ShiftLeft', '+ShiftLeft']],
];

describe('held keys of every source merged into one keyboard', () => {
  for (const [name, steps, expected] of kMerges) {
    test(name, () => {
      const changes = [];
      const keys = new HeldKeys((code, down, atMs) => changes.push([`${down ? '+' : '-'}${code}`, atMs]));
      steps.forEach(([op, ...args], i) => keys[op](...args, i));
      assert.deepEqual(changes.map(([change]) => change), expected);
      // Each change carries the moment of the step that caused it.
      for (const [, atMs] of changes) assert.ok(Number.isInteger(atMs) && atMs < steps.length);
    });
  }

  test('tells whether a key is down and who holds it', () => {
    const keys = new HeldKeys(() => {});
    keys.press('pointer3', 'ShiftLeft', 0);
    keys.press('keyboard', 'ShiftLeft', 0);
    assert.equal(keys.isDown('ShiftLeft'), true);
    assert.equal(keys.isDown('ShiftRight'), false);
    assert.deepEqual(keys.heldBy('pointer3'), ['ShiftLeft']);
    keys.releaseAll('pointer3', 1);
    assert.equal(keys.isDown('ShiftLeft'), true, 'the keyboard still holds it');
  });
});

function pad({ pressed = [], x = 0, buttons = 17 } = {}) {
  return {
    buttons: Array.from({ length: buttons }, (_, i) => ({ pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 })),
    axes: [x, 0, 0, 0],
  };
}

// [what is held on the pad (standard layout), the keys it holds]
const kPads = [
  ['nothing', pad(), []],
  ['d-pad left', pad({ pressed: [14] }), ['ShiftLeft']],
  ['d-pad right', pad({ pressed: [15] }), ['ShiftRight']],
  ['left shoulder', pad({ pressed: [4] }), ['ShiftLeft']],
  ['right shoulder', pad({ pressed: [5] }), ['ShiftRight']],
  ['Start', pad({ pressed: [9] }), ['Escape']],
  ['B', pad({ pressed: [1] }), ['Escape']],
  ['A, X, Y, Back, the triggers and the d-pad\'s up and down', pad({ pressed: [0, 2, 3, 6, 7, 8, 12, 13] }), []],
  ['the stick just inside the dead zone', pad({ x: -(kStickDeadZone - 0.01) }), []],
  ['the stick pushed left past the dead zone', pad({ x: -kStickDeadZone }), ['ShiftLeft']],
  ['the stick pushed right', pad({ x: 0.9 }), ['ShiftRight']],
  ['d-pad left and the stick left: one key', pad({ pressed: [14], x: -1 }), ['ShiftLeft']],
  ['d-pad left and the right shoulder: both keys', pad({ pressed: [14, 5] }), ['ShiftLeft', 'ShiftRight']],
  ['Start and B: one Esc', pad({ pressed: [9, 1] }), ['Escape']],
  ['a pad with only four buttons and no axes', { buttons: pad({ pressed: [1], buttons: 4 }).buttons, axes: [] }, ['Escape']],
];

describe('gamepad buttons and stick as keys', () => {
  for (const [name, state, expected] of kPads) {
    test(name, () => assert.deepEqual(padKeys(state), expected));
  }
});
