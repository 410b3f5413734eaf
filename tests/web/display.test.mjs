import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasRgb, countLit, firstDifference, nativeScreenshots, openPage, sharedBrowserAndSite,
  waitFor,
} from './harness.mjs';

const kRetraceMs = 1000 / 70.086;

describe('display', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('the canvas shows what a headless run shows at the same virtual moment', async () => {
    // In text mode, in the middle of the fade-in, at its end, in play, and after some tones.
    const times = [400, 1200, 1500, 2500, 5000, 9000];
    const native = nativeScreenshots(times);
    const { page, problems, close } = await openPage(shared.browser, `${shared.site.url}?pause-at=${times[0]}`);
    try {
      for (const [i, t] of times.entries()) {
        if (i > 0) {
          await page.evaluate((ms) => {
            window.bounceTest.pauseAt(ms);
            window.bounceTest.resume();
          }, t);
        }
        const at = await page.evaluate(() => window.bounceTest.whenPaused());
        assert.ok(at >= t && at < t + kRetraceMs, `paused at ${at} ms for ${t} ms`);
        const shown = await canvasRgb(page);
        const expected = native.get(t).rgb;
        assert.equal(firstDifference(shown, expected), null, `at ${t} ms`);
        if (t >= 1200) assert.ok(countLit(shown) > 10000, `a picture at ${t} ms`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('the virtual clock follows the page clock and its frames come 70.086 times a second',
    async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.nowMs() > 2000);
        const start = await page.evaluate(() => [window.bounceTest.nowMs(), performance.now()]);
        await page.waitForTimeout(3000);
        const end = await page.evaluate(() => [window.bounceTest.nowMs(), performance.now()]);
        const rate = (end[0] - start[0]) / (end[1] - start[1]);
        assert.ok(rate > 0.95 && rate < 1.05, `virtual ms per page ms: ${rate}`);

        const frames = await page.evaluate((since) =>
          window.bounceTest.observed.frames.filter((f) => f.at >= since), start[0]);
        assert.ok(frames.length > 100, `${frames.length} frames shown in 3 s`);
        for (let i = 1; i < frames.length; ++i) {
          const periods = (frames[i].at - frames[i - 1].at) / kRetraceMs;
          assert.ok(Math.abs(periods - Math.round(periods)) < 0.01 && periods >= 0.99,
            `frames ${frames[i - 1].at} and ${frames[i].at} ms are not whole retraces apart`);
        }
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  const kViewports = [
    { width: 1280, height: 720 },
    { width: 1920, height: 1200 },
    { width: 800, height: 1200 },
    { width: 500, height: 400 },
  ];
  for (const viewport of kViewports) {
    test(`the screen is 4:3 with square-edged pixels in a ${viewport.width} x ${viewport.height} window`,
      async () => {
        const { page, problems, close } = await openPage(shared.browser, shared.site.url, { viewport });
        try {
          const box = await page.locator('#screen').boundingBox();
          assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `${box.width} x ${box.height}`);
          assert.ok(box.width >= 320, `${box.width} wide`);
          const style = await page.locator('#screen').evaluate((c) => [
            getComputedStyle(c).imageRendering, c.width, c.height]);
          assert.deepEqual(style, ['pixelated', 320, 200]);
          assert.deepEqual(problems, []);
        } finally {
          await close();
        }
      });
  }

  test('the page names its controls', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      for (const key of ['Left Shift', 'Right Shift', 'Esc']) {
        await page.locator('kbd', { hasText: key }).waitFor();
      }
      assert.equal(await page.getByLabel(/6picts\.pcx/).getAttribute('type'), 'file');
      assert.equal(await page.getByRole('button', { name: 'Restart' }).count(), 1);
      assert.match(await page.getByRole('img').getAttribute('aria-label'), /screen/);
      await waitFor(page, () => document.getElementById('status').textContent.startsWith('Playing'));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
