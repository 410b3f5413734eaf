import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { openPage, playing, sharedBrowserAndSite, tempDir } from './harness.mjs';

function probe(file, streams, entries) {
  const run = spawnSync('ffprobe', ['-v', 'error', '-select_streams', streams, '-show_entries',
    entries, '-of', 'csv=p=0', file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim();
}

describe('record', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('Record and Stop download the canvas and the speaker as a WebM', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    const scratch = tempDir();
    try {
      await playing(page);
      await page.click('#record');
      assert.equal(await page.textContent('#record'), 'Stop');
      assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
      // Past the first bounce's 1000 Hz tone, about 2.4 s into the run.
      await page.waitForTimeout(2500);
      const download = page.waitForEvent('download');
      await page.click('#record');
      assert.equal(await page.textContent('#record'), 'Record');
      const file = path.join(scratch.dir, 'clip.webm');
      const got = await download;
      assert.match(got.suggestedFilename(), /^bounce-\d{8}-\d{6}\.webm$/);
      await got.saveAs(file);

      assert.match(probe(file, 'v', 'stream=codec_name'), /^vp[89]$/);
      assert.equal(probe(file, 'a', 'stream=codec_name'), 'opus');
      // The browser's recorder leaves the length out of the file: the last picture tells it.
      const times = probe(file, 'v', 'packet=pts_time').split('\n').map(Number);
      assert.ok(times.at(-1) > 1.5 && times.at(-1) < 4, `${times.at(-1)} s of pictures`);
      // The tone is in the sound: a stretch loud enough to be the speaker, not silence.
      const sound = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:a', '-ac', '1',
        '-f', 's16le', '-'], { maxBuffer: 64 << 20 });
      assert.equal(sound.status, 0, String(sound.stderr));
      const samples = new Int16Array(sound.stdout.buffer, sound.stdout.byteOffset,
        sound.stdout.length >> 1);
      const loud = samples.filter((s) => Math.abs(s) > 2000).length;
      assert.ok(loud > 48000 * 0.05, `${loud} loud samples`);
      assert.deepEqual(problems, []);
    } finally {
      scratch.remove();
      await close();
    }
  });
});
