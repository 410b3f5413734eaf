import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';

import {
  canvasRgb, firstDifference, kData, kExe, nativeScreenshots, openPage, playing,
  sharedBrowserAndSite, tempDir, waitFor,
} from './harness.mjs';

const kCorpus = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../replays');
const kPictures = ['6picts.pcx', '6pozadie.pcx'];

// XXH64, as a replay's "# sum" line has it: to make a replay of this test's own that reads.
const kMask = (1n << 64n) - 1n;
const P1 = 0x9E3779B185EBCA87n;
const P2 = 0xC2B2AE3D27D4EB4Fn;
const P3 = 0x165667B19E3779F9n;
const P4 = 0x85EBCA77C2B2AE63n;
const P5 = 0x27D4EB2F165667C5n;
const rotl = (v, r) => ((v << BigInt(r)) | (v >> BigInt(64 - r))) & kMask;
const mul = (a, b) => (a * b) & kMask;
const add = (a, b) => (a + b) & kMask;
function xxh64(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const round = (acc, input) => mul(rotl(add(acc, mul(input, P2)), 31), P1);
  const merge = (acc, v) => add(mul(acc ^ round(0n, v), P1), P4);
  let at = 0;
  let h;
  if (bytes.length >= 32) {
    const v = [add(P1, P2), P2, 0n, (0n - P1) & kMask];
    for (; at + 32 <= bytes.length; at += 32) {
      for (let i = 0; i < 4; ++i) v[i] = round(v[i], view.getBigUint64(at + 8 * i, true));
    }
    h = add(add(rotl(v[0], 1), rotl(v[1], 7)), add(rotl(v[2], 12), rotl(v[3], 18)));
    for (const x of v) h = merge(h, x);
  } else {
    h = P5;
  }
  h = add(h, BigInt(bytes.length));
  for (; at + 8 <= bytes.length; at += 8) {
    h = add(mul(rotl(h ^ round(0n, view.getBigUint64(at, true)), 27), P1), P4);
  }
  if (at + 4 <= bytes.length) {
    h = add(mul(rotl(h ^ mul(BigInt(view.getUint32(at, true)), P1), 23), P2), P3);
    at += 4;
  }
  for (; at < bytes.length; ++at) h = mul(rotl(h ^ mul(BigInt(bytes[at]), P5), 11), P1);
  h = mul(h ^ (h >> 33n), P2);
  h = mul(h ^ (h >> 29n), P3);
  return (h ^ (h >> 32n)).toString(16).padStart(16, '0');
}

// The replay's text with its last line the true sum of the rest, as bounce writes it.
function withTrueSum(text) {
  const body = text.slice(0, text.lastIndexOf('# sum'));
  return `${body}# sum ${xxh64(Buffer.from(body))}\n`;
}

function nativeVerify(text, dir = kData) {
  const scratch = tempDir();
  try {
    const file = path.join(scratch.dir, 'run.replay');
    writeFileSync(file, text);
    const run = spawnSync(kExe, ['--headless', '--dir', dir, '--replay', file, '--verify'],
      { encoding: 'utf8', timeout: 120000 });
    return { status: run.status, out: run.stdout, err: run.stderr.replace(`${file}: `, '') };
  } finally {
    scratch.remove();
  }
}

// A replay recorded headless with these key lines, switched off at `stopMs`.
function nativeRecording(keys, stopMs) {
  const scratch = tempDir();
  try {
    const keyFile = path.join(scratch.dir, 'keys');
    const file = path.join(scratch.dir, 'run.replay');
    writeFileSync(keyFile, keys);
    const run = spawnSync(kExe, ['--headless', '--dir', kData, '--keys', keyFile, '--stop-at',
      String(stopMs), '--record-replay', file], { encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 124, run.stderr);
    return readFileSync(file, 'utf8');
  } finally {
    scratch.remove();
  }
}

// The key lines of a replay, as [ms, code].
function keyLines(text) {
  return text.split('\n').filter((l) => /^\d/.test(l)).map((l) => {
    const [ms, code] = l.split(' ');
    return [Number(ms), code];
  });
}

const replays = (page) => page.evaluate(() => window.bounceTest.replays.observed);
const mode = (page) => page.evaluate(() => window.bounceTest.replays.state().mode);
const kWatching = 2;

async function notes(page, count) {
  await waitFor(page, (n) => window.bounceTest.replays.observed.notes.length >= n, count, 60000);
  return (await replays(page)).notes;
}

async function openFile(page, name, text) {
  await page.locator('#replay-file').setInputFiles({ name, mimeType: 'text/plain', buffer: Buffer.from(text) });
}

async function seek(page, ms) {
  const landed = (await replays(page)).landings.length;
  await page.evaluate((to) => {
    const bar = document.getElementById('replay-seek');
    bar.value = String(to);
    bar.dispatchEvent(new Event('input'));
  }, ms);
  await waitFor(page, (n) => window.bounceTest.replays.observed.landings.length > n, landed, 30000);
  return (await replays(page)).landings.at(-1);
}

// 30 s of play: the paddle goes right, left, and rests.
const kThirtySeconds = nativeRecording(
  ['2500 36', '3100 B6', '4700 2A', '5600 AA', '9000 36', '9800 B6', '15000.250 2A', '15900 AA',
    '21000 36', '22000 B6'].join('\n'), 30000);

describe('replays', { timeout: 600000 }, () => {
  const shared = sharedBrowserAndSite();

  test('Share copies a link that plays the run again, checked; Save gives its file, the same from both',
    async () => {
      const clipboard = { permissions: ['clipboard-read', 'clipboard-write'] };
      const first = await openPage(shared.browser, shared.site.url, clipboard);
      let second = null;
      try {
        const { page } = first;
        await playing(page);
        await page.keyboard.down('ShiftRight');
        await page.waitForTimeout(500);
        await page.keyboard.up('ShiftRight');
        await page.click('#share');
        const link = (await replays(page)).shared;
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
        assert.equal(await page.locator('#share-text').inputValue(), link);
        assert.match(link, new RegExp(`^${shared.site.url}#r=[A-Za-z0-9_-]+$`));
        assert.ok(link.length < 400, `a few seconds of play in ${link.length} characters`);
        await page.click('#save');
        const saved = (await replays(page)).saved;
        assert.match(saved.name, /^bounce-\d{8}-\d{6}\.replay$/);
        // Share and Save give the run at one moment: Save's run is longer, else the same.
        const verified = nativeVerify(saved.text);
        assert.equal(verified.status, 0, verified.err);
        assert.match(verified.out, /: verified, \d+ frames and \d+ checkpoints alike/);
        assert.ok(keyLines(saved.text).some(([, code]) => code === '36'));

        second = await openPage(shared.browser, link);
        const [checked] = await notes(second.page, 1);
        assert.deepEqual(checked.differs, false);
        assert.match(checked.text, /^the link's run is the one shared \(\d+ checkpoints made again\)$/);
        assert.equal(await mode(second.page), kWatching);
        await waitFor(second.page, () => window.bounceTest.replays.observed.ended === 1, undefined, 30000);
        const [, end] = await notes(second.page, 2);
        assert.deepEqual(end, { differs: false, text: end.text });
        assert.match(end.text, /^watched to its end, \d+ checkpoints compared and alike$/);
        assert.match(await second.page.locator('#status').textContent(), /The replay has ended/);
        // The link's run made again is the replay Share gave, to the byte.
        await second.page.click('#share');
        assert.equal((await replays(second.page)).shared, link);
        assert.deepEqual(first.problems, []);
        assert.deepEqual(second.problems, []);
      } finally {
        await first.close();
        await second?.close();
      }
    });

  // The speed stretches virtual time against the page's clock and changes nothing of the run.
  test('at 50% a replay made at full speed is watched alike to its end, and a run played saves a replay that verifies natively',
    async () => {
      const short = nativeRecording(['1500 36', '2000 B6', '2600 2A', '2800 AA'].join('\n'), 3000);
      const slow = { init: "localStorage.setItem('bounce.settings', 'speed = 50\\n');" };
      const watching = await openPage(shared.browser, shared.site.url, slow);
      try {
        const { page } = watching;
        await waitFor(page, () => window.bounceTest.running());
        assert.equal(await page.locator('#speed').inputValue(), '50');
        await openFile(page, 'short.replay', short);
        await waitFor(page, () => window.bounceTest.replays.observed.ended === 1, undefined, 30000);
        const ends = (await replays(page)).notes.filter((n) => /^watched to its end/.test(n.text));
        assert.equal(ends.length, 1, JSON.stringify((await replays(page)).notes));
        assert.equal(ends[0].differs, false);
        assert.match(ends[0].text, /^watched to its end, [1-9]\d* checkpoints compared and alike$/);
        assert.deepEqual(watching.problems, []);
      } finally {
        await watching.close();
      }

      const playingSlow = await openPage(shared.browser, shared.site.url, slow);
      try {
        const { page } = playingSlow;
        await playing(page);
        await page.keyboard.down('ShiftRight');
        await page.waitForTimeout(600);
        await page.keyboard.up('ShiftRight');
        await page.waitForTimeout(300);
        await page.click('#save');
        const saved = (await replays(page)).saved;
        const keys = keyLines(saved.text);
        assert.deepEqual(keys.map(([, code]) => code), ['36', 'B6']);
        // Held 600 ms of the page's clock: 300 ms of the run's at half speed, give or take a frame.
        const held = keys[1][0] - keys[0][0];
        assert.ok(held > 250 && held < 350, `the Shift held ${held} ms of virtual time`);
        const verified = nativeVerify(saved.text);
        assert.equal(verified.status, 0, verified.err);
        assert.match(verified.out, /: verified, \d+ frames and \d+ checkpoints alike/);
        assert.deepEqual(playingSlow.problems, []);
      } finally {
        await playingSlow.close();
      }
    });

  test('a link cut short, changed, of a newer format or too long is said so, and nothing runs',
    async () => {
      const { page, close } = await openPage(shared.browser, shared.site.url);
      let good;
      try {
        await playing(page);
        await page.click('#share');
        good = (await replays(page)).shared.split('#r=')[1];
      } finally {
        await close();
      }
      const bytes = Buffer.from(good, 'base64url');
      bytes[0] = 2;
      const changed = good.slice(0, 20) + (good[20] === 'x' ? 'y' : 'x') + good.slice(21);
      const cases = [
        ['cut short', good.slice(0, good.length - 9), /cannot be played: truncated: /],
        ['a character changed', changed, /cannot be played: corrupted: /],
        ['of a newer format', bytes.toString('base64url'), /made by a newer bounce: link format 2/],
        ['too long', 'A'.repeat((1 << 20) + 4), /longer than 1048576 characters/],
        ['markup', '<img src=x onerror="window.ran=1">', /cannot be played: corrupted: /],
      ];
      for (const [name, text, says] of cases) {
        const opened = await openPage(shared.browser, `${shared.site.url}#r=${text}`);
        try {
          await waitFor(opened.page, () => !document.getElementById('replay-note').hidden);
          assert.match(await opened.page.locator('#replay-note').textContent(), says, name);
          await opened.page.waitForTimeout(300);
          assert.equal(await opened.page.evaluate(() => window.bounceTest.observed.runs), 0, name);
          assert.equal(await opened.page.evaluate(() => window.ran), undefined, name);
          assert.equal(await opened.page.locator('#replay-note *').count(), 0, name);
          assert.deepEqual(opened.problems, [], name);
        } finally {
          await opened.close();
        }
      }
    });

  test('a replay file opened or dropped that cannot be played is said so, and the game goes on',
    async () => {
      const replay = kThirtySeconds;
      const newer = replay.replace('# bounce replay 1', '# bounce replay 2');
      const cases = [
        ['cut short', replay.slice(0, replay.length / 2), /cannot be played: truncated: /],
        ['a byte changed', replay.replace('2500.000 36', '2500.000 2A'), /cannot be played: corrupted: /],
        ['of a newer format', newer, /made by a newer bounce: replay format 2/],
        ['no replay', 'hello', /cannot be played: not a replay/],
      ];
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await playing(page);
        for (const [name, text, says] of cases) {
          await openFile(page, `${name}.replay`, text);
          await waitFor(page, (s) => new RegExp(s).test(document.getElementById('replay-note').textContent),
            says.source);
        }
        // Larger than a replay may be: refused before it is read.
        await page.evaluate(() => {
          const drop = new DataTransfer();
          drop.items.add(new File([new Uint8Array((64 << 20) + 1)], 'huge.replay'));
          window.dispatchEvent(new DragEvent('drop', { dataTransfer: drop, cancelable: true }));
        });
        await waitFor(page, () => /huge\.replay cannot be played: larger than 64 MiB/.test(
          document.getElementById('replay-note').textContent));
        assert.equal(await page.evaluate(() => window.bounceTest.observed.runs), 1);
        assert.equal(await mode(page), 0);
        const before = await page.evaluate(() => window.bounceTest.nowMs());
        await page.waitForTimeout(300);
        assert.ok(await page.evaluate(() => window.bounceTest.nowMs()) > before, 'the game goes on');
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('a dropped replay plays; seeks land where playing straight through is, forwards and back',
    async () => {
      const scratch = tempDir();
      const keys = path.join(scratch.dir, 'run.replay');
      writeFileSync(keys, kThirtySeconds);
      const shots = nativeScreenshots([20300, 5300], { keys });
      scratch.remove();
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.running());
        await page.evaluate((text) => {
          const drop = new DataTransfer();
          drop.items.add(new File([text], 'thirty.replay'));
          window.dispatchEvent(new DragEvent('drop', { dataTransfer: drop, cancelable: true }));
        }, kThirtySeconds);
        await waitFor(page, () => window.bounceTest.replays.state().mode === 2);
        // Under a minute, in tenths of a second.
        assert.equal(await page.locator('#replay-length').textContent(), '0:30.0');
        assert.ok(await page.locator('#replay-bar').isVisible());
        for (const to of [20000, 5000]) {
          const landing = await seek(page, to);
          assert.equal(landing.atMs, to);
          await page.evaluate((ms) => window.bounceTest.pauseAt(ms), to + 300);
          await page.evaluate(() => window.bounceTest.whenPaused());
          assert.equal(firstDifference(await canvasRgb(page), shots.get(to + 300).rgb), null, `seek to ${to}`);
          assert.match(await page.locator('#replay-now').textContent(), to === 20000 ? /^0:20\.[34]$/ : /^0:05\.[34]$/);
          await page.evaluate(() => window.bounceTest.resume());
        }
        const checked = await notes(page, 0);
        assert.ok(checked.every((n) => !n.differs), JSON.stringify(checked));
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('a game key takes over: the run goes on with it, and Save gives that run, which verifies',
    async () => {
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.running());
        await openFile(page, 'thirty.replay', kThirtySeconds);
        await waitFor(page, () => window.bounceTest.replays.state().mode === 2 &&
          window.bounceTest.nowMs() > 6000, undefined, 30000);
        await page.keyboard.down('ShiftLeft');
        await page.waitForTimeout(400);
        await page.keyboard.up('ShiftLeft');
        const [tookOver] = (await replays(page)).takeOvers;
        assert.ok(tookOver > 6000);
        assert.equal(await mode(page), 3);
        assert.match(await page.locator('#status').textContent(), /You took over at 0:0\d\.\d/);
        // Past the replay's own key at 9 s: it must not reach the game.
        await waitFor(page, () => window.bounceTest.nowMs() > 9500);
        await page.click('#save');
        const branch = (await replays(page)).saved.text;
        const ours = keyLines(branch);
        const theirs = keyLines(kThirtySeconds);
        assert.deepEqual(ours.filter(([ms]) => ms < tookOver), theirs.filter(([ms]) => ms < tookOver));
        assert.deepEqual(ours.filter(([ms]) => ms >= tookOver).map(([, code]) => code), ['2A', 'AA']);
        const verified = nativeVerify(branch);
        assert.equal(verified.status, 0, verified.err);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('a run unlike its replay is said on the page as --verify says it, and the play goes on',
    async () => {
      // The picture's hash of the checkpoint at 4995 ms, changed.
      const lines = kThirtySeconds.split('\n');
      const at = lines.findIndex((l) => l.startsWith('# check 350 '));
      const words = lines[at].split(' ');
      words[4] = words[4].replace(/^./, (c) => (c === '0' ? '1' : '0'));
      lines[at] = words.join(' ');
      const unlike = withTrueSum(lines.join('\n'));
      const native = nativeVerify(unlike);
      assert.equal(native.status, 65, native.err);
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.running());
        await openFile(page, 'unlike.replay', unlike);
        const [differs] = await notes(page, 1);
        assert.equal(differs.differs, true);
        assert.equal(`bounce: ${differs.text}\n`, native.err);
        assert.match(await page.locator('#replay-note').textContent(), /It goes on playing/);
        const when = await page.evaluate(() => window.bounceTest.nowMs());
        await waitFor(page, (t) => window.bounceTest.nowMs() > t + 1000, when);
        assert.equal(await mode(page), kWatching);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  test('a replay made over other pictures names them, runs nothing, and plays once they are loaded',
    async () => {
      const dir = path.join(kCorpus, 'tiles');
      const [file] = readdirSync(dir).filter((n) => n.endsWith('.replay'));
      const text = readFileSync(path.join(dir, file), 'utf8');
      const sha = (from) => createHash('sha256').update(readFileSync(path.join(from, '6pozadie.pcx'))).digest('hex');
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.running());
        await openFile(page, file, text);
        await waitFor(page, () => !document.getElementById('replay-pictures').hidden);
        const said = await page.locator('#replay-pictures-text').textContent();
        assert.ok(said.includes(`6pozadie.pcx is ${sha(dir)} in the replay and ${sha(kData)} here`), said);
        assert.ok(await page.locator('#replay-load-pictures').isVisible());
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.bounceTest.running()), false, 'nothing runs');
        await page.locator('#pictures').setInputFiles(kPictures.map((name) => ({
          name, mimeType: 'application/octet-stream', buffer: readFileSync(path.join(dir, name)),
        })));
        await waitFor(page, () => window.bounceTest.running());
        assert.equal(await mode(page), kWatching);
        assert.ok(await page.locator('#replay-pictures').isHidden());
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });

  // One machine everywhere: each replay of the corpus, checked in the page at full speed, gives the
  // native build's count of frames and checkpoints, all alike.
  test('the corpus verifies in the page with the checkpoints of the native build', async (t) => {
    if (!existsSync(kCorpus)) {
      t.skip('no corpus of replays in tests/replays');
      return;
    }
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      let checked = 0;
      for (const folder of readdirSync(kCorpus).sort()) {
        const dir = path.join(kCorpus, folder);
        const pictures = folder === 'default' ? kData : dir;
        const files = {};
        for (const name of kPictures) {
          if (existsSync(path.join(pictures, name))) files[name] = [...readFileSync(path.join(pictures, name))];
        }
        for (const name of readdirSync(dir).filter((n) => n.endsWith('.replay')).sort()) {
          const text = readFileSync(path.join(dir, name), 'utf8');
          const native = nativeVerify(text, pictures);
          assert.equal(native.status, 0, `${folder}/${name}: ${native.err}`);
          const [, counts] = native.out.match(/: verified, (.*)\n/);
          const before = (await replays(page)).notes.length;
          await page.evaluate(({ files, text }) => {
            window.bounceTest.usePictures(files);
            window.bounceTest.replays.open('file', text, { verify: true });
          }, { files, text });
          const note = (await notes(page, before + 1))[before];
          assert.deepEqual(note, { differs: false, text: counts }, `${folder}/${name}`);
          ++checked;
        }
      }
      assert.ok(checked > 0, "the corpus holds replays");
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
