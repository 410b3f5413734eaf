// Measures the browser version in headless Chromium: the download, the time from loading the
// page to its first picture, the pacing of the frames over a minute of play, and the processor
// time of all of Chromium's processes while playing, beside a bare page that only puts a
// 320 x 200 picture on a canvas every frame.
// Usage: node tests/web/measure.mjs [SECONDS] [ROUNDS] [--processor-only] [--threads]
// (--threads: also each page's processor time by Chromium's threads, the mean of the rounds)
// (scripts/web-measure.sh sets the paths).

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { startServer } from '../../host/web/serve.mjs';
import { kSite, launchBrowser, openPage, serve, waitFor } from './harness.mjs';

const options = process.argv.slice(2).filter((a) => a.startsWith('--'));
const [seconds = 60, rounds = 3] = process.argv.slice(2).filter((a) => !a.startsWith('--')).map(Number);
const processorOnly = options.includes('--processor-only');
const byThread = options.includes('--threads');
const kFiles = ['index.html', 'page.css', 'page.js', 'pad_map.js', 'pad_watch.js', 'page_replays.js',
  'page_sound.js', 'page_recorder.js', 'speaker_schedule.js', 'manifest.webmanifest', 'service_worker.js',
  'your_pictures.js', 'overlay.js', 'play_controls.js', 'help_panel.js', 'settings_store.js',
  'settings_form.js',
  'bounce.js', 'bounce.wasm',
  '6picts.pcx', '6pozadie.pcx', 'bounce.svg', 'bounce-192.png', 'bounce-512.png'];
const kLoads = 5;
const kPlaySeconds = 20;
const kViewport = { width: 1024, height: 768 };
const kTicksPerSecond = 100;

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const sd = Math.sqrt(values.reduce((a, b) => a + (b - mean) ** 2, 0) / values.length);
  return { n: values.length, mean, sd, min: sorted[0], p50: at(0.5), p99: at(0.99), max: sorted.at(-1) };
}

const ms = (v) => `${v.toFixed(1)} ms`;

function download() {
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
}

async function loadAndPacing(browser, site) {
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
  await holdShiftsInTurns([realKeys(page)], seconds);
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
  // A frame like the one before it (the game stands still while a long tone sounds) is not drawn.
  console.log(`pictures drawn: ${shown.length} in ${(wallSpan / 1000).toFixed(1)} s ` +
    `(${(shown.length / wallSpan * 1000).toFixed(2)} a second; the VGA makes 70.086)`);
  console.log(`interval between pictures drawn: mean ${ms(s.mean)}, sd ${ms(s.sd)}, ` +
    `min ${ms(s.min)}, median ${ms(s.p50)}, p99 ${ms(s.p99)}, max ${ms(s.max)}`);
  console.log(`virtual time between pictures drawn: mean ${ms(v.mean)}, sd ${ms(v.sd)}, ` +
    `min ${ms(v.min)}, max ${ms(v.max)}`);
  console.log(`machine time per animation frame: mean ${ms(slices.mean)}, p99 ${ms(slices.p99)}, ` +
    `max ${ms(slices.max)}`);
  console.log(`sound: ${result.audio.played} frames played, ${result.audio.underruns} underruns, ` +
    `${result.audio.dropped} samples dropped`);
  if (problems.length > 0) console.log(`problems: ${problems.join('; ')}`);
}

const realKeys = (page) => ({
  down: (code) => page.keyboard.down(code),
  up: (code) => page.keyboard.up(code),
});
// A page whose sound never starts, as before a player's first key: the audio context stays
// suspended.
function soundNeverStarts() {
  AudioContext.prototype.resume = () => Promise.resolve();
}
// A browser without the Gamepad API: once a page has asked for the pads, or listens for one,
// Chromium's browser process polls them for as long as the page is shown.
function noGamepads() {
  Object.defineProperty(navigator, 'getGamepads', { value: undefined });
  const add = window.addEventListener;
  window.addEventListener = function listen(type, ...rest) {
    if (type !== 'gamepadconnected') add.call(this, type, ...rest);
  };
}

async function holdShiftsInTurns(keyboards, forSeconds) {
  for (let t = 0; t < forSeconds; t += 2) {
    const key = (t / 2) % 2 === 0 ? 'ShiftLeft' : 'ShiftRight';
    await Promise.all(keyboards.map((k) => k.down(key)));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await Promise.all(keyboards.map((k) => k.up(key)));
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

// The processor time of a process's threads by their names, in clock ticks.
function threadTicks(pid) {
  const named = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      named.set(tid, { name, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // Gone while we looked.
    }
  }
  return named;
}

// Every process of the machine by its parent, with its processor time so far (user and system
// clock ticks) and its kind: Chromium names it with --type=, the browser process has none.
function processes(withThreads = false) {
  const all = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      all.set(Number(entry), {
        parent: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]),
        kind: /--type=([a-z-]+)/.exec(command)?.[1] ?? 'browser',
        threads: withThreads ? threadTicks(entry) : null,
      });
    } catch {
      // Gone while we looked.
    }
  }
  return all;
}

// The processes under one of ours, the browser's own included.
function tree(root) {
  const all = processes(byThread);
  const found = new Map();
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop();
    if (!all.has(pid)) continue;
    found.set(pid, all.get(pid));
    for (const [child, p] of all) if (p.parent === pid) todo.push(child);
  }
  return found;
}

// A browser of its own, and the process it runs as.
async function watchedBrowser() {
  const children = () => [...processes()].filter(([, p]) => p.parent === process.pid).map(([pid]) => pid);
  const before = new Set(children());
  const browser = await launchBrowser();
  const root = children().find((pid) => !before.has(pid));
  return { browser, root };
}

// Share of one core for each kind of process between two looks at the same tree.
function usage(before, after, wallSeconds) {
  const kinds = { all: 0 };
  for (const [pid, p] of after) {
    const used = (p.ticks - (before.get(pid)?.ticks ?? 0)) / kTicksPerSecond / wallSeconds * 100;
    kinds.all += used;
    kinds[p.kind] = (kinds[p.kind] ?? 0) + used;
  }
  return kinds;
}

// The same by 'kind: thread name'.
function threadUsage(before, after, wallSeconds) {
  const threads = {};
  for (const [pid, p] of after) {
    for (const [tid, t] of p.threads) {
      const was = before.get(pid)?.threads.get(tid)?.ticks ?? 0;
      const key = `${p.kind}: ${t.name}`;
      threads[key] = (threads[key] ?? 0) + (t.ticks - was) / kTicksPerSecond / wallSeconds * 100;
    }
  }
  return threads;
}

// The game's page with its sound, the same page before the sound has started, the game paused
// (P) and with its help up (F1), the bare page and a blank one, each in a browser of its own,
// measured over the same seconds so that the machine's other load falls on all of them alike.
async function processor(site) {
  console.log(`\n## Processor, all of Chromium's processes, ${kPlaySeconds} s of play, ` +
    `${rounds} rounds, % of one core`);
  const bareSite = await startServer(path.dirname(fileURLToPath(import.meta.url)));
  const kPages = [
    { name: "the game's page, sound on", sound: true },
    { name: "the game's page, sound not started", sound: false },
    { name: "the game's page, paused", sound: true, key: 'KeyP' },
    { name: "the game's page, paused, no Gamepad API", sound: true, key: 'KeyP', init: noGamepads },
    { name: "the game's page, its help up", sound: true, key: 'F1' },
    { name: 'the bare page', bare: true },
    { name: 'a blank page', blank: true },
  ];
  const played = (i) => !kPages[i].bare && !kPages[i].blank && !kPages[i].key;
  const results = kPages.map(() => []);
  const threads = kPages.map(() => ({}));
  try {
    for (let round = 0; round < rounds; ++round) {
      const browsers = [];
      try {
        // The first browser started and the first page keyed cost some 0.5 % more than the
        // same page later in the row: the game's pages take turns at being first.
        const games = kPages.map((what, i) => i).filter((i) => !kPages[i].bare && !kPages[i].blank);
        const order = [...games.slice(round % games.length), ...games.slice(0, round % games.length),
          ...kPages.map((what, i) => i).filter((i) => !games.includes(i))];
        for (const i of order) browsers[i] = await watchedBrowser();
        const opened = [];
        let box = null;
        for (const i of order) {
          const what = kPages[i];
          if (what.bare) {
            opened[i] = await openPage(browsers[i].browser,
              `${bareSite.url}bare_page.html?w=${box.width}&h=${box.height}`, { viewport: kViewport });
            continue;
          }
          if (what.blank) {
            opened[i] = await openPage(browsers[i].browser, 'about:blank', { viewport: kViewport });
            continue;
          }
          const game = await openPage(browsers[i].browser, site.url,
            { viewport: kViewport, init: what.init ?? (what.sound ? null : soundNeverStarts) });
          await waitFor(game.page, () => window.bounceTest.nowMs() > 2000);
          // The first key of a player starts the sound.
          await game.page.keyboard.press('KeyX');
          if (what.key) await game.page.keyboard.press(what.key);
          box = await game.page.locator('#screen').boundingBox();
          opened[i] = game;
        }
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const before = browsers.map((b) => tree(b.root));
        const began = performance.now();
        await holdShiftsInTurns(order.filter(played).map((i) => realKeys(opened[i].page)), kPlaySeconds);
        const after = browsers.map((b) => tree(b.root));
        const wall = (performance.now() - began) / 1000;
        for (const [i, what] of kPages.entries()) {
          const u = usage(before[i], after[i], wall);
          results[i].push(u.all);
          if (byThread) {
            for (const [k, v] of Object.entries(threadUsage(before[i], after[i], wall))) {
              threads[i][k] = (threads[i][k] ?? 0) + v / rounds;
            }
          }
          const kinds = Object.entries(u).filter(([k, v]) => k !== 'all' && v >= 0.05)
            .sort((x, y) => y[1] - x[1]).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
          console.log(`round ${round + 1}, ${what.name.padEnd(40)} ${u.all.toFixed(1).padStart(5)} % ` +
            `(${kinds})`);
          if (opened[i].problems.length > 0) console.log(`problems: ${opened[i].problems.join('; ')}`);
        }
        if (await opened[1].page.evaluate(() => window.bounceTest.audioState() === 'running')) {
          console.log('the page without sound started its sound after all');
        }
      } finally {
        for (const b of browsers.filter(Boolean)) await b.browser.close();
      }
    }
  } finally {
    bareSite.server.close();
  }
  for (const [i, what] of kPages.entries()) {
    console.log(`median, ${what.name.padEnd(40)} ${stats(results[i]).p50.toFixed(1).padStart(5)} %`);
  }
  if (!byThread) return;
  for (const [i, what] of kPages.entries()) {
    console.log(`\nby thread, ${what.name}, mean of the rounds:`);
    for (const [k, v] of Object.entries(threads[i]).filter(([, v]) => v >= 0.1).sort((x, y) => y[1] - x[1])) {
      console.log(`  ${k.padEnd(40)} ${v.toFixed(2).padStart(6)} %`);
    }
  }
}

const site = await serve();
try {
  if (!processorOnly) {
    download();
    const browser = await launchBrowser();
    try {
      await loadAndPacing(browser, site);
    } finally {
      await browser.close();
    }
  }
  await processor(site);
} finally {
  site.server.close();
}
