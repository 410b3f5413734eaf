// The page's half of the browser front end: it loads the pictures, runs the machine, draws its
// pictures on the canvas, plays its speaker, and hands keys, touches and gamepads to the input
// core inside the machine's module, which makes PC scan codes of them.

import { helpContent, howToGoOn } from './help_panel.js';
import { Overlay } from './overlay.js';
import { padButtons, padStickX } from './pad_map.js';
import { PadWatch } from './pad_watch.js';
import { canRecord, PageRecorder } from './page_recorder.js';
import { setUpReplays } from './page_replays.js';
import { PageSound } from './page_sound.js';
import { PlayControls } from './play_controls.js';
import { SettingsForm } from './settings_form.js';
import {
  fromText, kActions, kDefaults, kHeader, pageStorage, SettingsStore, textNames,
} from './settings_store.js';
import { kPictureNames as kPictures, setUpPictures } from './your_pictures.js';

// What bounce_run gives after bounce_power_off (web_main.cpp).
const kPowerOffStatus = -1;
// What bounce_key gives for a key a PC keyboard does not have.
const kNotAPcKey = -1;
// The host keys' names by the numbers bounce_key gives (bounce_host_key_name).
const hostKeyNames = [];
const kWidth = 320;
const kHeight = 200;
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
  // What reached port 60h: [virtual ms, byte] pairs, as a --keys script holds them.
  keyRecord: [],
  // Each recording saved: its file's name, and for an exact one its frames and virtual times.
  recordings: [],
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
// Paused, it sleeps until something may have ended the pause (wakeRun), and the page asks for no
// animation frames meanwhile.
let sliceBegan = null;
let wakeRun = null;
async function waitForFrame(paused) {
  if (sliceBegan !== null) log(observed.slices, performance.now() - sliceBegan);
  if (paused) {
    await new Promise((resolve) => {
      wakeRun = resolve;
      watchPadsBetweenFrames();
    });
  }
  // A recording's encoder that falls behind holds the machine until it has caught up.
  await recorder.room();
  return new Promise((resolve) => requestAnimationFrame((frameMs) => {
    sliceBegan = performance.now();
    pollPads(sliceBegan);
    replays.onFrame();
    resolve(frameMs);
  }));
}

function wakePausedRun() {
  const wake = wakeRun;
  wakeRun = null;
  wake?.();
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

// Where the page may not have a service worker (a plain http address other than localhost), or
// has no sound, it says so near the top.
const notice = document.getElementById('notice');
function tellOfOrigin(noSound) {
  const parts = [];
  if (!window.isSecureContext) {
    parts.push('This page came over plain http from another machine, so the browser keeps it ' +
      'from playing offline; HTTPS or localhost give that.');
  }
  if (noSound !== null) parts.push(`The game plays without sound: ${noSound}.`);
  if (parts.length === 0) return;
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
  putFiles();
  // A replay opened waits for the pictures it was made over.
  if (!replays.mayStart()) return;
  ++observed.runs;
  if (observed.startedMs === null) observed.startedMs = performance.now();
  sliceBegan = null;
  observed.exitCode = null;
  observed.keys = [];
  observed.keyRecord = [];
  observed.console = '';
  consoleText.textContent = '';
  consoleText.hidden = true;
  say(playingHint());
  const rate = sound.rate ?? wasm._bounce_sound_rate();
  observed.mostRunsGoing = Math.max(observed.mostRunsGoing, ++observed.runsGoing);
  // Asyncify: the call returns at once and its promise settles when the program ends.
  running = wasm.ccall('bounce_run', 'number', ['number'], [rate], { async: true }).finally(
    () => --observed.runsGoing).then(
    (code) => {
      running = null;
      // Without a run the pads still set bindings.
      watchPadsBetweenFrames();
      if (code === kPowerOffStatus || replays.runEnded(code)) return;
      observed.exitCode = code;
      say(`The game has ended (exit code ${code}). Press Restart to play again.`);
    },
    (error) => {
      running = null;
      say(`The game stopped with an error: ${error}`);
      console.error(error);
    });
  replays.runStarted();
}

// One run at a time: clicks that come while the old run is being switched off join that
// restart instead of starting runs of their own.
let restarting = null;
async function switchOff() {
  if (running === null) return;
  wasm._bounce_power_off();
  wakePausedRun();
  await running;
}

function restart() {
  if (wasm === null) return Promise.resolve();
  // then() runs later even when nothing is running, so `restarting` is set before it is cleared.
  restarting ??= switchOff().then(() => {
    restarting = null;
    // Restart is asking to play.
    controls.endPause();
    startRun();
    screen.focus();
  });
  return restarting;
}

function inControl(target) {
  return target instanceof Element && target.closest('button, input, select, textarea, a[href]');
}

// Key names in the machine's memory, each written once: there are a few hundred at most. Not
// ccall's strings: a ccall while a run sleeps takes over the promise of that run.
const names = new Map();
function nameInMemory(name) {
  let at = names.get(name);
  if (at === undefined) {
    const bytes = new TextEncoder().encode(name);
    at = wasm._malloc(bytes.length + 1);
    wasm.HEAPU8.set(bytes, at);
    wasm.HEAPU8[at + bytes.length] = 0;
    names.set(name, at);
  }
  return at;
}

// The event's time goes with it, so that the machine hears its bytes when it happened. Gives the
// host key's name ("none" for a key of the game's), or null for a key a PC keyboard does not have.
function keyEvent(code, down, alt, atMs) {
  if (wasm === null) return null;
  const key = wasm._bounce_key(nameInMemory(code), down ? 1 : 0, alt ? 1 : 0, atMs);
  return key === kNotAPcKey ? null : hostKeyNames[key];
}

function touchEvent(finger, label, down, atMs) {
  if (wasm === null) return;
  wasm._bounce_touch(finger, nameInMemory(label), down ? 1 : 0, atMs);
}

// The bytes the input core sent, for the tests.
function reportKeys(bytes) {
  for (const b of bytes) log(observed.keys, b);
}

// Keys the page took for itself (an input for the settings, Esc closing the help): their
// releases go nowhere either.
const swallowed = new Set();
function swallow(event) {
  event.preventDefault();
  if (!event.repeat) swallowed.add(event.code);
}

window.addEventListener('keydown', (event) => {
  if (settingsForm?.capturing && (event.repeat || settingsForm.offerKey(event.code))) {
    swallow(event);
    return;
  }
  if (inControl(event.target) && kControlKeys.has(event.code)) return;
  wakeAudio();
  if (kNoDefault.has(event.code)) event.preventDefault();
  // The browser's key repeat is not passed on. A PC keyboard's typematic repeat would resend the
  // make code of the last key pressed, which leaves port 60h as it was, and stops when that key
  // is let go, so the game reads the same codes without it.
  if (event.repeat) return;
  if (controls.help && event.code === 'Escape') {
    swallow(event);
    controls.closeHelp();
    return;
  }
  const key = keyEvent(event.code, true, event.altKey, event.timeStamp);
  if (key === 'fullscreen') {
    event.preventDefault();
    toggleFullscreen();
  } else if (key === 'save-replay') {
    event.preventDefault();
    replays.save();
  } else if (controls.hostKey(key)) {
    // F1 would open the browser's own help.
    event.preventDefault();
  }
});

window.addEventListener('keyup', (event) => {
  if (swallowed.delete(event.code)) {
    event.preventDefault();
    return;
  }
  keyEvent(event.code, false, event.altKey, event.timeStamp);
});

// Each finger on a touch key holds that key until it is lifted, wherever it moves meanwhile
// (touch pointers stay with the element they went down on).
const touches = new Map();
function showHeld(control) {
  control.classList.toggle('held', [...touches.values()].includes(control));
}

// A zone is labelled with the key it stands for by default (ShiftLeft, Escape, ShiftRight).
// The bindings name the zones after what they do by default.
const kZoneOfLabel = { ShiftLeft: 'Left', Escape: 'Esc', ShiftRight: 'Right' };
for (const control of document.querySelectorAll('.touch-key[data-key]')) {
  const label = control.dataset.key;
  control.addEventListener('pointerdown', (event) => {
    // No focus, no text selection, no mouse events made up from the touch.
    event.preventDefault();
    if (settingsForm?.offerTouch(kZoneOfLabel[label])) return;
    const finger = event.pointerId;
    if (touches.has(finger)) return;
    touches.set(finger, control);
    touchEvent(finger, label, true, event.timeStamp);
    showHeld(control);
  });
  const lift = (event) => {
    const finger = event.pointerId;
    if (!touches.delete(finger)) return;
    touchEvent(finger, label, false, event.timeStamp);
    showHeld(control);
  };
  control.addEventListener('pointerup', lift);
  control.addEventListener('pointercancel', lift);
}
stage.addEventListener('contextmenu', (event) => event.preventDefault());

// Lets go of every key and touch held; and of every pad's buttons, which the next poll presses
// again.
function letGo(now, { pads = false } = {}) {
  if (wasm === null) return;
  wasm._bounce_release_keyboard(now);
  for (const [finger, control] of touches) {
    touches.delete(finger);
    touchEvent(finger, control.dataset.key, false, now);
    showHeld(control);
  }
  if (!pads) return;
  padWatch.letGo(now);
}

// A window that loses the focus hears no more key releases: let go of what is held, as SDL does.
window.addEventListener('blur', () => letGo(performance.now()));

document.addEventListener('visibilitychange', () => {
  if (document.hidden) controls.pageHidden();
});

// The pads in view are read at every animation frame (pad_watch.js: how they come into view
// without the browser polling for them all the time).
const padWatch = new PadWatch({
  onPad: (pad, atMs) => {
    if (wasm === null) return;
    let buttons = padButtons(pad);
    let x = padStickX(pad);
    const held = wasm._bounce_pad_held(buttons, x);
    if (settingsForm?.capturing) {
      const taken = settingsForm.offerPad(pad.index, held, padButtonName);
      if (taken !== null) padsTaken.set(pad.index, taken);
    }
    // A button just bound plays only once it has been let go.
    const taken = padsTaken.get(pad.index);
    if (taken !== undefined && (held & (1 << taken)) === 0) padsTaken.delete(pad.index);
    if (taken !== undefined && padsTaken.has(pad.index)) {
      if (taken < kStickButtons) buttons &= ~(1 << taken);
      else x = 0;
    }
    controls.hostKey(hostKeyNames[wasm._bounce_pad(pad.index, buttons, x, atMs)]);
  },
  onGone: (index, atMs) => wasm?._bounce_pad_gone(index, atMs),
  onSeen: () => watchPadsBetweenFrames(),
  keepListening: () => settingsForm?.capturing ?? false,
});
const pollPads = (atMs) => padWatch.poll(atMs);
// The pads' buttons bound while held, by pad, which are kept from the game until let go. The
// core's buttons from here on are the stick's directions.
const padsTaken = new Map();
const kStickButtons = 15;

// Between animation frames (paused, or with no run), the pads are asked a few times a second, so
// that a pad still pauses, goes on and sets bindings; not at all while none is in view.
const kPadLookMs = 50;
let padTimer = null;
function watchPadsBetweenFrames() {
  if (padTimer !== null || !padWatch.inView) return;
  padTimer = setInterval(() => {
    if ((wakeRun === null && running !== null) || !padWatch.inView) {
      // The run asks for frames again, and polls with them.
      clearInterval(padTimer);
      padTimer = null;
      return;
    }
    pollPads(performance.now());
  }, kPadLookMs);
}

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

// Restart plays the game, also after a replay.
restartButton.addEventListener('click', () => {
  replays.close();
  restart();
});

setUpPictures({ files, restart });
const replays = setUpReplays({ machine: () => wasm, running: () => running !== null, restart, say });

const recordNote = document.getElementById('record-note');
const recorder = new PageRecorder({
  canvas: screen,
  speaker: sound,
  machine: {
    start: (width, height) => (running !== null ? wasm._bounce_record_start(width, height) : -1),
    soundRate: () => wasm._bounce_sound_rate(),
    stop: () => wasm._bounce_record_stop(),
  },
  onChange: (on) => {
    recordButton.textContent = on ? 'Stop' : 'Record';
    recordButton.setAttribute('aria-pressed', String(on));
  },
  onNote: (text) => {
    recordNote.textContent = text;
  },
  onDone: (facts) => observed.recordings.push(facts),
});
recordButton.hidden = !canRecord(screen);
recordButton.addEventListener('click', () => {
  wakeAudio();
  if (recorder.recording) recorder.stop();
  else recorder.start();
  screen.focus();
});

// The machine's strings: NUL-terminated UTF-8 at `at`.
function stringAt(at) {
  const heap = wasm.HEAPU8;
  let end = at;
  while (heap[end] !== 0) ++end;
  return new TextDecoder().decode(heap.subarray(at, end));
}

// Through the exported functions, with the strings in the machine's memory: a ccall while a run
// sleeps would take over the promise of that run.
function bindLine(line) {
  let error = null;
  withString(line, (at) => {
    const why = wasm._bounce_bind(at);
    if (why !== 0) error = stringAt(why);
  });
  return error;
}

// Each action's inputs, by the names bindings write.
function machineBindings() {
  return Object.fromEntries(kActions.map((action, i) => {
    const line = stringAt(wasm._bounce_binding(i));
    const inputs = line.slice(line.indexOf('=') + 1);
    return [action, inputs === '' ? [] : inputs.split(',')];
  }));
}

function padButtonName(button) {
  return stringAt(wasm._bounce_pad_button_name(button));
}

// New bindings or modes count in the run being played too: what the old ones held lets go.
function useBindings() {
  letGo(performance.now(), { pads: true });
  wasm._bounce_use_bindings();
}

const machine = {
  bindings: machineBindings,
  bind: (action, inputs) => {
    const error = bindLine(`${action}=${inputs.join(',')}`);
    if (error === null) useBindings();
    return error;
  },
  defaultBindings: () => {
    wasm._bounce_default_bindings();
    useBindings();
  },
  setModes: (exact, oneSwitch) => {
    wasm._bounce_set_modes(exact ? 1 : 0, oneSwitch ? 1 : 0);
    useBindings();
  },
};

// An input as a player reads it ("Left arrow", "pad Start"); there are a few dozen at most.
const shownNames = new Map();
function shownInput(name) {
  let shown = shownNames.get(name);
  if (shown === undefined) {
    withString(name, (at) => {
      shown = stringAt(wasm._bounce_shown_input(at));
    });
    shownNames.set(name, shown);
  }
  return shown;
}

const settingsNote = document.getElementById('settings-note');
const store = new SettingsStore(pageStorage());
const kept = store.read();
// The settings in force, read from the machine's module once it has read what was kept.
const settings = { ...kDefaults };

// The machine takes the changed settings (the bindings and modes it has already), and writes the
// text's lines of them over what was kept.
const kSimpleSettings = { volume: 'volume', mute: 'mute', speed: 'speed',
  pauseWhenHidden: 'pause-on-focus-loss' };
function keep(changes) {
  if (wasm === null) return;
  for (const [name, value] of Object.entries(changes)) {
    if (!(name in kSimpleSettings)) continue;
    withString(kSimpleSettings[name], (at) => wasm._bounce_set_setting(at, Number(value)));
  }
  let text = kept.text ?? kHeader;
  withString(text, (old) => withString(textNames(changes), (names) => {
    text = stringAt(wasm._bounce_keep_settings(old, names));
  }));
  kept.text = text;
  const why = store.write(text);
  if (why !== null) settingsNote.textContent = `Not kept for the next visit: ${why}.`;
}

const pauseButton = document.getElementById('pause');
const helpButton = document.getElementById('help-button');
const muteButton = document.getElementById('mute');
const volumeSlider = document.getElementById('volume');
const volumeLevel = document.getElementById('volume-level');
const speedSlider = document.getElementById('speed');
const speedLevel = document.getElementById('speed-level');

function helpState() {
  return {
    bindings: wasm !== null ? machineBindings() : {},
    exact: settings.exactKeys,
    oneSwitch: settings.oneSwitch,
    volume: settings.volume,
    mute: settings.mute,
    speed: settings.speed,
    pauseWhenHidden: settings.pauseWhenHidden,
    touch: matchMedia('(any-pointer: coarse)').matches,
  };
}

function showControls() {
  pauseButton.setAttribute('aria-pressed', String(controls.paused));
  helpButton.setAttribute('aria-pressed', String(controls.help));
  muteButton.setAttribute('aria-pressed', String(settings.mute));
  volumeSlider.value = String(settings.volume);
  volumeLevel.textContent = String(settings.volume);
  speedSlider.value = String(settings.speed);
  speedLevel.textContent = `${settings.speed}%`;
}

const controls = new PlayControls({
  settings,
  overlay: new Overlay(document.getElementById('overlay')),
  setPaused: (paused) => {
    sound.hold(paused);
    if (wasm === null) return;
    wasm._bounce_set_paused(paused ? 1 : 0);
    if (!paused) wakePausedRun();
  },
  setSound: (level) => sound.setLevel(level),
  setSpeed: (speed) => withString('speed', (at) => wasm._bounce_set_setting(at, speed)),
  save: keep,
  helpContent: () => helpContent(helpState(), shownInput),
  howToGoOn: () => howToGoOn(helpState()),
  onChange: showControls,
});
showControls();

// A button hands the keyboard back to the game once it has done its part.
function onClick(button, act) {
  button.addEventListener('click', () => {
    wakeAudio();
    act();
    screen.focus();
  });
}
onClick(pauseButton, () => controls.togglePause());
onClick(helpButton, () => controls.toggleHelp());
onClick(document.getElementById('help-close'), () => controls.closeHelp());
onClick(muteButton, () => controls.setMute(!settings.mute));
volumeSlider.addEventListener('input', () => controls.setVolume(Number(volumeSlider.value)));
speedSlider.addEventListener('input', () => controls.changeSpeed(Number(speedSlider.value)));

let settingsForm = null;

// The first start's hint, for a few seconds.
function firstHint() {
  if (matchMedia('(pointer: coarse)').matches) {
    return '\u25C0 Left and Right \u25B6 move the paddle; Help for help';
  }
  return 'Shift or arrow keys move the paddle; F1 for help';
}

window.bounceTest = {
  observed,
  pauseAt: (ms) => wasm._bounce_pause_at(ms),
  whenPaused: () => (observed.pausedAtMs !== null
    ? Promise.resolve(observed.pausedAtMs)
    : new Promise((resolve) => pauseWaiters.push(resolve))),
  resume: () => {
    observed.pausedAtMs = null;
    wasm._bounce_resume();
    wakePausedRun();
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
  // The context has run since the player let it (it rests again after a moment of silence).
  soundStarted: () => sound.started,
  holdSoundAwake: () => {
    sound.holdAwake();
  },
  gain: () => sound.gain?.gain.value ?? null,
  soundKind: () => sound.kind,
  running: () => running !== null,
  // The bytes of a picture the next run reads.
  pictureFile: (name) => files.get(name),
  // The pictures the next run reads, by name; those not given are missing.
  usePictures: (pictures) => {
    files.clear();
    for (const [name, bytes] of Object.entries(pictures)) files.set(name, new Uint8Array(bytes));
  },
  replays,
};

// The kept settings, and over them for this visit those of the address: ?bind=left=KeyJ,pad:X
// (as often as wanted), ?exact-keys for the PC's keyboard as it was, ?one-switch.
function useSettings(params) {
  let read = '';
  withString(kept.text ?? '', (at) => {
    read = stringAt(wasm._bounce_load_settings(at));
  });
  Object.assign(settings, fromText(JSON.parse(stringAt(wasm._bounce_settings_json()))));
  const problems = read === '' ? [] : read.trimEnd().split('\n');
  // Nobody edits the page's record by hand: it is written anew with the defaults for what was
  // read wrong, and said once.
  if (problems.length > 0) {
    kept.text = kHeader;
    keep({ ...settings, bindings: null });
  }
  if (kept.problem !== null) problems.push(kept.problem);
  const wrong = [];
  for (const line of params.getAll('bind')) {
    const error = bindLine(line);
    if (error !== null) wrong.push(`${line}: ${error}`);
  }
  if (params.has('exact-keys')) settings.exactKeys = true;
  if (params.has('one-switch')) settings.oneSwitch = true;
  wasm._bounce_set_modes(settings.exactKeys ? 1 : 0, settings.oneSwitch ? 1 : 0);
  if (wrong.length > 0) picturesNote.textContent = `Bindings not used: ${wrong.join('; ')}.`;
  if (problems.length > 0) {
    settingsNote.textContent = `Kept settings not used, their defaults play: ${problems.join('; ')}.`;
  }
  sound.setLevel(settings);
  controls.settingsChanged();
  wasm._bounce_set_paused(controls.paused ? 1 : 0);
  settingsForm = new SettingsForm(document.getElementById('settings'), {
    machine, settings, save: keep, shown: shownInput,
    onChange: () => controls.settingsChanged(),
    // A pad's button is waited for from the first moment, not from the next look for pads.
    onCapture: () => padWatch.listenNow(),
    note: (text) => {
      settingsNote.textContent = text;
    },
  });
}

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
    bounceReportKeys: reportKeys,
    bounceReportKeyRecord: (atMs, code) => log(observed.keyRecord, [atMs, code]),
    bounceRecordFrame: (view, width, height, index) => recorder.frame(view, width, height, index),
    bounceRecordSound: (view) => recorder.sound(view),
    bounceRecordEnded: (frames, originUs, endUs) => recorder.ended(frames, originUs, endUs),
    ...replays.callbacks,
  });
  tellOfOrigin(await opened);
  wasm._bounce_set_output(screen.width, screen.height);
  const params = new URLSearchParams(location.search);
  const pauseAt = Number(params.get('pause-at'));
  if (pauseAt > 0) wasm._bounce_pause_at(pauseAt);
  for (let key = 0, name; (name = stringAt(wasm._bounce_host_key_name(key))) !== ''; ++key) {
    hostKeyNames.push(name);
  }
  useSettings(params);
  // A link in the address plays its replay; a link that cannot be played starts nothing.
  if (!replays.openFromAddress()) startRun();
  if (kept.text === null && kept.problem === null) {
    keep({});
    controls.showHint(firstHint());
  }
  keepForOffline();
}

main().catch((error) => {
  say(`The page could not start the game: ${error}`);
  console.error(error);
});
