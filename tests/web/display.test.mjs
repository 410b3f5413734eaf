import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasPixels, canvasRgb, countLit, decodePngRgb, devicePixelBox, firstDifference,
  launchBrowser, nativeScreenshots, openPage, sharedBrowserAndSite, waitFor,
} from './harness.mjs';

// The window's scaling (host/core/picture_scaler.cpp), to check the canvas by: along each axis an
// output pixel inside one source pixel takes its colour, and the one that straddles a seam mixes
// the two in 256ths by the share it covers; columns first, then rows.
function sharpAxis(source, destination) {
  const taps = [];
  for (let i = 0; i < destination; ++i) {
    if (destination < source) {
      const nearest = Math.floor(((2 * i + 1) * source) / (2 * destination));
      taps.push([nearest, nearest, 0]);
      continue;
    }
    const lo = i * source;
    const hi = lo + source;
    const a = Math.floor(lo / destination);
    const b = Math.floor((hi - 1) / destination);
    const w = Math.floor(((hi - b * destination) * 256 + Math.floor(source / 2)) / source);
    if (a === b || w <= 0) taps.push([a, a, 0]);
    else if (w >= 256) taps.push([b, b, 0]);
    else taps.push([a, b, w]);
  }
  return taps;
}

function sharpScale(rgb, width, height) {
  const columns = sharpAxis(kWidth, width);
  const rows = sharpAxis(kHeight, height);
  const mix = (a, b, w) => (a * (256 - w) + b * w) >> 8;
  const line = (y) => {
    const out = new Uint8Array(width * 3);
    columns.forEach(([a, b, w], x) => {
      for (let c = 0; c < 3; ++c) {
        out[3 * x + c] = mix(rgb[(y * kWidth + a) * 3 + c], rgb[(y * kWidth + b) * 3 + c], w);
      }
    });
    return out;
  };
  const out = Buffer.alloc(width * height * 3);
  rows.forEach(([a, b, w], y) => {
    const first = line(a);
    const second = line(b);
    for (let i = 0; i < width * 3; ++i) out[y * width * 3 + i] = mix(first[i], second[i], w);
  });
  return out;
}

// The part of a screenshot under a box of device pixels.
function crop(shot, box) {
  const out = Buffer.alloc(box.width * box.height * 3);
  for (let y = 0; y < box.height; ++y) {
    const from = ((box.y + y) * shot.width + box.x) * 3;
    shot.rgb.copy(out, y * box.width * 3, from, from + box.width * 3);
  }
  return out;
}

const kRetraceMs = 1000 / 70.086;
const kReturning = "localStorage.setItem('bounce.settings', '');";
const kWidth = 320;
const kHeight = 200;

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

  // Windows of several sizes and pixel ratios, phones held both ways among them. A pixel ratio
  // other than 1 needs a browser started with it: the one Chromium emulates for a page lays the
  // page out in CSS pixels and scales the result, as no real screen does.
  const kScreens = [
    { ratio: 1, options: { viewport: { width: 1366, height: 768 } } },
    { ratio: 1, options: { viewport: { width: 1920, height: 1080 } } },
    { ratio: 1, options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true } },
    { ratio: 1, options: { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true } },
    { ratio: 1.25, window: [500, 400] },
    { ratio: 1.5, window: [1280, 720] },
    { ratio: 2, window: [800, 1200] },
    { ratio: 2.625, window: [844, 390] },
  ];
  for (const { ratio, options, window } of kScreens) {
    const [width, height] = window ?? [options.viewport.width, options.viewport.height];
    const touch = options?.hasTouch ? ' with touch' : '';
    test(`a ${width} x ${height} window${touch} at ${ratio} device pixels a pixel shows the picture sharp at 4:3`,
      async () => {
        const browser = ratio === 1 ? shared.browser : await launchBrowser([
          `--force-device-scale-factor=${ratio}`, `--window-size=${width},${height}`]);
        // A returning player's page: the first start's hint would lie over the picture.
        const { page, problems, close } = await openPage(browser, `${shared.site.url}?pause-at=2500`,
          { init: kReturning, ...(options ?? { viewport: null }) });
        try {
          await page.evaluate(() => window.bounceTest.whenPaused());
          assert.equal(await page.evaluate(() => devicePixelRatio), ratio);
          const canvas = await canvasPixels(page);
          const box = await devicePixelBox(page, '#screen');
          assert.deepEqual([canvas.width, canvas.height], [box.width, box.height],
            'one canvas pixel for each pixel on the screen');
          assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `${box.width} x ${box.height} is 4:3`);
          const source = await canvasRgb(page);
          assert.ok(countLit(source) > 10000, 'a picture to look at');
          const expected = sharpScale(source, canvas.width, canvas.height);
          assert.equal(firstDifference(canvas.rgb, expected, canvas.width), null,
            'scaled by area, at most one mixed line at each seam');
          const shown = crop(decodePngRgb(await page.screenshot()), box);
          assert.equal(firstDifference(shown, canvas.rgb, canvas.width), null,
            'the screen shows the canvas pixel for pixel');
          assert.deepEqual(problems, []);
        } finally {
          await close();
          if (browser !== shared.browser) await browser.close();
        }
      });
  }

  test('the page names its controls', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      // The keys table's rows, as make docs writes them from the keys table.
      for (const key of ['Left Shift', 'Right Shift', 'Esc']) {
        await page.locator('td[data-label="keyboard"]', { hasText: key }).waitFor();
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
