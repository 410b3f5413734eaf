import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  fakePad, holdToBound, kLeftBound, kRightBound, openPage, playing, sharedBrowserAndSite, waitFor,
} from './harness.mjs';

const paddle = (page) => page.evaluate(() => window.bounceTest.paddleX());
// The bytes that reached port 60h, once there are `n`: the machine runs a frame behind the page.
async function record(page, n) {
  await waitFor(page, (count) => window.bounceTest.observed.keyRecord.length >= count, n);
  return page.evaluate(() => window.bounceTest.observed.keyRecord.map(([, c]) => c));
}

// The inputs the settings show for an action, by the names bindings write.
async function inputsOf(page, label) {
  const row = page.locator('#settings .bindings tr', { has: page.locator(`th:text-is("${label}")`) });
  return row.locator('button.input').evaluateAll((all) => all.map((b) => b.dataset.input));
}

// Add… for an action, then the key.
async function addKey(page, label, key) {
  await page.getByRole('button', { name: `Add a key, button or touch key for ${label}` }).click();
  await page.keyboard.press(key);
}

// Settings written into the storage before the page's scripts run, at every load.
const keptSettings = (text) => ({
  init: `localStorage.setItem('bounce.settings', ${JSON.stringify(text)});`,
});

describe('settings', { timeout: 180000 }, () => {
  const shared = sharedBrowserAndSite();

  test('a key added to Left moves the paddle at once, and the key taken from Right no longer does', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      await addKey(page, 'Left', 'KeyJ');
      await addKey(page, 'Left', 'ArrowRight');
      assert.deepEqual(await inputsOf(page, 'Left'),
        ['ShiftLeft', 'ArrowLeft', 'KeyA', 'pad:DpadLeft', 'pad:LeftShoulder', 'pad:StickLeft',
          'touch:Left', 'KeyJ', 'ArrowRight']);
      assert.ok(!(await inputsOf(page, 'Right')).includes('ArrowRight'), 'an input holds one action');
      assert.match(await page.locator('#settings-note').textContent(), /Right arrow holds Left now/);
      await page.locator('#screen').focus();
      await holdToBound(page, 'ArrowRight', kLeftBound, '2A');
      await holdToBound(page, 'ShiftRight', kRightBound, '36');
      await holdToBound(page, 'KeyJ', kLeftBound, '2A');
      // A key bound already is said, and not added twice.
      await addKey(page, 'Left', 'KeyJ');
      assert.match(await page.locator('#settings-note').textContent(), /J holds Left already/);
      // Removed, a key reaches the game as itself: no paddle moves.
      await page.getByRole('button', { name: 'J: no longer Left' }).click();
      await page.locator('#screen').focus();
      await page.keyboard.down('KeyJ');
      await page.waitForTimeout(400);
      await page.keyboard.up('KeyJ');
      await page.waitForTimeout(100);
      assert.equal(await paddle(page), kLeftBound);
      assert.deepEqual(await record(page, 8), [0x2a, 0xaa, 0x36, 0xb6, 0x2a, 0xaa, 0x24, 0xa4]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a pad button and a touch key are bound as a key is, by pressing them', async () => {
    const kX = 2;
    const { page, problems, close } = await openPage(shared.browser, shared.site.url,
      { init: fakePad, hasTouch: true });
    try {
      await playing(page);
      // Held before the wait began, A is not taken; X pressed during it is.
      await page.evaluate(() => window.fakePad.press(0, true));
      await page.getByRole('button', { name: 'Add a key, button or touch key for Esc' }).click();
      await page.waitForTimeout(200);
      await page.evaluate((b) => window.fakePad.press(b, true), kX);
      await waitFor(page, () => document.getElementById('settings-note').textContent.includes('holds Esc'));
      await page.evaluate(() => {
        window.fakePad.press(0, false);
        window.fakePad.press(2, false);
      });
      assert.deepEqual(await inputsOf(page, 'Esc'), ['Escape', 'pad:Start', 'pad:B', 'touch:Esc', 'pad:X']);
      assert.match(await page.locator('#settings-note').textContent(), /pad X holds Esc now/);
      await page.getByRole('button', { name: 'Add a key, button or touch key for Left' }).click();
      await page.locator('[data-key="ShiftRight"]').dispatchEvent('pointerdown', { pointerId: 5 });
      assert.ok((await inputsOf(page, 'Left')).includes('touch:Right'));
      assert.ok(!(await inputsOf(page, 'Right')).includes('touch:Right'));
      // Neither reached the game while it was being bound.
      assert.deepEqual(await record(page, 0), []);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('one switch, set on the page, takes the paddle to both bounds with one key alone', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      await page.locator('#one-switch').check();
      await page.locator('#screen').focus();
      await holdToBound(page, 'Space', kLeftBound, '2A');
      await holdToBound(page, 'Space', kRightBound, '36');
      assert.deepEqual(await record(page, 4), [0x2a, 0xaa, 0x36, 0xb6]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('what is set survives a reload, and the hint comes at the first start only', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      assert.equal(await page.locator('#overlay .hint').textContent(),
        'Shift or arrow keys move the paddle; F1 for help');
      await addKey(page, 'Right', 'KeyL');
      await page.getByLabel('Pause when the page is hidden').uncheck();
      await page.locator('#exact-keys').check();
      await page.locator('#exact-keys').uncheck();
      await page.locator('#volume').fill('70');
      await page.locator('#speed').fill('60');
      await page.getByRole('button', { name: 'Mute' }).click();

      await page.reload();
      await playing(page);
      assert.equal(await page.locator('#overlay .hint').isVisible(), false, 'no hint the second time');
      assert.ok((await inputsOf(page, 'Right')).includes('KeyL'));
      assert.equal(await page.getByLabel('Pause when the page is hidden').isChecked(), false);
      assert.equal(await page.locator('#exact-keys').isChecked(), false);
      assert.equal(await page.locator('#volume').inputValue(), '70');
      assert.equal(await page.locator('#speed').inputValue(), '60');
      assert.equal(await page.getByRole('button', { name: 'Mute' }).getAttribute('aria-pressed'), 'true');
      assert.equal(await page.evaluate(() => window.bounceTest.gain()), 0);
      await page.locator('#screen').focus();
      await holdToBound(page, 'KeyL', kRightBound, '36');
      assert.equal(await page.locator('#settings-note').textContent(), '');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the address sets bindings and modes for the visit only', async () => {
    const { page, problems, close } = await openPage(shared.browser,
      `${shared.site.url}?one-switch&bind=esc=KeyQ`);
    try {
      await playing(page);
      assert.equal(await page.locator('#one-switch').isChecked(), true);
      assert.deepEqual(await inputsOf(page, 'Esc'), ['KeyQ']);
      // A setting changed meanwhile is kept, alone.
      await page.locator('#exact-keys').check();
      await page.goto(shared.site.url);
      await playing(page);
      assert.equal(await page.locator('#one-switch').isChecked(), false);
      assert.equal(await page.locator('#exact-keys').isChecked(), true);
      assert.ok((await inputsOf(page, 'Esc')).includes('Escape'));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('kept settings read wrong: their defaults play, the rest counts, the page says which, and writes them anew', async () => {
    const text = 'volume = 300\nmute = yes\nleft = KeyJ, Nope\nright = KeyL\nspeed = 50%\n';
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, keptSettings(text));
    try {
      await playing(page);
      const note = await page.locator('#settings-note').textContent();
      assert.match(note, /volume wants a number from 0 to 100, got '300'/);
      assert.match(note, /left: no key, pad button or touch zone named 'Nope'/);
      assert.equal(await page.locator('#volume').inputValue(), '40');
      assert.equal(await page.locator('#speed').inputValue(), '50');
      assert.equal(await page.getByRole('button', { name: 'Mute' }).getAttribute('aria-pressed'), 'true');
      assert.ok((await inputsOf(page, 'Left')).includes('ShiftLeft'));
      assert.deepEqual(await inputsOf(page, 'Right'), ['KeyL']);
      await page.locator('#screen').focus();
      await holdToBound(page, 'ShiftLeft', kLeftBound, '2A');
      assert.equal(await page.locator('#overlay .hint').isVisible(), false);
      const kept = await page.evaluate(() => localStorage.getItem('bounce.settings'));
      assert.match(kept, /^volume = 40$/m);
      assert.match(kept, /^left = ShiftLeft, ArrowLeft, KeyA, /m);
      assert.match(kept, /^right = KeyL$/m);
      assert.doesNotMatch(kept, /Nope|300/);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }

    const broken = await openPage(shared.browser, shared.site.url, keptSettings('{"volume": 7\n\u0000\u00ff'));
    try {
      await playing(broken.page);
      assert.match(await broken.page.locator('#settings-note').textContent(),
        /Kept settings not used, their defaults play: .*is no name = value/);
      assert.equal(await broken.page.locator('#volume').inputValue(), '40');
      await holdToBound(broken.page, 'ArrowLeft', kLeftBound, '2A');
      assert.deepEqual(broken.problems, []);
    } finally {
      await broken.close();
    }
  });
});
