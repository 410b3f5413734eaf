import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { keyDownBytes, keyUpBytes } from '../../host/web/key_map.js';

// [KeyboardEvent.code, bytes on key down, bytes on key up], as a PC keyboard sends them.
const kCases = [
  ['Escape', [0x01], [0x81]],
  ['ShiftLeft', [0x2a], [0xaa]],
  ['ShiftRight', [0x36], [0xb6]],
  ['KeyA', [0x1e], [0x9e]],
  ['KeyM', [0x32], [0xb2]],
  ['KeyZ', [0x2c], [0xac]],
  ['Digit0', [0x0b], [0x8b]],
  ['Digit1', [0x02], [0x82]],
  ['Space', [0x39], [0xb9]],
  ['Enter', [0x1c], [0x9c]],
  ['Backquote', [0x29], [0xa9]],
  ['F10', [0x44], [0xc4]],
  ['F11', [0x57], [0xd7]],
  ['F12', [0x58], [0xd8]],
  ['ControlLeft', [0x1d], [0x9d]],
  ['AltLeft', [0x38], [0xb8]],
  ['CapsLock', [0x3a], [0xba]],
  ['Numpad7', [0x47], [0xc7]],
  ['NumpadMultiply', [0x37], [0xb7]],
  ['NumpadDecimal', [0x53], [0xd3]],
  ['IntlBackslash', [0x56], [0xd6]],
  ['NumpadEnter', [0xe0, 0x1c], [0xe0, 0x9c]],
  ['ControlRight', [0xe0, 0x1d], [0xe0, 0x9d]],
  ['AltRight', [0xe0, 0x38], [0xe0, 0xb8]],
  ['NumpadDivide', [0xe0, 0x35], [0xe0, 0xb5]],
  ['Home', [0xe0, 0x47], [0xe0, 0xc7]],
  ['ArrowLeft', [0xe0, 0x4b], [0xe0, 0xcb]],
  ['ArrowDown', [0xe0, 0x50], [0xe0, 0xd0]],
  ['Delete', [0xe0, 0x53], [0xe0, 0xd3]],
  ['MetaLeft', [0xe0, 0x5b], [0xe0, 0xdb]],
  ['OSRight', [0xe0, 0x5c], [0xe0, 0xdc]],
  ['ContextMenu', [0xe0, 0x5d], [0xe0, 0xdd]],
  ['PrintScreen', [0xe0, 0x2a, 0xe0, 0x37], [0xe0, 0xb7, 0xe0, 0xaa]],
  ['Pause', [0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5], []],
  // Keys a PC keyboard does not have send nothing.
  ['F13', [], []],
  ['MediaPlayPause', [], []],
  ['', [], []],
  ['Unidentified', [], []],
];

describe('key map', () => {
  for (const [code, down, up] of kCases) {
    test(`${code || '(empty)'} sends the set 1 bytes of a real keyboard`, () => {
      assert.deepEqual(keyDownBytes(code), down);
      assert.deepEqual(keyUpBytes(code), up);
    });
  }

  test('every key with a make code breaks with the same code plus 80h', () => {
    const codes = ['KeyQ', 'KeyP', 'Minus', 'Equal', 'Backspace', 'Tab', 'BracketLeft',
      'BracketRight', 'Semicolon', 'Quote', 'Backslash', 'Comma', 'Period', 'Slash',
      'F1', 'NumLock', 'ScrollLock', 'NumpadSubtract', 'NumpadAdd', 'Numpad0', 'Insert',
      'End', 'PageUp', 'PageDown', 'ArrowUp', 'ArrowRight', 'IntlRo', 'IntlYen'];
    for (const code of codes) {
      const down = keyDownBytes(code);
      const up = keyUpBytes(code);
      assert.ok(down.length > 0, `${code} has a make code`);
      assert.equal(up.length, down.length, code);
      assert.deepEqual(up.slice(0, -1), down.slice(0, -1), `${code} keeps its prefix`);
      assert.equal(up.at(-1), down.at(-1) | 0x80, code);
      assert.ok(down.at(-1) < 0x80, `${code}'s make code is below 80h`);
    }
  });

  test('no two keys share a make code', () => {
    const seen = new Map();
    const codes = [];
    for (const c of 'QWERTYUIOPASDFGHJKLZXCVBNM') codes.push(`Key${c}`);
    for (let d = 0; d <= 9; ++d) codes.push(`Digit${d}`, `Numpad${d}`);
    for (let f = 1; f <= 12; ++f) codes.push(`F${f}`);
    codes.push('Escape', 'Minus', 'Equal', 'Backspace', 'Tab', 'BracketLeft', 'BracketRight',
      'Enter', 'ControlLeft', 'Semicolon', 'Quote', 'Backquote', 'ShiftLeft', 'Backslash',
      'Comma', 'Period', 'Slash', 'ShiftRight', 'NumpadMultiply', 'AltLeft', 'Space',
      'CapsLock', 'NumLock', 'ScrollLock', 'NumpadSubtract', 'NumpadAdd', 'NumpadDecimal',
      'IntlBackslash', 'NumpadEnter', 'ControlRight', 'NumpadDivide', 'AltRight', 'Home',
      'ArrowUp', 'PageUp', 'ArrowLeft', 'ArrowRight', 'End', 'ArrowDown', 'PageDown',
      'Insert', 'Delete', 'MetaLeft', 'MetaRight', 'ContextMenu');
    for (const code of codes) {
      const key = keyDownBytes(code).join(',');
      assert.ok(!seen.has(key), `${code} and ${seen.get(key)} both send ${key}`);
      seen.set(key, code);
    }
  });

  test('each call hands out its own array', () => {
    const first = keyDownBytes('PrintScreen');
    first.push(0);
    assert.deepEqual(keyDownBytes('PrintScreen'), [0xe0, 0x2a, 0xe0, 0x37]);
  });
});
