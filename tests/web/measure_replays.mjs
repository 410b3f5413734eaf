// Measures the page's replays in headless Chromium: a seek to minute 10 and to minute 60 of a
// replay of ordinary play (a Shift key pressed or let go about every second), from the moment
// the bar is moved to the landing; a link of that play made again before it is watched; and a
// check of the hour at full speed, as a multiple of real time.
// Usage: node tests/web/measure_replays.mjs [ROUNDS]   (scripts/web-measure.sh --replays sets the
// paths).

import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { kData, kExe, launchBrowser, openPage, serve, tempDir, waitFor } from './harness.mjs';

const rounds = Number(process.argv[2] ?? 5);

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], p50: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
}
const figure = (values) => {
  const s = stats(values);
  return `${s.p50.toFixed(0)} ms (${s.min.toFixed(0)}–${s.max.toFixed(0)})`;
};

// Key lines of ordinary play, 0.5 to 1.5 s apart, to a length.
function ordinaryKeys(lengthMs) {
  const codes = ['2A', 'AA', '36', 'B6'];
  const lines = [];
  let seed = 2024;
  for (let at = 1500, i = 0; at < lengthMs; ++i) {
    lines.push(`${at.toFixed(3)} ${codes[i % 4]}`);
    seed = (seed * 1103515245 + 12345) % 2147483648;
    at += 500 + (seed % 1000000) / 1000;
  }
  return lines.join('\n');
}

function recording(lengthMs, scratch) {
  const keys = path.join(scratch, 'keys');
  const file = path.join(scratch, `${lengthMs}.replay`);
  writeFileSync(keys, ordinaryKeys(lengthMs));
  const run = spawnSync(kExe, ['--headless', '--dir', kData, '--keys', keys, '--stop-at',
    String(lengthMs), '--record-replay', file], { timeout: 120000 });
  if (run.status !== 124) throw new Error(`${kExe} ended with ${run.status}`);
  return readFileSync(file, 'utf8');
}

async function open(page, text) {
  await page.locator('#replay-file').setInputFiles({ name: 'play.replay', mimeType: 'text/plain',
    buffer: Buffer.from(text) });
  await waitFor(page, () => window.bounceTest.replays.state().mode === 2 &&
    window.bounceTest.nowMs() > 500, undefined, 60000);
}

async function seekTook(page, ms) {
  const landed = await page.evaluate(() => window.bounceTest.replays.observed.landings.length);
  await page.evaluate((to) => {
    const bar = document.getElementById('replay-seek');
    bar.value = String(to);
    bar.dispatchEvent(new Event('input'));
  }, ms);
  await waitFor(page, (n) => window.bounceTest.replays.observed.landings.length > n, landed, 60000);
  return page.evaluate(() => window.bounceTest.replays.observed.landings.at(-1).tookMs);
}

const scratch = tempDir();
const site = await serve();
const browser = await launchBrowser();
try {
  // A second past each moment, so that the seek lands inside the replay.
  const replays = new Map([[10, recording(601000, scratch.dir)], [60, recording(3601000, scratch.dir)]]);
  console.log('## Seeks in the page, from the bar moved to the landing (median, least–most)');
  const { page, close } = await openPage(browser, site.url);
  const links = new Map();
  for (const [minute, text] of replays) {
    await open(page, text);
    const took = [];
    for (let i = 0; i < rounds; ++i) {
      took.push(await seekTook(page, minute * 60000));
      await page.waitForTimeout(300);
      await seekTook(page, 1000);
    }
    console.log(`to minute ${minute}: ${figure(took)}`);
    await page.click('#share');
    links.set(minute, await page.evaluate(() => window.bounceTest.replays.observed.shared));
  }

  console.log('\n## A replay checked at full speed in the page (its every frame hashed)');
  const hour = replays.get(60);
  const checks = [];
  for (let i = 0; i < Math.min(rounds, 3); ++i) {
    const before = await page.evaluate(() => window.bounceTest.replays.observed.notes.length);
    const began = Date.now();
    await page.evaluate((text) => window.bounceTest.replays.open('file', text, { verify: true }), hour);
    await waitFor(page, (n) => window.bounceTest.replays.observed.notes.length > n, before, 120000);
    checks.push(Date.now() - began);
  }
  const hourMs = stats(checks).p50;
  console.log(`an hour: ${figure(checks)}, ${(3601000 / hourMs).toFixed(0)} × real time`);
  await close();

  console.log('\n## A link opened: its run made again before it is watched');
  for (const [minute, link] of links) {
    const made = [];
    for (let i = 0; i < Math.min(rounds, 3); ++i) {
      const opened = await openPage(browser, link);
      await waitFor(opened.page, () => window.bounceTest.replays.observed.notes.length > 0,
        undefined, 120000);
      made.push(await opened.page.evaluate(() => performance.now() - window.bounceTest.observed.startedMs));
      await opened.close();
    }
    console.log(`${minute} minutes (${link.length} characters): ${figure(made)} from the run's start`);
  }
} finally {
  await browser.close();
  site.server.close();
  scratch.remove();
}
