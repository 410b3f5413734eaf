import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasBrightness, canvasRgb, countLit, firstDifference, kPaddleBottom, kPaddleTop,
  leftShiftMovesPaddle, nativePaddleStrip, openPage, playing, rows, sharedBrowserAndSite, waitFor,
} from './harness.mjs';

describe('play', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('Left Shift and Right Shift held take the paddle to its bounds', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      const bounds = [['ShiftLeft', 8, nativePaddleStrip('2A')], ['ShiftRight', 267, nativePaddleStrip('36')]];
      for (const [key, bound, strip] of bounds) {
        await page.keyboard.down(key);
        await waitFor(page, (x) => window.bounceTest.paddleX() === x, bound, 30000);
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.bounceTest.paddleX()), bound, `${key} stops there`);
        const shown = rows(await canvasRgb(page), kPaddleTop, kPaddleBottom);
        assert.equal(firstDifference(shown, strip), null, `the paddle drawn at ${bound}`);
        await page.keyboard.up(key);
      }
      // A release stops the paddle: port 60h holds the break code now.
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => window.bounceTest.paddleX()), 267);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the browser\'s key repeat is not passed on, and a page that loses the focus lets go', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    const paddle = () => page.evaluate(() => window.bounceTest.paddleX());
    const standsStill = async (what) => {
      // The machine runs a frame behind the page.
      await page.waitForTimeout(100);
      const x = await paddle();
      await page.waitForTimeout(300);
      assert.equal(await paddle(), x, what);
    };
    try {
      await playing(page);
      await page.keyboard.down('ShiftLeft');
      await waitFor(page, () => window.bounceTest.paddleX() < 150);
      // Another key's make and break replace Left Shift's code on port 60h.
      await page.keyboard.down('KeyX');
      await page.waitForTimeout(60);
      await page.keyboard.up('KeyX');
      await standsStill('another key stops the paddle');
      await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', {
        code: 'ShiftLeft', key: 'Shift', repeat: true })));
      await standsStill('a repeat of Left Shift does not move it again');
      await page.keyboard.up('ShiftLeft');

      await page.keyboard.down('ShiftRight');
      await waitFor(page, () => window.bounceTest.paddleX() > 150);
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await standsStill('the focus went and Right Shift was let go');
      await page.keyboard.up('ShiftRight');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('Esc fades the picture out, ends the game and the page says so', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      const before = await canvasBrightness(page);
      // A quick tap, as a player gives it: the key is down for a few frames.
      await page.keyboard.down('Escape');
      await page.waitForTimeout(60);
      await page.keyboard.up('Escape');
      const levels = [];
      while (await page.evaluate(() => window.bounceTest.observed.exitCode === null)) {
        levels.push(await canvasBrightness(page));
        assert.ok(levels.length < 250, 'the game has not ended 10 s after Esc');
        await page.waitForTimeout(40);
      }
      assert.equal(await page.evaluate(() => window.bounceTest.observed.exitCode), 0);
      assert.match(await page.locator('#status').textContent(), /The game has ended \(exit code 0\)/);
      assert.equal(countLit(await canvasRgb(page)), 0, 'black in text mode');
      // 64 steps at one a retrace: most of a second, in which the picture only ever darkens.
      const between = levels.filter((v) => v > 0 && v < before * 0.9);
      assert.ok(new Set(between).size >= 5, `levels seen during the fade: ${levels.join(' ')}`);
      for (let i = 1; i < levels.length; ++i) {
        assert.ok(levels[i] <= levels[i - 1], `the fade went back up: ${levels.join(' ')}`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('Restart after the game has ended starts it again, each time', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      for (let run = 1; run <= 3; ++run) {
        await playing(page);
        // Held until the game has ended: a tap during a tone would be missed, as on the PC.
        await page.keyboard.down('Escape');
        await waitFor(page, () => window.bounceTest.observed.exitCode === 0);
        await page.keyboard.up('Escape');
        await page.getByRole('button', { name: 'Restart' }).click();
        await waitFor(page, (n) => window.bounceTest.observed.runs === n + 1, run);
      }
      await playing(page);
      assert.equal(await page.evaluate(() => window.bounceTest.observed.mostRunsGoing), 1);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the audio context starts with the first key and plays both bounce tones', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      assert.equal(await page.evaluate(() => window.bounceTest.audioState()), 'suspended');
      // A key the game does not read: the ball's first bounces then come as from the start.
      await page.keyboard.press('KeyX');
      await waitFor(page, () => window.bounceTest.audioState() === 'running', undefined, 5000);
      // The bottom on the 76th pass (paddle far: 1000 Hz for 200 ms), the right wall on the
      // 145th (100 Hz for 10 ms).
      await waitFor(page, () => window.bounceTest.observed.bursts.length >= 2, undefined, 20000);
      const bursts = await page.evaluate(() => window.bounceTest.observed.bursts);
      const [high, low] = bursts;
      assert.ok(Math.abs(high.seconds - 0.2) < 0.01, `the high tone lasted ${high.seconds} s`);
      const hz = high.crossings / 2 / high.seconds;
      assert.ok(Math.abs(hz - 1000) < 30, `the high tone was ${hz} Hz`);
      assert.ok(low.seconds > 0.005 && low.seconds < 0.03, `the low tone lasted ${low.seconds} s`);
      assert.ok(low.crossings >= 1 && low.crossings <= 2, `${low.crossings} crossings in 10 ms`);
      const audio = await page.evaluate(() => window.bounceTest.observed.audio);
      assert.ok(audio.played > 0, 'the worklet ran');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('Restart in the middle of play starts the program again from the beginning', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await playing(page);
      await page.keyboard.down('ShiftRight');
      await waitFor(page, () => window.bounceTest.paddleX() > 170);
      await page.getByRole('button', { name: 'Restart' }).click();
      await waitFor(page, () => window.bounceTest.observed.runs === 2);
      const now = await page.evaluate(() => window.bounceTest.nowMs());
      assert.ok(now < 1000, `the new run is ${now} ms old`);
      // The key held across the restart went to the old machine; the new paddle starts at 160.
      await page.keyboard.up('ShiftRight');
      await playing(page);
      assert.equal(await page.evaluate(() => window.bounceTest.observed.exitCode), null);
      assert.match(await page.locator('#status').textContent(), /^Playing/);
      // The keys reach the new run.
      await leftShiftMovesPaddle(page);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  // Clicks in one burst, before the first restart has ended, and clicks spread so that some
  // land while a new run is starting.
  for (const [clicks, apartMs] of [[2, 0], [50, 0], [20, 7]]) {
    test(`Restart clicked ${clicks} times ${apartMs} ms apart leaves one run going`, async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await playing(page);
        await page.evaluate(async ([n, gap]) => {
          const button = document.getElementById('restart');
          for (let i = 0; i < n; ++i) {
            button.click();
            if (gap > 0) await new Promise((resolve) => setTimeout(resolve, gap));
          }
        }, [clicks, apartMs]);
        await waitFor(page, () => window.bounceTest.running() && window.bounceTest.nowMs() > 500);
        // One run waits for one animation frame at a time; two would take two slices a frame.
        const slicesPerSecond = await page.evaluate(async () => {
          const { observed } = window.bounceTest;
          const counted = () => observed.slices.length;
          const before = counted();
          const began = performance.now();
          await new Promise((resolve) => setTimeout(resolve, 1000));
          return (counted() - before) * 1000 / (performance.now() - began);
        });
        assert.ok(slicesPerSecond < 80, `${slicesPerSecond.toFixed(0)} slices a second`);
        const { runsGoing, mostRunsGoing } = await page.evaluate(() => window.bounceTest.observed);
        assert.deepEqual({ runsGoing, mostRunsGoing }, { runsGoing: 1, mostRunsGoing: 1 });
        await leftShiftMovesPaddle(page);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }
});
