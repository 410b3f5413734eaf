import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, leftShiftMovesPaddle, openPage, playing, serve, waitFor } from './harness.mjs';

// A name that is not localhost for the server on 127.0.0.1: to the browser an origin that is not
// secure, as a phone on the local network sees `make web-play LAN=1`.
const kHost = 'bounce.test';

describe('the page on an origin that is not secure', { timeout: 120000 }, () => {
  let browser;
  let site;
  let url;
  before(async () => {
    browser = await launchBrowser([`--host-resolver-rules=MAP ${kHost} 127.0.0.1`]);
    site = await serve();
    url = site.url.replace('127.0.0.1', kHost);
  });
  after(async () => {
    await browser?.close();
    site?.server.close();
  });

  test('says near the top what it lacks, plays, and sounds as on a secure origin', async () => {
    const { page, problems, close } = await openPage(browser, url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      assert.equal(await page.evaluate(() => isSecureContext), false);
      const notice = page.locator('#notice');
      assert.equal(await notice.isVisible(), true);
      assert.match(await notice.textContent(), /offline; HTTPS or localhost give that\.$/s);
      const [noticeBox, screenBox] = [await notice.boundingBox(), await page.locator('#screen').boundingBox()];
      assert.ok(noticeBox.y + noticeBox.height <= screenBox.y, 'above the picture');
      assert.equal(await page.evaluate(() => window.bounceTest.soundKind()), 'sources');

      await page.keyboard.press('KeyX');
      await waitFor(page, () => window.bounceTest.soundStarted(), undefined, 5000);
      // The first bounce's tone, 1000 Hz for 200 ms.
      await waitFor(page, () => window.bounceTest.observed.bursts.length >= 1, undefined, 20000);
      const [high] = await page.evaluate(() => window.bounceTest.observed.bursts);
      assert.ok(Math.abs(high.seconds - 0.2) < 0.01, `the tone lasted ${high.seconds} s`);
      assert.ok(Math.abs(high.crossings / 2 / high.seconds - 1000) < 30, `${high.crossings} crossings in ${high.seconds} s`);

      await playing(page);
      await leftShiftMovesPaddle(page);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  // Browsers with less: no Web Audio at all, or an audio context that cannot be made.
  const kNoSound = [
    ['no Web Audio', () => {
      delete window.AudioContext;
    }, /plays without sound: this browser has no Web Audio/],
    ['no audio context to be had', () => {
      window.AudioContext = function AudioContext() {
        throw new Error('no audio device');
      };
    }, /plays without sound: no audio device\./],
  ];
  for (const [name, init, says] of kNoSound) {
    test(`with ${name} the page says it plays without sound, and plays`, async () => {
      const { page, problems, close } = await openPage(browser, site.url, { init });
      try {
        await playing(page);
        assert.match(await page.locator('#notice').textContent(), says);
        assert.equal(await page.evaluate(() => window.bounceTest.soundKind()), 'none');
        await page.keyboard.press('KeyX');
        await leftShiftMovesPaddle(page);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  test('on localhost the page says nothing of the kind and has its sound', async () => {
    const { page, problems, close } = await openPage(browser, site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      assert.equal(await page.locator('#notice').isVisible(), false);
      assert.equal(await page.evaluate(() => window.bounceTest.soundKind()), 'sources');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
