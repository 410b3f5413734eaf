import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasPixels, canvasRgb, fakePad, firstDifference, nativeScreenshots, openPage, playing,
  sharedBrowserAndSite, tempDir, waitFor,
} from './harness.mjs';

const observed = (page, what) => page.evaluate((w) => window.bounceTest.observed[w], what);
const now = (page) => page.evaluate(() => window.bounceTest.nowMs());
const shown = (page, selector) => page.locator(selector).isVisible();

// The page made hidden and shown again as a browser does it for a tab in the background: the
// property and the event (headless Chromium never hides a page of its own accord).
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', {
      configurable: true, get: () => (h ? 'hidden' : 'visible'),
    });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// The page's key record as a --keys script, and a headless run's picture at `ms` with it.
function nativePictureWithKeys(record, ms) {
  const scratch = tempDir();
  try {
    const keys = path.join(scratch.dir, 'keys');
    writeFileSync(keys, record.map(([at, code]) =>
      `${at.toFixed(3)} ${code.toString(16).padStart(2, '0')}\n`).join(''));
    return nativeScreenshots([ms], { keys }).get(ms).rgb;
  } finally {
    scratch.remove();
  }
}

// Holds the page's clock at the first retrace start at or after `ms`.
async function holdAt(page, ms) {
  await page.evaluate((at) => window.bounceTest.pauseAt(at), ms);
  return page.evaluate(() => window.bounceTest.whenPaused());
}

describe('pause, help and the sound keys', { timeout: 180000 }, () => {
  const shared = sharedBrowserAndSite();

  test('P pauses to the microsecond and silently, over the picture, and the run goes on as one never paused', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      await page.keyboard.press('KeyX');  // the sound starts with a key
      await page.keyboard.down('ShiftLeft');
      await page.waitForTimeout(400);
      const wallDown = Date.now();
      await page.keyboard.press('KeyP');
      await waitFor(page, () => !document.querySelector('#overlay .pause').hidden);
      const pausedAt = await now(page);
      const picture = await canvasPixels(page);
      const bursts = (await observed(page, 'bursts')).length;
      await page.waitForTimeout(1500);
      assert.equal(await now(page), pausedAt, 'virtual time stood still');
      assert.match(await page.locator('#overlay .pause').textContent(), /Paused.*P, Pause.*goes on/);
      assert.deepEqual(await canvasPixels(page), picture, 'nothing drawn into the canvas');
      assert.equal(await page.evaluate(() => window.bounceTest.audioState()), 'suspended');
      assert.equal((await observed(page, 'bursts')).length, bursts, 'no tone while paused');
      assert.equal(await page.getByRole('button', { name: 'Pause' }).getAttribute('aria-pressed'), 'true');
      // Let go during the pause: the release reaches the game at the moment the run stands at.
      await page.keyboard.up('ShiftLeft');
      await page.waitForTimeout(200);
      const heldMs = Date.now() - wallDown;
      await page.keyboard.press('KeyP');
      await waitFor(page, (at) => window.bounceTest.nowMs() > at + 500, pausedAt);
      assert.equal(await shown(page, '#overlay .pause'), false);

      const record = await observed(page, 'keyRecord');
      assert.deepEqual(record.map(([, code]) => code), [0x2d, 0xad, 0x2a, 0xaa], 'P never reached the game');
      const [down, up] = [record[2][0], record[3][0]];
      assert.ok(up >= pausedAt && up - pausedAt < 2, `released at ${up} ms, paused at ${pausedAt} ms`);
      assert.ok(up - down < heldMs - 1000, `held ${up - down} ms of virtual time, ${heldMs} ms of the wall`);

      // What the page shows a while later is what a headless run of the same keys shows.
      const later = Math.ceil(await now(page)) + 1000;
      const at = await holdAt(page, later);
      assert.ok(at >= later && at < later + 15, `held at ${at} ms for ${later} ms`);
      assert.equal(firstDifference(await canvasRgb(page), nativePictureWithKeys(record, later)), null);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the Pause button and a hidden page pause, and go on only when the player says; the setting lets a hidden page play on', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      const pauseButton = page.getByRole('button', { name: 'Pause' });
      await pauseButton.click();
      await waitFor(page, () => !document.querySelector('#overlay .pause').hidden);
      const at = await now(page);
      await page.waitForTimeout(300);
      assert.equal(await now(page), at);
      await pauseButton.click();
      await waitFor(page, (t) => window.bounceTest.nowMs() > t + 200, at);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
        'the keys go back to the game');

      await setHidden(page, true);
      await waitFor(page, () => !document.querySelector('#overlay .pause').hidden);
      const hiddenAt = await now(page);
      await setHidden(page, false);
      await page.waitForTimeout(400);
      assert.equal(await now(page), hiddenAt, 'shown again, still paused');
      await page.keyboard.press('Pause');
      await waitFor(page, (t) => window.bounceTest.nowMs() > t + 200, hiddenAt);

      await page.getByLabel('Pause when the page is hidden').uncheck();
      await setHidden(page, true);
      const before = await now(page);
      await page.waitForTimeout(400);
      assert.ok(await now(page) > before + 200, 'plays on while hidden');
      assert.equal(await shown(page, '#overlay .pause'), false);
      assert.deepEqual(await observed(page, 'keyRecord'), [], 'nothing reached the game');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a pad\'s Back pauses and goes on, also while the page asks for no frames', async () => {
    const kBack = 8;
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: fakePad });
    const tap = async () => {
      await page.evaluate((b) => window.fakePad.press(b, true), kBack);
      await page.waitForTimeout(150);
      await page.evaluate((b) => window.fakePad.press(b, false), kBack);
      await page.waitForTimeout(150);
    };
    try {
      await playing(page);
      // The pad, connected before the page loaded, shows itself with the button held while the
      // page listens for it (one second in four); from then on a tap is enough.
      await page.evaluate((b) => window.fakePad.press(b, true), kBack);
      await waitFor(page, () => window.fakePad.seen(), undefined, 6000);
      await page.waitForTimeout(150);
      await page.evaluate((b) => window.fakePad.press(b, false), kBack);
      await waitFor(page, () => !document.querySelector('#overlay .pause').hidden);
      assert.match(await page.locator('#overlay .pause').textContent(), /pad Back/);
      const at = await now(page);
      await page.waitForTimeout(300);
      assert.equal(await now(page), at);
      await tap();
      await waitFor(page, (t) => window.bounceTest.nowMs() > t + 200, at);
      assert.deepEqual(await observed(page, 'keyRecord'), [], 'Back is no key of the game\'s');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('F1 and the Help button show the keys as bound now and pause; Esc closes it and reaches nothing', async () => {
    const { page, problems, close } = await openPage(shared.browser,
      `${shared.site.url}?bind=left=KeyJ,pad:X&one-switch`);
    try {
      await playing(page);
      await page.keyboard.press('F1');
      const help = page.locator('#overlay .help');
      await help.waitFor({ state: 'visible' });
      const at = await now(page);
      // One switch plays Left, Right and the switch alike.
      const cells = async (name) => help.locator('tr', { has: page.locator(`th:text-is("${name}")`) })
        .locator('td').allTextContents();
      const [keys, pads] = await cells('Switch');
      assert.match(keys, /^J, Right Shift, Right arrow, D, Space$/);
      assert.match(pads, /^X, d-pad right, RB, stick right, A$/);
      assert.deepEqual((await cells('Esc')).slice(0, 2), ['Esc', 'Start, B']);
      assert.equal(await help.locator('th:text-is("Left")').count(), 0);
      assert.match(await help.textContent(), /volume 40; speed 100%; pauses when the page is hidden.*one switch/);
      assert.equal(await shown(page, '#overlay .pause'), false, 'the help says it all');
      await page.waitForTimeout(300);
      assert.equal(await now(page), at, 'paused while the help is up');
      await page.keyboard.press('KeyM');
      assert.match(await help.textContent(), /sound off/, 'the help follows the settings');
      await page.keyboard.press('Escape');
      await help.waitFor({ state: 'hidden' });
      await waitFor(page, (t) => window.bounceTest.nowMs() > t + 200, at);

      await page.getByRole('button', { name: 'Help' }).click();
      await help.waitFor({ state: 'visible' });
      await page.getByRole('button', { name: 'Back to the game' }).click();
      await help.waitFor({ state: 'hidden' });
      assert.deepEqual(await observed(page, 'keyRecord'), [], 'neither F1 nor Esc reached the game');
      assert.equal(await observed(page, 'exitCode'), null);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('at 50% the clock runs at half the page\'s, a tone lasts twice as long at its pitch, and the run is the same', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url,
      { init: "localStorage.setItem('bounce.settings', 'speed = 50\\n');" });
    try {
      await waitFor(page, () => window.bounceTest.nowMs() > 1000);
      assert.equal(await page.locator('#speed').inputValue(), '50');
      await page.keyboard.press('KeyX');
      const start = await page.evaluate(() => [window.bounceTest.nowMs(), performance.now()]);
      await page.waitForTimeout(2000);
      const end = await page.evaluate(() => [window.bounceTest.nowMs(), performance.now()]);
      const rate = (end[0] - start[0]) / (end[1] - start[1]);
      assert.ok(Math.abs(rate - 0.5) < 0.03, `virtual ms per page ms: ${rate}`);
      // The bottom's 1000 Hz for 200 ms and the right wall's 100 Hz for 10 ms, as at full speed
      // but for their lengths.
      await waitFor(page, () => window.bounceTest.observed.bursts.length >= 2, undefined, 60000);
      const [high, low] = await observed(page, 'bursts');
      assert.ok(Math.abs(high.seconds - 0.4) < 0.01, `the high tone lasted ${high.seconds} s`);
      const hz = high.crossings / 2 / high.seconds;
      assert.ok(Math.abs(hz - 1000) < 30, `the high tone was ${hz} Hz`);
      assert.ok(low.seconds > 0.015 && low.seconds < 0.05, `the low tone lasted ${low.seconds} s`);

      await page.keyboard.press('BracketRight');
      await page.keyboard.press('BracketRight');
      assert.equal(await page.locator('#overlay .notice').textContent(), 'Speed 100%');
      const record = await observed(page, 'keyRecord');
      assert.deepEqual(record.map(([, c]) => c), [0x2d, 0xad], '[ and ] never reached the game');
      const later = Math.ceil(await now(page)) + 500;
      await holdAt(page, later);
      assert.equal(firstDifference(await canvasRgb(page), nativePictureWithKeys(record, later)), null);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('M, - and + and the page\'s controls set the sound and show the new level for a moment', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    const notice = page.locator('#overlay .notice');
    const gain = () => page.evaluate(() => window.bounceTest.gain());
    try {
      await playing(page);
      await page.keyboard.press('KeyX');
      await waitFor(page, () => window.bounceTest.soundStarted());
      // The window's loudness for the same setting: 0.5 v^2 of full scale, the stream being 0.25.
      assert.ok(Math.abs(await gain() - 0.32) < 1e-6, `gain ${await gain()} at 40`);
      for (const [key, level, text] of [['Equal', 50, 'Volume 50'], ['Minus', 40, 'Volume 40'],
        ['Minus', 30, 'Volume 30'], ['KeyM', 0, 'Sound off'], ['KeyM', 30, 'Sound on, volume 30']]) {
        await page.keyboard.press(key);
        assert.equal(await notice.textContent(), text, key);
        assert.ok(Math.abs(await gain() - 2 * (level / 100) ** 2) < 1e-6, `${key}: gain ${await gain()}`);
      }
      assert.equal(await page.locator('#volume').inputValue(), '30');
      await notice.waitFor({ state: 'hidden', timeout: 4000 });

      await page.getByRole('button', { name: 'Mute' }).click();
      assert.equal(await page.getByRole('button', { name: 'Mute' }).getAttribute('aria-pressed'), 'true');
      // Muted, the tones are not even queued, and the audio context rests.
      const bursts = (await observed(page, 'bursts')).length;
      await waitFor(page, () => window.bounceTest.audioState() === 'suspended', undefined, 3000);
      await page.waitForTimeout(3000);
      assert.equal((await observed(page, 'bursts')).length, bursts, 'no tone while muted');
      await page.locator('#volume').fill('70');
      assert.equal(await notice.textContent(), 'Volume 70');
      assert.equal(await page.getByRole('button', { name: 'Mute' }).getAttribute('aria-pressed'), 'false',
        'a volume asked for is heard');
      await waitFor(page, (n) => window.bounceTest.observed.bursts.length > n, bursts, 10000);
      assert.deepEqual((await observed(page, 'keyRecord')).map(([, c]) => c), [0x2d, 0xad],
        'only X reached the game');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
