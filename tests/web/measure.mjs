// Measures the browser version in headless Chromium: the download, the time from loading the
// page to its first picture, and the pacing of the frames over a minute of play.
// Usage: node tests/web/measure.mjs [SECONDS] (scripts/web-measure.sh sets the paths).

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { kSite, launchBrowser, openPage, serve, waitFor } from './harness.mjs';

const seconds = Number(process.argv[2] ?? 60);
const kFiles = ['index.html', 'page.css', 'page.js', 'key_map.js', 'speaker_worklet.js',
  'bounce.js', 'bounce.wasm', '6picts.pcx', '6pozadie.pcx'];
const kLoads = 5;

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const sd = Math.sqrt(values.reduce((a, b) => a + (b - mean) ** 2, 0) / values.length);
  return { n: values.length, mean, sd, min: sorted[0], p50: at(0.5), p99: at(0.99), max: sorted.at(-1) };
}

const ms = (v) => `${v.toFixed(1)} ms`;

console.log('## Download');
let raw = 0;
let packed = 0;
for (const name of kFiles) {
  const bytes = readFileSync(path.join(kSite, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`${name.padEnd(20)} ${String(bytes.length).padStart(7)} B  ${String(gz).padStart(7)} B gzipped`);
}
console.log(`${'all'.padEnd(20)} ${String(raw).padStart(7)} B  ${String(packed).padStart(7)} B gzipped`);

const browser = await launchBrowser();
const site = await serve();
try {
  console.log('\n## From loading the page to the first picture (median of %d loads)', kLoads);
  const loads = [];
  for (let i = 0; i < kLoads; ++i) {
    const { page, close } = await openPage(browser, site.url);
    await waitFor(page, () => window.bounceTest.observed.firstPictureMs !== null);
    loads.push(await page.evaluate(() => {
      const o = window.bounceTest.observed;
      return { started: o.startedMs, frame: o.firstFrameMs, picture: o.firstPictureMs };
    }));
    await close();
  }
  const median = (key) => stats(loads.map((l) => l[key])).p50;
  console.log(`game started (files fetched, wasm compiled): ${ms(median('started'))}`);
  console.log(`first frame on the canvas:                   ${ms(median('frame'))}`);
  console.log(`first picture (the game's fade-in begins):   ${ms(median('picture'))}`);

  console.log(`\n## ${seconds} s of play, the Shift keys held in turns`);
  const { page, problems, close } = await openPage(browser, site.url);
  await waitFor(page, () => window.bounceTest.nowMs() > 2000);
  const start = await page.evaluate(() => [window.bounceTest.nowMs(), performance.now(),
    window.bounceTest.observed.frames.length]);
  for (let t = 0; t < seconds; t += 2) {
    const key = (t / 2) % 2 === 0 ? 'ShiftLeft' : 'ShiftRight';
    await page.keyboard.down(key);
    await page.waitForTimeout(1500);
    await page.keyboard.up(key);
    await page.waitForTimeout(500);
  }
  const result = await page.evaluate((since) => ({
    now: [window.bounceTest.nowMs(), performance.now()],
    frames: window.bounceTest.observed.frames.filter((f) => f.wall >= since),
    slices: window.bounceTest.observed.slices.slice(),
    audio: window.bounceTest.observed.audio,
  }), start[1]);
  await close();
  const wallSpan = result.now[1] - start[1];
  const virtualSpan = result.now[0] - start[0];
  const shown = result.frames;
  const intervals = shown.slice(1).map((f, i) => f.wall - shown[i].wall);
  const steps = shown.slice(1).map((f, i) => f.at - shown[i].at);
  const s = stats(intervals);
  const v = stats(steps);
  const slices = stats(result.slices.slice(-intervals.length));
  console.log(`virtual time per page time: ${(virtualSpan / wallSpan).toFixed(4)}`);
  console.log(`pictures shown: ${shown.length} in ${(wallSpan / 1000).toFixed(1)} s ` +
    `(${(shown.length / wallSpan * 1000).toFixed(2)} a second; the VGA makes 70.086)`);
  console.log(`interval between pictures shown: mean ${ms(s.mean)}, sd ${ms(s.sd)}, ` +
    `min ${ms(s.min)}, median ${ms(s.p50)}, p99 ${ms(s.p99)}, max ${ms(s.max)}`);
  console.log(`virtual time between pictures shown: mean ${ms(v.mean)}, sd ${ms(v.sd)}, ` +
    `min ${ms(v.min)}, max ${ms(v.max)}`);
  console.log(`machine time per animation frame: mean ${ms(slices.mean)}, p99 ${ms(slices.p99)}, ` +
    `max ${ms(slices.max)}`);
  console.log(`sound: ${result.audio.played} frames played, ${result.audio.underruns} underruns, ` +
    `${result.audio.dropped} samples dropped`);
  if (problems.length > 0) console.log(`problems: ${problems.join('; ')}`);
} finally {
  await browser.close();
  site.server.close();
}
