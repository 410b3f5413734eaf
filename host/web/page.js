// The page's half of the browser front end: it loads the pictures, runs the machine, draws its
// pictures on the canvas, plays its speaker, and turns key events into PC scan codes.

import { keyDownBytes, keyUpBytes } from './key_map.js';

const kPictures = ['6picts.pcx', '6pozadie.pcx'];
// What bounce_run gives after bounce_power_off (web_main.cpp).
const kPowerOffStatus = -1;
const kWidth = 320;
const kHeight = 200;
const kFallbackRate = 48000;
const kFrameLog = 20000;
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

// What the tests and the measurements read; times are the page's milliseconds.
const observed = {
  runs: 0,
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
};

const files = new Map();
const audio = { context: null, node: null };
let wasm = null;
let running = null;
const held = new Set();

function say(text) {
  statusLine.textContent = text;
}

function showPicture(rgba, atMs) {
  const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
  painter.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
  const wall = performance.now();
  if (observed.firstFrameMs === null) observed.firstFrameMs = wall;
  if (observed.firstPictureMs === null) {
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] !== 0 || rgba[i + 1] !== 0 || rgba[i + 2] !== 0) {
        observed.firstPictureMs = wall;
        break;
      }
    }
  }
  log(observed.frames, { wall, at: atMs });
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
    resolve(frameMs);
  }));
}

function playSamples(samples) {
  if (audio.node === null || audio.context.state !== 'running') return;
  audio.node.port.postMessage(samples, [samples.buffer]);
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

async function openAudio() {
  if (typeof AudioContext !== 'function') return;
  // Browsers start it suspended; the first key press resumes it.
  const context = new AudioContext({ latencyHint: 'interactive' });
  audio.context = context;
  try {
    await context.audioWorklet.addModule('speaker_worklet.js');
    const node = new AudioWorkletNode(context, 'bounce-speaker', {
      numberOfInputs: 0,
      outputChannelCount: [1],
    });
    node.port.onmessage = (event) => {
      if (event.data.burst) observed.bursts.push(event.data.burst);
      else observed.audio = event.data;
    };
    node.connect(context.destination);
    audio.node = node;
  } catch (error) {
    picturesNote.textContent = `No sound: ${error.message}`;
  }
}

function wakeAudio() {
  if (audio.context !== null && audio.context.state !== 'running') audio.context.resume();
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

function startRun() {
  ++observed.runs;
  if (observed.startedMs === null) observed.startedMs = performance.now();
  sliceBegan = null;
  observed.exitCode = null;
  observed.console = '';
  consoleText.textContent = '';
  consoleText.hidden = true;
  held.clear();
  putFiles();
  say('Playing: hold Left Shift or Right Shift to move the paddle; Esc ends the game.');
  const rate = audio.context !== null ? audio.context.sampleRate : kFallbackRate;
  // Asyncify: the call returns at once and its promise settles when the program ends.
  running = wasm.ccall('bounce_run', 'number', ['number'], [rate], { async: true }).then(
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

async function restart() {
  if (wasm === null) return;
  if (running !== null) {
    wasm._bounce_power_off();
    await running;
  }
  startRun();
  screen.focus();
}

function inControl(target) {
  return target instanceof Element && target.closest('button, input, select, textarea, a[href]');
}

// The event's time goes with the bytes, so that the machine hears them when they happened.
function send(bytes, atMs) {
  if (wasm === null) return;
  for (const b of bytes) wasm._bounce_key(b, atMs);
}

window.addEventListener('keydown', (event) => {
  if (inControl(event.target) && kControlKeys.has(event.code)) return;
  wakeAudio();
  const bytes = keyDownBytes(event.code);
  if (bytes.length === 0) return;
  if (kNoDefault.has(event.code)) event.preventDefault();
  // The browser's key repeat is not passed on. A PC keyboard's typematic repeat would resend the
  // make code of the last key pressed, which leaves port 60h as it was, and stops when that key
  // is let go, so the game reads the same codes without it.
  if (event.repeat || held.has(event.code)) return;
  held.add(event.code);
  send(bytes, event.timeStamp);
});

window.addEventListener('keyup', (event) => {
  if (!held.delete(event.code)) return;
  send(keyUpBytes(event.code), event.timeStamp);
});

// A window that loses the focus hears no more key releases: let go of what is held, as SDL does.
window.addEventListener('blur', () => {
  for (const code of held) send(keyUpBytes(code), performance.now());
  held.clear();
});

window.addEventListener('pointerdown', wakeAudio);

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
  paddleX: () => (running !== null ? wasm._bounce_paddle_x() : null),
  audioState: () => (audio.context !== null ? audio.context.state : 'none'),
  running: () => running !== null,
};

async function main() {
  say('Loading…');
  const sound = openAudio();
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
  await sound;
  const pauseAt = Number(new URLSearchParams(location.search).get('pause-at'));
  if (pauseAt > 0) wasm._bounce_pause_at(pauseAt);
  startRun();
}

main().catch((error) => {
  say(`The page could not start the game: ${error}`);
  console.error(error);
});
