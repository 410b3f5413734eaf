// Shared pieces of the browser tests: the site and the native executable, a server, headless
// Chromium from Debian, a page that records every error and failed request, and PNG reading.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

import { startServer } from '../../host/web/serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const kSite = path.resolve(process.env.BOUNCE_WEB_SITE ?? path.join(root, 'build-web/site'));
export const kExe = path.resolve(process.env.BOUNCE_EXE ?? path.join(root, 'build/host/bounce'));
export const kData = path.resolve(process.env.BOUNCE_DATA_DIR ?? path.join(root, 'build/data'));
export const kWidth = 320;
export const kHeight = 200;

// Without the networking switches Chromium keeps calling home, and this network refuses it.
const kChromiumFlags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export async function launchBrowser(extraFlags = []) {
  return chromium.launch({
    executablePath: chromiumPath(), args: [...kChromiumFlags, ...extraFlags], timeout: 30000,
  });
}

export async function serve(dir = kSite) {
  return startServer(dir);
}

// One browser and one server of the site for all the tests of the calling describe(), started
// before the first and closed after the last.
export function sharedBrowserAndSite() {
  const shared = { browser: null, site: null };
  before(async () => {
    shared.browser = await launchBrowser();
    shared.site = await serve();
  });
  after(async () => {
    await shared.browser?.close();
    shared.site?.server.close();
  });
  return shared;
}

// Console errors, uncaught exceptions and failed requests of a page, as they come.
export function watchProblems(page) {
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  return problems;
}

// A fresh page that notes its problems. `init` runs in the page before its own scripts; the
// other options go to the browser context (viewport, touch, pixel ratio).
export async function openPage(browser, url, { init = null, ...options } = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, ...options });
  if (init !== null) await context.addInitScript(init);
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(url);
  return { page, problems, close: () => context.close() };
}

// A browser with a profile on disk, as a player's is: the contexts of launchBrowser are
// incognito, where nothing can be installed.
export async function launchProfile(dir) {
  return chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(), args: kChromiumFlags, timeout: 30000,
    viewport: { width: 1024, height: 768 },
  });
}

export async function waitFor(page, predicate, arg, timeout = 20000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
}

// The picture on the canvas as the machine gave it: 320 x 200 RGB triples.
export async function canvasRgb(page) {
  return Buffer.from(await page.evaluate(() => window.bounceTest.pictureRgb()), 'base64');
}

// The canvas's own pixels, as many as the screen shows of it, as RGB triples.
export async function canvasPixels(page) {
  const { width, height, base64 } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return { width: c.width, height: c.height, base64: btoa(text) };
  });
  return { width, height, rgb: Buffer.from(base64, 'base64') };
}

// An element's box in the device pixels of a screenshot, its edges snapped as the browser draws.
export async function devicePixelBox(page, selector) {
  return page.locator(selector).evaluate((element) => {
    const box = element.getBoundingClientRect();
    const snap = (v) => Math.round(v * devicePixelRatio);
    return { x: snap(box.left), y: snap(box.top), width: snap(box.right) - snap(box.left),
      height: snap(box.bottom) - snap(box.top) };
  });
}

// Mean of the picture's colour components, 0 to 255.
export async function canvasBrightness(page) {
  const rgb = await canvasRgb(page);
  let sum = 0;
  for (const v of rgb) sum += v;
  return sum / rgb.length;
}

// Once the colours have faded in and the paddle stands where it starts.
export async function playing(page) {
  await waitFor(page, () => window.bounceTest.paddleX() === 160 && window.bounceTest.nowMs() > 2000);
}

// The keys reach the run: Left Shift held takes the paddle left of where it starts.
export async function leftShiftMovesPaddle(page) {
  await page.keyboard.down('ShiftLeft');
  await waitFor(page, () => window.bounceTest.paddleX() < 150);
  await page.keyboard.up('ShiftLeft');
}

export const kPaddleTop = 190;
export const kPaddleBottom = 197;

// The strip the paddle runs in, from a headless run whose key is held from the start.
export function nativePaddleStrip(makeCode) {
  const scratch = tempDir();
  try {
    const keys = path.join(scratch.dir, 'keys');
    writeFileSync(keys, `0 ${makeCode}\n`);
    const shot = nativeScreenshots([15000], { keys }).get(15000).rgb;
    return Buffer.from(rows(shot, kPaddleTop, kPaddleBottom));
  } finally {
    scratch.remove();
  }
}

export const kLeftBound = 8;
export const kRightBound = 267;

// Holds `key` until the paddle stands at `bound`, checks that it is drawn there as in a headless
// run holding the Shift key `makeCode`, and lets go.
export async function holdToBound(page, key, bound, makeCode) {
  await page.keyboard.down(key);
  await waitFor(page, (x) => window.bounceTest.paddleX() === x, bound, 30000);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.bounceTest.paddleX()), bound, `${key} stops there`);
  const shown = rows(await canvasRgb(page), kPaddleTop, kPaddleBottom);
  assert.equal(firstDifference(shown, nativePaddleStrip(makeCode)), null, `the paddle drawn at ${bound}`);
  await page.keyboard.up(key);
}

// Stands in for navigator.getGamepads before the page loads (an init script): one standard pad,
// already connected, whose buttons and stick the test sets through window.fakePad. As in
// Chromium, the page sees it only once a button is held while the page listens for
// gamepadconnected, which then fires.
export function fakePad() {
  const pad = {
    id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    axes: [0, 0, 0, 0],
  };
  window.fakePad = {
    press: (i, pressed) => Object.assign(pad.buttons[i], { pressed, value: pressed ? 1 : 0 }),
    stick: (x) => { pad.axes[0] = x; },
    seen: () => shown,
  };
  const listeners = new Set();
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  window.addEventListener = function (type, listener, ...rest) {
    if (type === 'gamepadconnected') listeners.add(listener);
    return add.call(this, type, listener, ...rest);
  };
  window.removeEventListener = function (type, listener, ...rest) {
    if (type === 'gamepadconnected') listeners.delete(listener);
    return remove.call(this, type, listener, ...rest);
  };
  let shown = false;
  setInterval(() => {
    if (shown || listeners.size === 0 || !pad.buttons.some((b) => b.pressed)) return;
    shown = true;
    window.dispatchEvent(new Event('gamepadconnected'));
  }, 16);
  navigator.getGamepads = () => [shown ? pad : null, null, null, null];
}

export function tempDir() {
  const dir = mkdtempSync(path.join(tmpdir(), 'bounce-web-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Screenshots of the native headless run; each at the first retrace start at or after its time.
export function nativeScreenshots(times, { dir = kData, keys = null } = {}) {
  const out = tempDir();
  const args = ['--headless', '--dir', dir, '--stop-at', String(Math.max(...times) + 100)];
  for (const t of times) args.push('--screenshot', `${t}:${path.join(out.dir, `${t}.png`)}`);
  if (keys !== null) args.push('--keys', keys);
  const run = spawnSync(kExe, args, { encoding: 'utf8', timeout: 60000 });
  if (run.status !== 124) {
    out.remove();
    throw new Error(`${kExe} ended with ${run.status}: ${run.stderr}${run.error ?? ''}`);
  }
  const shots = new Map(times.map((t) => [t, readPngRgb(path.join(out.dir, `${t}.png`))]));
  out.remove();
  return shots;
}

// The speaker's tones of the native headless run of the same keys (none) until a virtual time:
// { atUs, hz, us } for each, from its trace.
export function nativeTones(untilMs) {
  const scratch = tempDir();
  try {
    const trace = path.join(scratch.dir, 'trace');
    const run = spawnSync(kExe, ['--headless', '--dir', kData, '--stop-at', String(untilMs),
      '--trace', trace], { encoding: 'utf8', timeout: 60000 });
    if (run.status !== 124) throw new Error(`${kExe} ended with ${run.status}: ${run.stderr}`);
    const changes = readFileSync(trace, 'utf8').trim().split('\n').map((line) => JSON.parse(line))
      .filter((e) => e.event === 'speaker');
    const tones = [];
    for (const [i, e] of changes.entries()) {
      if (e.hz > 0 && i + 1 < changes.length) tones.push({ atUs: e.t, hz: e.hz, us: changes[i + 1].t - e.t });
    }
    return tones;
  } finally {
    scratch.remove();
  }
}

// The exit status of a headless run in a folder, for a program that ends by itself.
export function nativeExitStatus(dir) {
  const run = spawnSync(kExe, ['--headless', '--dir', dir, '--stop-at', '60000'], { timeout: 60000 });
  if (run.status === null || run.status === 124) throw new Error(`${kExe} did not end in ${dir}`);
  return run.status;
}

// An 8-bit RGB PNG, the kind the native screenshots write, as raw RGB triples.
export function readPngRgb(file) {
  try {
    return decodePngRgb(readFileSync(file));
  } catch (error) {
    throw new Error(`${file}: ${error.message}`);
  }
}

// An 8-bit RGB or RGBA PNG without interlace (the native screenshots, the browser's) as RGB.
export function decodePngRgb(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 3;
  const idat = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const data = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) {
        throw new Error('only 8-bit RGB or RGBA without interlace is read here');
      }
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < pixels.length; i += 4) {
    rgb[j++] = pixels[i];
    rgb[j++] = pixels[i + 1];
    rgb[j++] = pixels[i + 2];
  }
  return { width, height, rgb };
}

// Where two pictures differ, for a message that says more than "not equal".
export function firstDifference(a, b, width = kWidth) {
  for (let i = 0; i < Math.min(a.length, b.length); i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      const p = i / 3;
      return `first difference at (${p % width}, ${Math.floor(p / width)}): ` +
        `[${a.subarray(i, i + 3).join(',')}] against [${b.subarray(i, i + 3).join(',')}]`;
    }
  }
  return a.length === b.length ? null : `sizes ${a.length} and ${b.length}`;
}

export function rows(rgb, from, to) {
  return rgb.subarray(from * kWidth * 3, to * kWidth * 3);
}

export function countLit(rgb) {
  let lit = 0;
  for (let i = 0; i < rgb.length; i += 3) if (rgb[i] || rgb[i + 1] || rgb[i + 2]) ++lit;
  return lit;
}

