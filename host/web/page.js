// The page's half of the browser front end: it loads the pictures, runs the machine, draws its
// pictures on the canvas, plays its speaker, and turns keys, touches and gamepads into PC scan
// codes.

import { HeldKeys } from './held_keys.js';
import { keyDownBytes, keyUpBytes } from './key_map.js';
import { padKeys } from './pad_map.js';
import { canRecord, PageRecorder } from './page_recorder.js';
import { PageSound } from './page_sound.js';

const kPictures = ['6picts.pcx', '6pozadie.pcx'];
// What bounce_run gives after bounce_power_off (web_main.cpp).
const kPowerOffStatus = -1;
const kWidth = 320;
const kHeight = 200;
const kFallbackRate = 48000;
const kFrameLog = 20000;
// Two taps or clicks on the picture this close together in time (ms) and place (CSS px).
const kDoubleTapMs = 400;
const kDoubleTapReach = 40;
// Keys a focused button or file input acts on itself; every other key goes to the game.
const kControlKeys = new Set([
  'Tab', 'Space', 'Enter', 'NumpadEnter', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
]);
// Keys whose browser default (scrolling, quick find) would fight the game.
const kNoDefault = new Set([
  'Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home',
  'End', 'Backspace', 'Quote', 'Slash',
]);

const screen = document.getElementById('screen');
const painter = screen.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const consoleText = document.getElementById('console');
const picker = document.getElementById('pictures');
const picturesNote = document.getElementById('pictures-note');
const restartButton = document.getElementById('restart');
const stage = document.getElementById('stage');
const fullscreenButton = document.getElementById('fullscreen');
const recordButton = document.getElementById('record');

// What the tests and the measurements read; times are the page's milliseconds.
const observed = {
  runs: 0,
  runsGoing: 0,
  mostRunsGoing: 0,
  startedMs: null,
  firstFrameMs: null,
  firstPictureMs: null,
  frames: [],
  slices: [],
  pausedAtMs: null,
  exitCode: null,
  bursts: [],
  audio: { played: 0, queued: 0, dropped: 0, underruns: 0 },
  console: '',
  canvas: null,
  keys: [],
};

const files = new Map();
const sound = new PageSound((report) => {
  if (report.burst) observed.bursts.push(report.burst);
  else observed.audio = report;
});
let wasm = null;
let running = null;

function say(text) {
  statusLine.textContent = text;
}

// The canvas's pixels live in the machine's memory; an ImageData over them is made again only when
// the canvas changes size or the memory grows.
const picture = { image: null, pixels: 0, buffer: null };

function showPicture(pixels, width, height, rects, atMs, lit) {
  const buffer = wasm.HEAPU8.buffer;
  if (picture.image === null || picture.pixels !== pixels || picture.buffer !== buffer ||
      picture.image.width !== width || picture.image.height !== height) {
    const bytes = new Uint8ClampedArray(buffer, pixels, width * height * 4);
    picture.image = new ImageData(bytes, width, height);
    picture.pixels = pixels;
    picture.buffer = buffer;
  }
  for (let i = 0; i < rects.length; i += 4) {
    painter.putImageData(picture.image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
  }
  const wall = performance.now();
  if (observed.firstFrameMs === null) observed.firstFrameMs = wall;
  if (observed.firstPictureMs === null && lit) observed.firstPictureMs = wall;
  log(observed.frames, { wall, at: atMs });
}

// The canvas gets as many pixels as the screen shows of it, so that the picture is scaled once,
// sharply, by the machine's side, and the browser only copies it.
function fitCanvas(width, height) {
  if (width < 1 || height < 1 || (width === screen.width && height === screen.height)) return;
  screen.width = width;
  screen.height = height;
  observed.canvas = { width, height };
  if (wasm !== null) wasm._bounce_set_output(width, height);
}

// Where the canvas lands in device pixels: its edges snapped to whole pixels, as the browser
// draws it.
function deviceSize() {
  const box = screen.getBoundingClientRect();
  const ratio = devicePixelRatio;
  return [Math.round(box.right * ratio) - Math.round(box.left * ratio),
    Math.round(box.bottom * ratio) - Math.round(box.top * ratio)];
}

function watchCanvasSize() {
  const observer = new ResizeObserver(([entry]) => {
    const css = entry.contentBoxSize[0];
    const device = entry.devicePixelContentBoxSize?.[0];
    // Under an emulated pixel ratio Chromium gives CSS pixels here; work it out then.
    if (device && Math.abs(device.inlineSize - css.inlineSize * devicePixelRatio) <= 1) {
      fitCanvas(device.inlineSize, device.blockSize);
    } else {
      fitCanvas(...deviceSize());
    }
  });
  try {
    observer.observe(screen, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(screen);
  }
  // A move by a fraction of a pixel can change the snapped size without a resize.
  window.addEventListener('resize', () => fitCanvas(...deviceSize()));
}

function log(list, entry) {
  if (list.length === kFrameLog) list.shift();
  list.push(entry);
}

// The machine runs from one animation frame until it has caught up with the page's clock.
let sliceBegan = null;
function waitForFrame() {
  if (sliceBegan !== null) log(observed.slices, performance.now() - sliceBegan);
  return new Promise((resolve) => requestAnimationFrame((frameMs) => {
    sliceBegan = performance.now();
    pollPads(sliceBegan);
    resolve(frameMs);
  }));
}

function playSamples(view) {
  sound.play(view);
}

function showConsole(text) {
  observed.console += text;
  consoleText.textContent = observed.console;
  consoleText.hidden = false;
}

const pauseWaiters = [];
function reportPause(atMs) {
  observed.pausedAtMs = atMs;
  for (const resolve of pauseWaiters.splice(0)) resolve(atMs);
}

// Where the page may not have an audio worklet or a service worker (a plain http address other
// than localhost), it says so near the top and plays with the simpler sound.
const notice = document.getElementById('notice');
function tellOfOrigin(noWorklet) {
  if (window.isSecureContext && noWorklet === null) return;
  const parts = [];
  if (!window.isSecureContext) {
    parts.push('This page came over plain http from another machine, so the browser keeps it ' +
      'from playing offline and from its usual sound; HTTPS or localhost give both.');
  }
  if (sound.kind === 'script') parts.push('The sound plays through a simpler path.');
  else if (sound.kind === 'none') parts.push(`The game plays without sound: ${noWorklet}.`);
  else parts.push(`No sound worklet: ${noWorklet}.`);
  notice.textContent = parts.join(' ');
  notice.hidden = false;
}

function wakeAudio() {
  sound.wake();
}

function withString(text, use) {
  const bytes = new TextEncoder().encode(text);
  const at = wasm._malloc(bytes.length + 1);
  wasm.HEAPU8.set(bytes, at);
  wasm.HEAPU8[at + bytes.length] = 0;
  try {
    use(at);
  } finally {
    wasm._free(at);
  }
}

function putFiles() {
  for (const name of kPictures) withString(name, (at) => wasm._bounce_remove_file(at));
  for (const [name, bytes] of files) {
    const data = wasm._malloc(Math.max(bytes.length, 1));
    wasm.HEAPU8.set(bytes, data);
    withString(name, (at) => wasm._bounce_put_file(at, data, bytes.length));
    wasm._free(data);
  }
}

// A phone's player has the touch keys, not Shift keys.
function playingHint() {
  if (matchMedia('(pointer: coarse)').matches) {
    return 'Playing: hold \u25C0 Left or Right \u25B6 to move the paddle; Esc ends the game.';
  }
  return 'Playing: hold Left Shift or Right Shift to move the paddle; Esc ends the game.';
}

function startRun() {
  ++observed.runs;
  if (observed.startedMs === null) observed.startedMs = performance.now();
  sliceBegan = null;
  observed.exitCode = null;
  observed.keys = [];
  observed.console = '';
  consoleText.textContent = '';
  consoleText.hidden = true;
  keys.forget();
  putFiles();
  say(playingHint());
  const rate = sound.rate ?? kFallbackRate;
  observed.mostRunsGoing = Math.max(observed.mostRunsGoing, ++observed.runsGoing);
  // Asyncify: the call returns at once and its promise settles when the program ends.
  running = wasm.ccall('bounce_run', 'number', ['number'], [rate], { async: true }).finally(
    () => --observed.runsGoing).then(
    (code) => {
      running = null;
      if (code === kPowerOffStatus) return;
      observed.exitCode = code;
      say(`The game has ended (exit code ${code}). Press Restart to play again.`);
    },
    (error) => {
      running = null;
      say(`The game stopped with an error: ${error}`);
      console.error(error);
    });
}

// One run at a time: clicks that come while the old run is being switched off join that
// restart instead of starting runs of their own.
let restarting = null;
async function switchOff() {
  if (running === null) return;
  wasm._bounce_power_off();
  await running;
}

function restart() {
  if (wasm === null) return Promise.resolve();
  // then() runs later even when nothing is running, so `restarting` is set before it is cleared.
  restarting ??= switchOff().then(() => {
    restarting = null;
    startRun();
    screen.focus();
  });
  return restarting;
}

function inControl(target) {
  return target instanceof Element && target.closest('button, input, select, textarea, a[href]');
}

// The event's time goes with the bytes, so that the machine hears them when they happened.
function send(bytes, atMs) {
  if (wasm === null) return;
  for (const b of bytes) {
    wasm._bounce_key(b, atMs);
    log(observed.keys, b);
  }
}

const keys = new HeldKeys((code, down, atMs) => send(down ? keyDownBytes(code) : keyUpBytes(code), atMs));

window.addEventListener('keydown', (event) => {
  if (inControl(event.target) && kControlKeys.has(event.code)) return;
  wakeAudio();
  if (keyDownBytes(event.code).length === 0) return;
  if (kNoDefault.has(event.code)) event.preventDefault();
  // The browser's key repeat is not passed on. A PC keyboard's typematic repeat would resend the
  // make code of the last key pressed, which leaves port 60h as it was, and stops when that key
  // is let go, so the game reads the same codes without it.
  if (event.repeat) return;
  keys.press('keyboard', event.code, event.timeStamp);
});

window.addEventListener('keyup', (event) => {
  keys.release('keyboard', event.code, event.timeStamp);
});

// Each finger on a touch key holds that key until it is lifted, wherever it moves meanwhile
// (touch pointers stay with the element they went down on).
const touches = new Map();
function showHeld(control) {
  control.classList.toggle('held', [...touches.values()].includes(control));
}

for (const control of document.querySelectorAll('.touch-key[data-key]')) {
  const code = control.dataset.key;
  control.addEventListener('pointerdown', (event) => {
    // No focus, no text selection, no mouse events made up from the touch.
    event.preventDefault();
    const finger = `pointer${event.pointerId}`;
    if (!keys.press(finger, code, event.timeStamp)) return;
    touches.set(finger, control);
    showHeld(control);
  });
  const lift = (event) => {
    const finger = `pointer${event.pointerId}`;
    if (!touches.delete(finger)) return;
    keys.release(finger, code, event.timeStamp);
    showHeld(control);
  };
  control.addEventListener('pointerup', lift);
  control.addEventListener('pointercancel', lift);
}
stage.addEventListener('contextmenu', (event) => event.preventDefault());

// A window that loses the focus hears no more key releases: let go of what is held, as SDL does.
window.addEventListener('blur', () => {
  const now = performance.now();
  keys.releaseAll('keyboard', now);
  for (const [finger, control] of touches) {
    touches.delete(finger);
    keys.release(finger, control.dataset.key, now);
    showHeld(control);
  }
});

// Browsers tell of a gamepad's state only when asked, and a pad connected before the page
// loaded shows up there without an event, so every animation frame asks.
function pollPads(atMs) {
  if (typeof navigator.getGamepads !== 'function') return;
  const seen = new Set();
  for (const pad of navigator.getGamepads()) {
    if (pad === null || !pad.connected) continue;
    const source = `pad${pad.index}`;
    seen.add(source);
    keys.hold(source, padKeys(pad), atMs);
  }
  for (const source of padsHolding) {
    if (!seen.has(source)) keys.hold(source, [], atMs);
  }
  padsHolding = seen;
}
let padsHolding = new Set();

function fullscreenElement() {
  return document.fullscreenElement ?? document.webkitFullscreenElement ?? null;
}

function toggleFullscreen() {
  if (fullscreenElement() !== null) {
    (document.exitFullscreen ?? document.webkitExitFullscreen).call(document);
  } else if (stage.requestFullscreen) {
    stage.requestFullscreen({ navigationUI: 'hide' }).catch((error) => {
      picturesNote.textContent = `No fullscreen: ${error.message}`;
    });
  } else if (stage.webkitRequestFullscreen) {
    stage.webkitRequestFullscreen();
  }
}

if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) fullscreenButton.hidden = true;
fullscreenButton.addEventListener('click', toggleFullscreen);
for (const name of ['fullscreenchange', 'webkitfullscreenchange']) {
  document.addEventListener(name, () => {
    fullscreenButton.setAttribute('aria-pressed', String(fullscreenElement() !== null));
    screen.focus();
  });
}

// A double click or a double tap on the picture. Fullscreen needs the user's activation, which a
// touch gives when it ends, so the taps are counted as they end.
let lastTap = null;
screen.addEventListener('pointerup', (event) => {
  const tap = { atMs: event.timeStamp, x: event.clientX, y: event.clientY, type: event.pointerType };
  const double = lastTap !== null && tap.type === lastTap.type &&
    tap.atMs - lastTap.atMs < kDoubleTapMs &&
    Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) < kDoubleTapReach;
  lastTap = double ? null : tap;
  if (double) toggleFullscreen();
});

window.addEventListener('pointerdown', wakeAudio);
// A touch gives the user's activation that audio needs only when it ends.
window.addEventListener('pointerup', wakeAudio);

restartButton.addEventListener('click', () => restart());

picker.addEventListener('change', async () => {
  const taken = [];
  const ignored = [];
  for (const file of picker.files) {
    const name = file.name.toLowerCase();
    if (kPictures.includes(name)) {
      files.set(name, new Uint8Array(await file.arrayBuffer()));
      taken.push(name);
    } else {
      ignored.push(file.name);
    }
  }
  picker.value = '';
  const parts = [];
  if (taken.length > 0) parts.push(`Using your ${taken.join(' and ')}.`);
  if (ignored.length > 0) {
    parts.push(`Not used: ${ignored.join(', ')} (the game reads only ${kPictures.join(' and ')}).`);
  }
  picturesNote.textContent = parts.join(' ');
  if (taken.length > 0) await restart();
});

const recorder = new PageRecorder(screen, sound, (on) => {
  recordButton.textContent = on ? 'Stop' : 'Record';
  recordButton.setAttribute('aria-pressed', String(on));
});
recordButton.hidden = !canRecord(screen);
recordButton.addEventListener('click', () => {
  wakeAudio();
  if (recorder.recording) recorder.stop();
  else recorder.start();
  screen.focus();
});

window.bounceTest = {
  observed,
  pauseAt: (ms) => wasm._bounce_pause_at(ms),
  whenPaused: () => (observed.pausedAtMs !== null
    ? Promise.resolve(observed.pausedAtMs)
    : new Promise((resolve) => pauseWaiters.push(resolve))),
  resume: () => {
    observed.pausedAtMs = null;
    wasm._bounce_resume();
  },
  nowMs: () => (running !== null ? wasm._bounce_now_ms() : null),
  // The frame shown, 320 x 200 RGB triples in base64.
  pictureRgb: () => {
    const at = wasm._bounce_picture_rgb();
    const rgb = wasm.HEAPU8.subarray(at, at + kWidth * kHeight * 3);
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(text);
  },
  paddleX: () => (running !== null ? wasm._bounce_paddle_x() : null),
  audioState: () => (sound.context !== null ? sound.context.state : 'none'),
  soundKind: () => sound.kind,
  running: () => running !== null,
};

// The site keeps itself for visits without a network (service_worker.js).
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service_worker.js').catch((error) => {
    picturesNote.textContent = `The page will not play offline: ${error.message}`;
  });
}

async function main() {
  say('Loading…');
  watchCanvasSize();
  const opened = sound.open();
  const missing = [];
  await Promise.all(kPictures.map(async (name) => {
    const response = await fetch(name);
    if (response.ok) files.set(name, new Uint8Array(await response.arrayBuffer()));
    else missing.push(name);
  }));
  // The game itself says what is missing, as it would on DOS.
  if (missing.length > 0) picturesNote.textContent = `Could not load ${missing.join(' and ')}.`;
  wasm = await createBounce({
    bounceWaitForFrame: waitForFrame,
    bounceShowPicture: showPicture,
    bouncePlaySamples: playSamples,
    bounceShowConsole: showConsole,
    bounceReportPause: reportPause,
  });
  tellOfOrigin(await opened);
  wasm._bounce_set_output(screen.width, screen.height);
  const pauseAt = Number(new URLSearchParams(location.search).get('pause-at'));
  if (pauseAt > 0) wasm._bounce_pause_at(pauseAt);
  startRun();
  keepForOffline();
}

main().catch((error) => {
  say(`The page could not start the game: ${error}`);
  console.error(error);
});
