import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { nativeTones, openPage, playing, sharedBrowserAndSite, tempDir, waitFor } from './harness.mjs';

const kPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const kNoWebCodecs = () => {
  delete window.VideoEncoder;
  delete window.AudioEncoder;
};

function probe(file, streams, entries) {
  const run = spawnSync('ffprobe', ['-v', 'error', '-select_streams', streams, '-count_packets',
    '-show_entries', entries, '-of', 'csv=p=0', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim();
}

// The first sample of the file's sound louder than the speaker's rest, in seconds.
function firstSound(file) {
  const sound = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:a', '-ac', '1',
    '-ar', '48000', '-f', 's16le', '-'], { maxBuffer: 64 << 20 });
  assert.equal(sound.status, 0, String(sound.stderr));
  const samples = new Int16Array(sound.stdout.buffer, sound.stdout.byteOffset, sound.stdout.length >> 1);
  const at = samples.findIndex((s) => Math.abs(s) > 3000);
  return at < 0 ? null : at / 48000;
}

// The VGA frames begun before virtual time t (microseconds), as the native recorder counts them.
const framesBegunBefore = (t) => (t === 0 ? 0 : Math.floor(((t - 1) * 125875) / 1796e6) + 1);

// When the headless run of the same keys (none) first sounds its speaker, in microseconds.
const firstToneInTrace = (untilMs) => nativeTones(untilMs)[0].atUs;

// Records until the virtual time `untilMs`, or, given a function, the time it makes of the
// virtual time at which the recording began.
async function recordUntil(page, untilMs, scratch, stop = () => page.click('#record')) {
  const download = page.waitForEvent('download', { timeout: 30000 });
  await page.click('#record');
  await waitFor(page, () => document.getElementById('record').textContent === 'Stop');
  const began = Date.now();
  const until = typeof untilMs === 'function'
    ? untilMs(await page.evaluate(() => window.bounceTest.nowMs())) : untilMs;
  await waitFor(page, (ms) => window.bounceTest.nowMs() > ms, until);
  const wallMs = Date.now() - began;
  await stop();
  const got = await download;
  const file = path.join(scratch.dir, got.suggestedFilename());
  await got.saveAs(file);
  return { file, name: got.suggestedFilename(), wallMs };
}

describe('record', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('Record makes an MP4 of every VGA frame at 960 x 720 on a phone too, with the sound where the headless run has it', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, kPhone);
    const scratch = tempDir();
    try {
      // Before the first bounce, whose tone is the first sound.
      await waitFor(page, () => window.bounceTest.nowMs() > 300);
      const { file, name } = await recordUntil(page, 4200, scratch);
      assert.match(name, /^bounce-\d{8}-\d{6}\.mp4$/);
      await waitFor(page, () => window.bounceTest.observed.recordings.length === 1);
      const [made] = await page.evaluate(() => window.bounceTest.observed.recordings);
      assert.equal(made.name, name);
      assert.ok(made.originUs < 2000000 && made.endUs > 4200000, JSON.stringify(made));
      const frames = framesBegunBefore(made.endUs) - framesBegunBefore(made.originUs);
      assert.equal(made.frames, frames);

      const [codec, width, height, rate, duration, packets] = probe(file, 'v',
        'stream=codec_name,width,height,r_frame_rate,duration,nb_read_packets').split(',');
      assert.match(codec, /^(h264|vp9|av1)$/);
      assert.deepEqual([Number(width), Number(height)], [960, 720], 'not the canvas size');
      assert.equal(rate, '125875/1796');
      assert.equal(Number(packets), frames);
      assert.ok(Math.abs(Number(duration) - frames * 1796 / 125875) < 1e-4, `${duration} s of ${frames} frames`);

      const [audioCodec, sampleRate] = probe(file, 'a', 'stream=codec_name,sample_rate').split(',');
      assert.match(audioCodec, /^(aac|opus)$/);
      assert.equal(Number(sampleRate), 48000);
      const tone = firstToneInTrace(Math.ceil(made.endUs / 1000));
      assert.ok(tone > made.originUs, 'the tone comes after Record');
      const heard = firstSound(file);
      assert.ok(heard !== null, 'the tone is in the sound');
      assert.ok(Math.abs(heard - (tone - made.originUs) / 1e6) < 0.003,
        `the tone at ${heard} s in the file, ${(tone - made.originUs) / 1e6} s in the headless run`);
      assert.match(await page.locator('#record-note').textContent(), /^Saved bounce-.*\.mp4\.$/);
      assert.deepEqual(problems, []);
    } finally {
      scratch.remove();
      await close();
    }
  });

  test("the game's end and a Restart each finish the recording with the run's frames", async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    const scratch = tempDir();
    try {
      await playing(page);
      const ends = [
        async () => {
          // Held until the game has ended: a tap during a tone would be missed.
          await page.keyboard.down('Escape');
          await waitFor(page, () => window.bounceTest.observed.exitCode === 0);
          await page.keyboard.up('Escape');
        },
        () => page.getByRole('button', { name: 'Restart' }).click(),
      ];
      for (const [i, end] of ends.entries()) {
        if (i > 0) await page.getByRole('button', { name: 'Restart' }).click();
        await playing(page);
        const { file } = await recordUntil(page, 3000, scratch, end);
        await waitFor(page, (n) => window.bounceTest.observed.recordings.length === n, i + 1);
        const made = (await page.evaluate(() => window.bounceTest.observed.recordings))[i];
        assert.equal(Number(probe(file, 'v', 'stream=nb_read_packets')), made.frames);
        assert.equal(await page.textContent('#record'), 'Record');
      }
      assert.deepEqual(problems, []);
    } finally {
      scratch.remove();
      await close();
    }
  });

  test('an encoder slower than the game holds the game, and the file still has every frame', async () => {
    // An encoder that takes 250 ms a frame, far slower than the game's 14.3 ms; it catches up
    // at once when flushed.
    const slowEncoder = () => {
      const Real = window.VideoEncoder;
      window.VideoEncoder = class extends Real {
        constructor(init) {
          super(init);
          this.held = [];
          this.timer = null;
        }

        get encodeQueueSize() {
          return super.encodeQueueSize + this.held.length;
        }

        encode(frame, options) {
          this.held.push([frame.clone(), options]);
          this.pump();
        }

        pump() {
          this.timer ??= setTimeout(() => {
            this.timer = null;
            const [frame, options] = this.held.shift();
            super.encode(frame, options);
            frame.close();
            this.dispatchEvent(new Event('dequeue'));
            if (this.held.length > 0) this.pump();
          }, 250);
        }

        flush() {
          clearTimeout(this.timer);
          for (const [frame, options] of this.held.splice(0)) {
            super.encode(frame, options);
            frame.close();
          }
          return super.flush();
        }
      };
    };
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: slowEncoder });
    const scratch = tempDir();
    try {
      await playing(page);
      const { file, wallMs } = await recordUntil(page, (from) => from + 1000, scratch);
      await waitFor(page, () => window.bounceTest.observed.recordings.length === 1);
      const [made] = await page.evaluate(() => window.bounceTest.observed.recordings);
      assert.equal(made.frames, framesBegunBefore(made.endUs) - framesBegunBefore(made.originUs));
      assert.equal(Number(probe(file, 'v', 'stream=nb_read_packets')), made.frames);
      // Unheld, 1 s of play takes 1 s.
      assert.ok(wallMs > 1500, `${wallMs} ms of wall time for 1 s of play`);
      assert.deepEqual(problems, []);
    } finally {
      scratch.remove();
      await close();
    }
  });

  test('without WebCodecs the browser captures the canvas and the speaker as WebM, and says so', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url, { init: kNoWebCodecs });
    const scratch = tempDir();
    try {
      await playing(page);
      // Past the first bounce's 1000 Hz tone, about 2.4 s into the run.
      const { file, name } = await recordUntil(page, 5000, scratch, async () => {
        assert.match(await page.locator('#record-note').textContent(), /no WebCodecs/);
        assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
        await page.click('#record');
      });
      assert.match(name, /^bounce-\d{8}-\d{6}\.webm$/);
      assert.match(probe(file, 'v', 'stream=codec_name'), /^vp[89]$/);
      assert.equal(probe(file, 'a', 'stream=codec_name'), 'opus');
      // The browser's recorder leaves the length out of the file: the last picture tells it.
      const times = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v', '-show_entries',
        'packet=pts_time', '-of', 'csv=p=0', file], { encoding: 'utf8' }).stdout.trim().split('\n').map(Number);
      assert.ok(times.at(-1) > 1.5 && times.at(-1) < 5, `${times.at(-1)} s of pictures`);
      assert.ok(firstSound(file) !== null, 'the tone is in the sound');
      assert.deepEqual(problems, []);
    } finally {
      scratch.remove();
      await close();
    }
  });
});
