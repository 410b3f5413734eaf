// The page's replays: Share gives a link that plays the run, Save downloads its replay file; the
// page plays a link it is opened with and a replay file dropped on it or picked, with a bar that
// shows the time and seeks; a game key or touch takes over. The replays themselves, the links,
// the seeks and the checks are the machine's (web_replays.cpp): this side moves bytes and text
// between it and the page, and nothing of a link or a file reaches the page but as text.

import { download } from './page_recorder.js';

// What bounce_run gives for a replay played to its end (web_replays.h).
export const kReplayEndStatus = -2;
// web::PageReplays::Mode.
const kPlaying = 0;
const kChecking = 1;
const kWatching = 2;
const kTakenOver = 3;
const kVerifying = 4;
// The largest replay file the machine reads (host/core/replay.h).
const kMaxReplayBytes = 64 << 20;
const kLinkKey = 'r';

// "1:05", "1:02:03"; tenths while the length is under a minute.
export function clockText(ms, tenths = false) {
  const whole = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(whole / 3600);
  const m = Math.floor(whole / 60) % 60;
  const s = String(whole % 60).padStart(2, '0');
  const tail = tenths ? `.${Math.floor((ms % 1000) / 100)}` : '';
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}${tail}` : `${m}:${s}${tail}`;
}

// The link's text in an address, or null: "#r=TEXT".
export function linkInAddress(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  return params.has(kLinkKey) ? params.get(kLinkKey) : null;
}

// `machine` gives the WebAssembly module once there is one (else null), `running` whether a run
// is going; `restart` switches off the run in progress and starts the next; `say` is the page's
// status line.
export function setUpReplays({ machine, running, restart, say }) {
  const bar = document.getElementById('replay-bar');
  const seek = document.getElementById('replay-seek');
  const now = document.getElementById('replay-now');
  const length = document.getElementById('replay-length');
  const note = document.getElementById('replay-note');
  const picturesNote = document.getElementById('replay-pictures');
  const picturesText = document.getElementById('replay-pictures-text');
  const loadPictures = document.getElementById('replay-load-pictures');
  const shareButton = document.getElementById('share');
  const saveButton = document.getElementById('save');
  const fileInput = document.getElementById('replay-file');
  const shared = document.getElementById('share-link');
  const sharedText = document.getElementById('share-text');

  // What the tests and the measurements read.
  const observed = {
    notes: [],
    landings: [],
    takeOvers: [],
    seeks: [],
    ended: 0,
    shown: null,
  };
  let pending = false;  // a replay opened that waits for its pictures
  let lastSeek = null;
  const waiters = [];

  function tell(text, differs = false) {
    note.textContent = text;
    note.classList.toggle('differs', differs);
    note.hidden = text === '';
  }

  // Bytes of the machine's memory as text, and text into it for a call.
  function textAt(at, size) {
    const wasm = machine();
    return new TextDecoder().decode(wasm.HEAPU8.subarray(at, at + size));
  }
  function cString(at) {
    const heap = machine().HEAPU8;
    let end = at;
    while (heap[end] !== 0) ++end;
    return textAt(at, end - at);
  }
  function withBytes(bytes, use) {
    const wasm = machine();
    const at = wasm._malloc(Math.max(bytes.length, 1));
    wasm.HEAPU8.set(bytes, at);
    try {
      return use(at, bytes.length);
    } finally {
      wasm._free(at);
    }
  }
  function refusal(at) {
    return at === 0 ? null : cString(at);
  }

  function state() {
    const wasm = machine();
    const at = wasm._bounce_replay_state() >> 3;
    const [mode, atMs, lengthMs, targetMs, fast] = wasm.HEAPF64.subarray(at, at + 5);
    return { mode, atMs, lengthMs, targetMs, fast: fast !== 0 };
  }

  // The pictures a replay was made over, against the page's: a line, or "".
  function picturesDiffer() {
    return cString(machine()._bounce_replay_pictures());
  }

  function showPicturesDiffer(text) {
    picturesText.textContent = `This replay was made over other pictures than the page's: ${text}. ` +
      'Load them below, with your own PCX files or your photo, and it plays.';
    picturesNote.hidden = false;
  }

  // Whether a run may start: a replay waits for the pictures it was made over.
  function mayStart() {
    const wasm = machine();
    if (wasm === null) return false;
    const differs = picturesDiffer();
    if (differs !== '') {
      showPicturesDiffer(differs);
      say('The replay waits for its pictures; Restart plays the game instead.');
      return false;
    }
    picturesNote.hidden = true;
    pending = false;
    return true;
  }

  // A replay file's text or a link's, opened: it plays from its start once its pictures are
  // there. Gives false, with the page told why, when it cannot be read; what was playing goes on.
  function open(kind, text, { verify = false } = {}) {
    const bytes = new TextEncoder().encode(text);
    const wasm = machine();
    const call = kind === 'link' ? wasm._bounce_open_link : wasm._bounce_open_replay;
    const error = refusal(withBytes(bytes, (at, size) => call(at, size)));
    if (error !== null) {
      tell(`${kind === 'link' ? 'The link' : 'The replay file'} cannot be played: ${error}.`, true);
      return false;
    }
    tell(kind === 'link' ? 'Playing the replay of the link.' : 'Playing the replay file.');
    if (verify) wasm._bounce_verify_next();
    pending = true;
    shared.hidden = true;
    // The run in progress ends; the next one plays the replay once its pictures are there.
    restart();
    return true;
  }

  async function openFile(file) {
    if (file.size > kMaxReplayBytes) {
      tell(`${file.name} cannot be played: larger than 64 MiB, not a replay.`, true);
      return;
    }
    let text;
    try {
      text = await file.text();
    } catch (error) {
      tell(`${file.name} cannot be read: ${error.message}.`, true);
      return;
    }
    open('file', text);
  }

  function openFromAddress() {
    const text = linkInAddress(location.hash);
    if (text === null) return false;
    if (!open('link', text)) say('Restart plays the game.');
    return true;
  }

  window.addEventListener('hashchange', () => openFromAddress());

  fileInput.addEventListener('change', () => {
    const [file] = fileInput.files;
    fileInput.value = '';
    if (file !== undefined) openFile(file);
  });

  // A file dropped anywhere on the page.
  window.addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types.includes('Files')) event.preventDefault();
  });
  window.addEventListener('drop', (event) => {
    const [file] = event.dataTransfer?.files ?? [];
    if (file === undefined) return;
    event.preventDefault();
    openFile(file);
  });

  loadPictures.addEventListener('click', () => document.getElementById('pictures').click());

  seek.addEventListener('input', () => {
    lastSeek = { atMs: performance.now(), toMs: Number(seek.value) };
    observed.seeks.push(lastSeek);
    seekTo(Number(seek.value));
  });

  function seekTo(ms) {
    const wasm = machine();
    if (wasm === null) return;
    wasm._bounce_seek(ms);
    if (!running()) restart();
  }

  shareButton.addEventListener('click', async () => {
    const wasm = machine();
    if (wasm === null) return;
    const done = wasm._bounce_share() === 1;
    const text = textAt(wasm._bounce_text(), wasm._bounce_text_length());
    if (!done) {
      tell(`No link: ${text}.`, true);
      return;
    }
    const url = `${location.origin}${location.pathname}#${kLinkKey}=${text}`;
    sharedText.value = url;
    shared.hidden = false;
    observed.shared = url;
    try {
      await navigator.clipboard.writeText(url);
      tell(`The link is copied: ${url.length} characters.`);
    } catch {
      tell(`The browser did not let the page copy the link: copy it from the box (${url.length} characters).`);
    }
    sharedText.select();
  });

  // Save, and F9 as in the window.
  function save() {
    const wasm = machine();
    if (wasm === null) return;
    const done = wasm._bounce_save() === 1;
    const text = textAt(wasm._bounce_text(), wasm._bounce_text_length());
    if (!done) {
      tell(`Nothing saved: ${text}.`, true);
      return;
    }
    const name = download(new Blob([text], { type: 'text/plain' }), 'replay');
    observed.saved = { name, text };
    tell(`Saved as ${name}.`);
  }
  saveButton.addEventListener('click', save);

  // The bar: the time of the run in the replay, and where a seek goes.
  function showBar(s, atMs) {
    const watching = s.mode !== kPlaying && s.lengthMs >= 0 && s.mode !== kVerifying;
    bar.hidden = !watching;
    if (!watching) return;
    const tenths = s.lengthMs < 60000;
    seek.max = String(Math.round(s.lengthMs));
    if (document.activeElement !== seek || !s.fast) seek.value = String(Math.round(atMs));
    now.textContent = clockText(atMs, tenths);
    length.textContent = clockText(s.lengthMs, tenths);
    bar.classList.toggle('seeking', s.fast);
  }

  let shownMode = null;
  function onFrame() {
    if (machine() === null) return;
    const s = state();
    if (s.atMs < 0) return;
    showBar(s, Math.min(s.atMs, s.lengthMs));
    // A link's run made again is watched next, in the same run of the page.
    if (s.mode !== shownMode) {
      shownMode = s.mode;
      const line = modeLine(s.mode);
      if (line !== null) say(line);
    }
  }

  function modeLine(mode) {
    if (mode === kChecking) return 'Making the run of the link again, at full speed…';
    if (mode === kVerifying) return 'Checking the replay at full speed…';
    if (mode === kWatching) {
      return 'Watching a replay: the bar seeks in it; a game key or touch takes over from here.';
    }
    return null;
  }

  return {
    observed,
    openFromAddress,
    mayStart,
    // Restart plays the game: the replay is closed.
    close() {
      if (machine() === null) return;
      machine()._bounce_close_replay();
      pending = false;
      picturesNote.hidden = true;
      bar.hidden = true;
      tell('');
    },
    onFrame,
    // A run has begun: what the status line says while it plays a replay.
    runStarted() {
      shownMode = state().mode;
      const line = modeLine(shownMode);
      if (line !== null) say(line);
    },
    // A run has ended: true when it was a replay played to its end, which the page then says.
    runEnded(code) {
      if (code !== kReplayEndStatus) return false;
      ++observed.ended;
      say('The replay has ended: the bar seeks in it again; Restart plays the game.');
      for (const resolve of waiters.splice(0)) resolve();
      return true;
    },
    callbacks: {
      bounceSeekYield: (atMs, toMs) => new Promise((resolve) => {
        const s = state();
        showBar(s, s.mode === kChecking || s.mode === kVerifying ? atMs : toMs);
        if (s.mode !== kWatching) say(modeLine(s.mode));
        else say(`Seeking: ${clockText(atMs)} of ${clockText(toMs)}…`);
        // A message, not a timer: the turn costs next to nothing.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
      bounceReplayLanded: (atMs) => {
        const landing = { atMs, wallMs: performance.now() };
        if (lastSeek !== null) landing.tookMs = landing.wallMs - lastSeek.atMs;
        observed.landings.push(landing);
        const line = modeLine(kWatching);
        if (state().mode === kWatching) say(line);
      },
      bounceReplayTakenOver: (atMs) => {
        observed.takeOvers.push(atMs);
        shownMode = kTakenOver;
        say(`You took over at ${clockText(atMs, true)}: the run goes on with your keys, and ` +
          'Share and Save give your run from now on.');
      },
      bounceReplayNote: (differs, text) => {
        observed.notes.push({ differs: Boolean(differs), text });
        if (differs) tell(`This run differs from the replay: ${text}. It goes on playing.`, true);
        else tell(`Checked: ${text}.`);
        for (const resolve of waiters.splice(0)) resolve();
      },
    },
    // For the tests: the next note or end.
    nextNote: () => new Promise((resolve) => waiters.push(resolve)),
    state: () => (machine() === null ? null : state()),
    open,
    seekTo,
    save,
    get pending() {
      return pending;
    },
  };
}
