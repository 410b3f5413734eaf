import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  canvasBrightness, canvasRgb, countLit, firstDifference, kPaddleBottom, kPaddleTop,
  leftShiftMovesPaddle, nativePaddleStrip, nativeTones, openPage, playing, rows, sharedBrowserAndSite,
  waitFor,
} from './harness.mjs';

// Keeps every buffer the page starts on the audio clock, and marks each rest of the context.
function keepStartedSound() {
  window.startedSound = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    window.startedSound.push({ when, rate: this.buffer.sampleRate, samples: Array.from(this.buffer.getChannelData(0)) });
    return start.call(this, when, ...rest);
  };
  const suspend = AudioContext.prototype.suspend;
  AudioContext.prototype.suspend = function () {
    window.startedSound.push({ rest: true });
    return suspend.call(this);
  };
}

// The tones in what was started, laid out on the audio clock: runs louder than the speaker's
// rest, split by 10 ms of quiet, with their first frame, length, zero crossings, and whether the
// context rested since the tone before.
function tonesOnTheClock(started) {
  const rate = started.find((s) => !s.rest).rate;
  const marks = [];  // [frame, samples] or 'rest', in the order they came
  let end = 0;
  for (const s of started) {
    if (s.rest) {
      marks.push('rest');
      continue;
    }
    const frame = Math.round(s.when * rate);
    marks.push([frame, s.samples]);
    end = Math.max(end, frame + s.samples.length);
  }
  const clock = new Float32Array(end);
  const written = new Uint8Array(end);
  const restAt = [];  // the last frame started before each rest
  let last = 0;
  for (const mark of marks) {
    if (mark === 'rest') {
      restAt.push(last);
      continue;
    }
    const [frame, samples] = mark;
    assert.ok(written.subarray(frame, frame + samples.length).every((w) => w === 0), `frame ${frame} started twice`);
    written.fill(1, frame, frame + samples.length);
    clock.set(samples, frame);
    last = frame + samples.length;
  }
  const tones = [];
  let tone = null;
  for (let i = 0; i < end; ++i) {
    const v = clock[i];
    if (Math.abs(v) <= 0.05) continue;
    if (tone !== null && i - tone.last > rate * 0.01) tone = null;
    if (tone === null) {
      const rested = restAt.some((f) => f > (tones.at(-1)?.last ?? -1) && f <= i);
      tone = { first: i, last: i, crossings: 0, sign: Math.sign(v), rested };
      tones.push(tone);
    }
    if (Math.sign(v) !== tone.sign) ++tone.crossings;
    tone.sign = Math.sign(v);
    tone.last = i;
  }
  return tones.map((t) => ({ atS: t.first / rate, s: (t.last + 1 - t.first) / rate, crossings: t.crossings,
    rested: t.rested }));
}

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
      await waitFor(page, () => window.bounceTest.soundStarted(), undefined, 5000);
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
      assert.ok(audio.played > 0, 'the sound was scheduled');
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

  // Whether the context rests between the tones or runs through them (as a recording of its
  // output keeps it), the buffers started on the audio clock hold the native run's tones.
  for (const awake of [false, true]) {
    const name = awake ? 'running through' : 'resting between the tones';
    test(`the sound started, ${name}, is the native run's tones: order, length, pitch and spacing`, async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: keepStartedSound });
      try {
        await waitFor(page, () => window.bounceTest.running());
        // Well before the first tone (2.38 s): every tone is scheduled.
        await page.keyboard.press('KeyX');
        if (awake) await page.evaluate(() => window.bounceTest.holdSoundAwake());
        await waitFor(page, () => window.bounceTest.nowMs() > 10500, undefined, 30000);
        const started = await page.evaluate(() => window.startedSound);
        const native = nativeTones(10500);
        const tones = tonesOnTheClock(started).slice(0, native.length);
        assert.equal(tones.length, native.length, `${tones.length} tones of ${native.length}`);
        for (const [i, t] of tones.entries()) {
          const n = native[i];
          const what = `tone ${i} (${n.hz} Hz at ${n.atUs} us)`;
          // The synthesiser's cone takes a few milliseconds more to fall quiet.
          const longer = t.s - n.us / 1e6;
          assert.ok(longer >= 0 && longer < 0.008, `${what} lasted ${t.s} s`);
          // A square wave of f Hz crosses 2f times a second, give or take its last edge.
          assert.ok(Math.abs(t.crossings - Math.round((2 * n.hz * n.us) / 1e6)) <= 1, `${what}: ${t.crossings} crossings`);
          if (i === 0) continue;
          // The audio clock stands while the context rests: the next tone comes no later.
          const apart = t.atS - tones[i - 1].atS;
          const nativeApart = (n.atUs - native[i - 1].atUs) / 1e6;
          if (t.rested) {
            assert.ok(apart <= nativeApart + 0.001, `${what} came ${apart} s after the last, not ${nativeApart}`);
          } else {
            assert.ok(Math.abs(apart - nativeApart) < 0.002, `${what} came ${apart} s after the last, not ${nativeApart}`);
          }
        }
        const rests = tones.filter((t) => t.rested).length;
        if (awake) assert.equal(rests, 0);
        else assert.ok(rests > 0, 'the context rested between tones');
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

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
