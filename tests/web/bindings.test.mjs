import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  holdToBound, kLeftBound, kRightBound, leftShiftMovesPaddle, openPage, playing,
  sharedBrowserAndSite, waitFor,
} from './harness.mjs';

const paddle = (page) => page.evaluate(() => window.bounceTest.paddleX());
const sent = (page) => page.evaluate(() => window.bounceTest.observed.keys);

describe('keys bound to the game\'s actions', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('the arrow keys hold the Shift keys, and the game sees Shift\'s codes', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      await holdToBound(page, 'ArrowLeft', kLeftBound, '2A');
      await holdToBound(page, 'ArrowRight', kRightBound, '36');
      await waitFor(page, () => window.bounceTest.observed.keys.length === 4);
      assert.deepEqual(await sent(page), [0x2a, 0xaa, 0x36, 0xb6]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a key bound to Left moves the paddle, and Left Shift moved away from it moves nothing', async () => {
    const { page, problems, close } = await openPage(shared.browser, `${shared.site.url}?bind=left=KeyJ`);
    try {
      await playing(page);
      await holdToBound(page, 'KeyJ', kLeftBound, '2A');
      await page.keyboard.down('ShiftRight');
      await waitFor(page, () => window.bounceTest.paddleX() > 20);
      await page.keyboard.up('ShiftRight');
      // The machine runs a frame behind the page: the paddle stops once the release is in.
      await waitFor(page, () => window.bounceTest.observed.keys.length === 4);
      await page.waitForTimeout(150);
      const x = await paddle(page);
      await page.keyboard.down('ShiftLeft');
      await page.waitForTimeout(500);
      await page.keyboard.up('ShiftLeft');
      assert.equal(await paddle(page), x, 'Left Shift holds no action now');
      assert.deepEqual(await sent(page), [0x2a, 0xaa, 0x36, 0xb6], 'nothing of Left Shift\'s');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('in the one-switch mode one key alone takes the paddle to both bounds', async () => {
    const { page, problems, close } = await openPage(shared.browser, `${shared.site.url}?one-switch`);
    try {
      await playing(page);
      await holdToBound(page, 'Space', kLeftBound, '2A');
      await holdToBound(page, 'Space', kRightBound, '36');
      await waitFor(page, () => window.bounceTest.observed.keys.length === 4);
      assert.deepEqual(await sent(page), [0x2a, 0xaa, 0x36, 0xb6]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the keys the page keeps never reach the game; on the exact keyboard P and M do', async () => {
    for (const [query, expected] of [['', [0x2d, 0xad]],
      ['?exact-keys', [0x19, 0x99, 0x32, 0xb2, 0x0c, 0x8c, 0x2d, 0xad]]]) {
      const { page, problems, close } = await openPage(shared.browser, `${shared.site.url}${query}`);
      try {
        await playing(page);
        for (const key of ['F1', 'F10', 'KeyP', 'KeyM', 'Minus', 'KeyX']) {
          await page.keyboard.down(key);
          await page.waitForTimeout(50);
          await page.keyboard.up(key);
        }
        await waitFor(page, (n) => window.bounceTest.observed.keys.length === n, expected.length);
        await page.waitForTimeout(200);
        assert.deepEqual(await sent(page), expected, query || 'bound');
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    }
  });

  test('a binding that names no key is said on the page, and the game plays as before', async () => {
    const { page, problems, close } = await openPage(shared.browser,
      `${shared.site.url}?bind=left=Nope&bind=right=KeyL`);
    try {
      await playing(page);
      assert.match(await page.locator('#pictures-note').textContent(),
        /Bindings not used: left=Nope: no key, pad button or touch zone named 'Nope'/);
      await leftShiftMovesPaddle(page);
      const x = await paddle(page);
      await page.keyboard.down('KeyL');
      await waitFor(page, (from) => window.bounceTest.paddleX() > from + 10, x);
      await page.keyboard.up('KeyL');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
