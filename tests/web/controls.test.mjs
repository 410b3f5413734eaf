import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasRgb, fakePad, firstDifference, kPaddleBottom, kPaddleTop, nativePaddleStrip, openPage,
  playing, rows, sharedBrowserAndSite, waitFor,
} from './harness.mjs';

const kLeftBound = 8;
const kRightBound = 267;
const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const kPhoneSideways = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true };

const paddle = (page) => page.evaluate(() => window.bounceTest.paddleX());
const sent = (page) => page.evaluate(() => window.bounceTest.observed.keys);

async function box(page, selector) {
  return page.locator(selector).boundingBox();
}

// Fingers on the screen through the DevTools protocol: a touchStart lists every finger down
// after it, and Chromium presses the new one; a touchEnd lists the finger lifted.
async function fingers(page) {
  const cdp = await page.context().newCDPSession(page);
  const down = new Map();
  return {
    async put(id, selector) {
      const b = await box(page, selector);
      down.set(id, { id, x: b.x + b.width / 2, y: b.y + b.height / 2 });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [...down.values()] });
    },
    async lift(id) {
      const finger = down.get(id);
      down.delete(id);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
    },
    // One finger from the middle of an element upwards, as a page is scrolled.
    async drag(selector, dy) {
      const b = await box(page, selector);
      const at = { id: 9, x: b.x + b.width / 2, y: b.y + b.height / 2 };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
      for (let step = 1; step <= 10; ++step) {
        await cdp.send('Input.dispatchTouchEvent', {
          type: 'touchMove', touchPoints: [{ ...at, y: at.y - (dy * step) / 10 }],
        });
      }
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [at] });
      await page.waitForTimeout(300);
    },
  };
}

async function paddleStripIs(page, code) {
  const strip = rows(await canvasRgb(page), kPaddleTop, kPaddleBottom);
  assert.equal(firstDifference(strip, nativePaddleStrip(code)), null, 'the paddle as drawn headless');
}

const kDpadLeft = 14;
const kDpadRight = 15;
const kStart = 9;

describe('touch controls and gamepads', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('a phone held upright shows the whole picture and three touch keys without scrolling', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    try {
      await waitFor(page, () => window.bounceTest.running());
      const screen = await box(page, '#screen');
      assert.ok(screen.y >= 0 && screen.y + screen.height <= 844, `the picture at ${JSON.stringify(screen)}`);
      assert.ok(screen.width >= 360, `the picture is ${screen.width} wide`);
      for (const key of ['ShiftLeft', 'Escape', 'ShiftRight']) {
        const b = await box(page, `[data-key="${key}"]`);
        assert.ok(b.width >= 48 && b.height >= 48, `${key} is ${b.width} x ${b.height}`);
        assert.ok(b.y >= screen.y + screen.height && b.y + b.height <= 844, `${key} under the picture, in view`);
      }
      const left = await box(page, '[data-key="ShiftLeft"]');
      const right = await box(page, '[data-key="ShiftRight"]');
      assert.ok(left.x + left.width <= right.x, 'Left at the left of Right');
      assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, document.documentElement.scrollWidth]),
        [0, 0, 390], 'nothing scrolled, nothing wider than the screen');
      assert.deepEqual(await page.locator('#stage').evaluate((e) => [
        getComputedStyle(e).touchAction, getComputedStyle(e).userSelect]), ['none', 'none']);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a finger dragged over the picture or the keys scrolls nothing; over the text it does', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    try {
      await waitFor(page, () => window.bounceTest.running());
      const touch = await fingers(page);
      for (const selector of ['#screen', '[data-key="ShiftLeft"]', '[data-key="Escape"]']) {
        await touch.drag(selector, 200);
        assert.equal(await page.evaluate(() => scrollY), 0, `a drag on ${selector}`);
      }
      await touch.drag('#status', 200);
      assert.ok(await page.evaluate(() => scrollY) > 0, 'a drag on the text scrolls the page');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('held sideways the picture takes the height and the keys stand at its sides', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhoneSideways);
    try {
      await waitFor(page, () => window.bounceTest.running());
      const screen = await box(page, '#screen');
      assert.ok(screen.y >= 0 && screen.height >= 390 - 20 && screen.y + screen.height <= 390,
        `the picture at ${JSON.stringify(screen)}`);
      const left = await box(page, '[data-key="ShiftLeft"]');
      assert.ok(left.x + left.width <= screen.x, 'Left at the left side');
      for (const key of ['Escape', 'ShiftRight']) {
        const b = await box(page, `[data-key="${key}"]`);
        assert.ok(b.x >= screen.x + screen.width, `${key} at the right side`);
      }
      for (const key of ['ShiftLeft', 'Escape', 'ShiftRight']) {
        const b = await box(page, `[data-key="${key}"]`);
        assert.ok(b.width >= 48 && b.height >= 48 && b.y >= 0 && b.y + b.height <= 390, `${key} in view`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('on a phone the buttons take a finger, the status names the touch keys and the keys table reads', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    try {
      await waitFor(page, () => window.bounceTest.running());
      for (const name of ['Fullscreen', 'Restart', 'Record']) {
        const b = await page.getByRole('button', { name }).boundingBox();
        assert.ok(b.height >= 44, `${name} is ${b.height} px tall`);
      }
      const status = await page.locator('#status').textContent();
      assert.doesNotMatch(status, /Shift/);
      assert.match(status, /Left.*Right.*Esc/);
      // Every cell in at most two lines, and nothing wider than the page.
      const table = await page.locator('.keys').evaluate((t) => ({
        overflow: t.scrollWidth - t.clientWidth,
        lines: [...t.querySelectorAll('td')].map((td) => [td.textContent.trim(),
          Math.round(td.getBoundingClientRect().height / parseFloat(getComputedStyle(td).lineHeight))]),
      }));
      assert.ok(table.overflow <= 0, `the table is ${table.overflow} px too wide`);
      for (const [text, lines] of table.lines) assert.ok(lines <= 2, `"${text}" takes ${lines} lines`);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  for (const [name, phone] of [['upright', kPhone], ['sideways', kPhoneSideways]]) {
    test(`in fullscreen on a phone held ${name} the keys stand clear of the screen's edges and their labels of their borders`, async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url, phone);
      try {
        await waitFor(page, () => window.bounceTest.running());
        await page.getByRole('button', { name: 'Fullscreen' }).click();
        await waitFor(page, () => document.fullscreenElement?.id === 'stage');
        await page.waitForTimeout(200);
        const keys = await page.locator('.touch-key').evaluateAll((all) => all.map((key) => {
          const range = document.createRange();
          range.selectNodeContents(key);
          const label = range.getBoundingClientRect();
          const b = key.getBoundingClientRect();
          return {
            key: key.dataset.key,
            edges: Math.min(b.left, b.top, innerWidth - b.right, innerHeight - b.bottom),
            label: Math.min(label.left - b.left, b.right - label.right),
          };
        }));
        for (const { key, edges, label } of keys) {
          assert.ok(edges >= 8, `${key} is ${edges} px from the screen's edge`);
          assert.ok(label >= 8, `${key}'s label is ${label} px from its border`);
        }
        const screen = await box(page, '#screen');
        assert.ok(screen.width >= (name === 'upright' ? 380 : 450), `the picture is ${screen.width} wide`);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  test('without a touch screen the keys stay hidden and heading, picture and text share a column', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url,
      { viewport: { width: 1366, height: 768 } });
    try {
      await waitFor(page, () => window.bounceTest.running());
      for (const key of ['ShiftLeft', 'Escape', 'ShiftRight']) {
        assert.equal(await page.locator(`[data-key="${key}"]`).isVisible(), false, key);
      }
      assert.match(await page.locator('#status').textContent(), /hold Left Shift or Right Shift/);
      const screen = await box(page, '#screen');
      assert.ok(screen.y + screen.height <= 768, 'the whole picture in view');
      for (const selector of ['h1', '#status', '#keys-title', '#pictures-title']) {
        const b = await box(page, selector);
        assert.ok(Math.abs(b.x - screen.x) < 1, `${selector} starts at ${b.x}, the picture at ${screen.x}`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('holding the right touch key takes the paddle to its right bound', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    try {
      await playing(page);
      const touch = await fingers(page);
      await touch.put(1, '[data-key="ShiftRight"]');
      await waitFor(page, (x) => window.bounceTest.paddleX() === x, kRightBound, 30000);
      await page.waitForTimeout(300);
      assert.equal(await paddle(page), kRightBound, 'it stops there');
      await paddleStripIs(page, '36');
      await touch.lift(1);
      assert.deepEqual(await sent(page), [0x36, 0xb6]);
      assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0], 'the page did not scroll');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('two fingers on Left and Right hold both Shift keys, as a keyboard would', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    try {
      await playing(page);
      const touch = await fingers(page);
      await touch.put(1, '[data-key="ShiftLeft"]');
      await waitFor(page, () => window.bounceTest.paddleX() < 140);
      // Port 60h holds the last code: Right Shift's, while Left is still held.
      await touch.put(2, '[data-key="ShiftRight"]');
      const turned = await paddle(page);
      await waitFor(page, (x) => window.bounceTest.paddleX() > x + 10, turned);
      await touch.lift(2);
      // Right Shift's break code now; the finger still on Left sends nothing more.
      await page.waitForTimeout(100);
      const stopped = await paddle(page);
      await page.waitForTimeout(300);
      assert.equal(await paddle(page), stopped, 'the paddle stands still');
      await touch.lift(1);
      assert.deepEqual(await sent(page), [0x2a, 0x36, 0xb6, 0xaa]);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a pad connected before the page loaded: d-pad left takes the paddle to its left bound, Start ends the game',
    async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: fakePad });
      try {
        await playing(page);
        await page.evaluate((b) => window.fakePad.press(b, true), kDpadLeft);
        await waitFor(page, (x) => window.bounceTest.paddleX() === x, kLeftBound, 30000);
        await page.waitForTimeout(300);
        assert.equal(await paddle(page), kLeftBound, 'it stops there');
        await paddleStripIs(page, '2A');
        await page.evaluate((b) => window.fakePad.press(b, false), kDpadLeft);
        await page.evaluate((b) => window.fakePad.press(b, true), kStart);
        await page.waitForTimeout(100);
        await page.evaluate((b) => window.fakePad.press(b, false), kStart);
        await waitFor(page, () => window.bounceTest.observed.exitCode !== null);
        assert.equal(await page.evaluate(() => window.bounceTest.observed.exitCode), 0);
        assert.deepEqual(await sent(page), [0x2a, 0xaa, 0x01, 0x81]);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('the keyboard and a pad holding one key send it as one key; the stick counts past its dead zone',
    async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: fakePad });
      try {
        await playing(page);
        await page.evaluate((b) => window.fakePad.press(b, true), kDpadRight);
        await waitFor(page, () => window.bounceTest.observed.keys.length === 1);
        await page.keyboard.down('ShiftRight');
        await page.evaluate((b) => window.fakePad.press(b, false), kDpadRight);
        await page.waitForTimeout(200);
        assert.deepEqual(await sent(page), [0x36], 'Right Shift is still held on the keyboard');
        await waitFor(page, () => window.bounceTest.paddleX() > 180);
        await page.keyboard.up('ShiftRight');
        await page.evaluate(() => window.fakePad.stick(-0.2));
        await page.waitForTimeout(200);
        await page.evaluate(() => window.fakePad.stick(-0.8));
        await waitFor(page, () => window.bounceTest.observed.keys.length === 3);
        await page.evaluate(() => window.fakePad.stick(0));
        await waitFor(page, () => window.bounceTest.observed.keys.length === 4);
        assert.deepEqual(await sent(page), [0x36, 0xb6, 0x2a, 0xaa]);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('Fullscreen, and a double click on the picture, fill the screen with the picture at 4:3', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url,
      { viewport: { width: 1280, height: 720 } });
    try {
      await waitFor(page, () => window.bounceTest.running());
      await page.getByRole('button', { name: 'Fullscreen' }).click();
      await waitFor(page, () => document.fullscreenElement?.id === 'stage');
      await waitFor(page, () => document.getElementById('screen').height === 720);
      assert.deepEqual(await box(page, '#screen'), { x: 160, y: 0, width: 960, height: 720 });
      assert.deepEqual(await page.locator('#screen').evaluate((c) => [c.width, c.height]), [960, 720]);
      assert.equal(await page.locator('#stage').evaluate((e) => getComputedStyle(e).backgroundColor),
        'rgb(0, 0, 0)', 'black borders');
      await page.locator('#screen').dblclick();
      await waitFor(page, () => document.fullscreenElement === null);
      await page.locator('#screen').dblclick();
      await waitFor(page, () => document.fullscreenElement?.id === 'stage');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
