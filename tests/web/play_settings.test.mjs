// The page's settings record and its pause, sound and help controls, outside a browser.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { PlayControls } from '../../host/web/play_controls.js';
import {
  fromText, kDefaults, kStorageKey, SettingsStore, textNames,
} from '../../host/web/settings_store.js';

// localStorage's calls over a Map; `fail` makes every call throw as a browser with storage
// turned off or full does.
function memoryStorage(text = null, { fail = null } = {}) {
  const items = new Map(text === null ? [] : [[kStorageKey, text]]);
  const check = () => {
    if (fail !== null) throw new Error(fail);
  };
  return {
    items,
    getItem: (key) => (check(), items.has(key) ? items.get(key) : null),
    setItem: (key, value) => (check(), items.set(key, String(value))),
  };
}

describe('settings kept in local storage', () => {
  test('the text kept is read and written as it is; nothing kept is the first start', () => {
    const storage = memoryStorage();
    const store = new SettingsStore(storage);
    assert.deepEqual(store.read(), { text: null, problem: null });
    assert.equal(store.write('volume = 70\n'), null);
    assert.deepEqual(store.read(), { text: 'volume = 70\n', problem: null });
    assert.equal(storage.items.get(kStorageKey), 'volume = 70\n');
  });

  test('storage the browser refuses: nothing read, and a write says why it kept nothing', () => {
    const refused = new SettingsStore(memoryStorage(null, { fail: 'The operation is insecure.' }));
    assert.deepEqual(refused.read(),
      { text: null, problem: 'the browser keeps no settings here (The operation is insecure.)' });
    assert.equal(refused.write('mute = yes\n'), 'The operation is insecure.');
    const none = new SettingsStore(null);
    assert.deepEqual(none.read(), { text: null, problem: 'the browser keeps no settings here' });
    assert.equal(none.write('mute = yes\n'), 'the browser keeps no settings here');
  });

  test('the page\'s names for the settings are the text\'s, the bindings all four actions', () => {
    assert.equal(textNames({ volume: 1, pauseWhenHidden: true, bindings: null, oneSwitch: false }),
      'volume,pause-on-focus-loss,left,right,esc,switch,one-switch');
    assert.equal(textNames({}), '');
    assert.deepEqual(fromText({
      volume: 70, mute: true, speed: 50, 'pause-on-focus-loss': false, 'exact-keys': true,
      'one-switch': false,
    }), { volume: 70, mute: true, speed: 50, pauseWhenHidden: false, exactKeys: true, oneSwitch: false });
  });
});

// The controls with every callback noted.
function makeControls(settings = {}) {
  const calls = { paused: [], sound: [], speed: [], saved: [], notices: [], hints: [] };
  const shown = { help: null, pause: null, hint: true };
  const overlay = {
    showNotice: (text, ms) => calls.notices.push([text, ms]),
    showHint: (text) => calls.hints.push(text),
    hideHint: () => {
      shown.hint = false;
    },
    showPause: (line) => {
      shown.pause = line;
    },
    showHelp: (content) => {
      shown.help = content;
    },
  };
  const state = { ...kDefaults, ...settings };
  const controls = new PlayControls({
    settings: state,
    overlay,
    setPaused: (p) => calls.paused.push(p),
    setSound: (s) => calls.sound.push({ volume: s.volume, mute: s.mute }),
    setSpeed: (percent) => calls.speed.push(percent),
    save: (changes) => calls.saved.push(changes),
    helpContent: () => `help at volume ${state.volume}`,
    howToGoOn: () => 'P goes on',
  });
  return { controls, calls, shown, state };
}

describe('pause, sound and help controls', () => {
  test('every way of pausing ends with the pause key, and the machine hears each change once', () => {
    const { controls, calls, shown } = makeControls();
    controls.hostKey('pause');
    assert.equal(shown.pause, 'P goes on');
    controls.pageHidden();
    controls.toggleHelp();
    assert.equal(shown.pause, null, 'the help says it all while it is up');
    assert.equal(shown.help, 'help at volume 40');
    controls.togglePause();
    assert.equal(controls.paused, false);
    assert.equal(shown.help, null, 'the pause key closes the help too');
    assert.deepEqual(calls.paused, [true, false]);

    controls.pageHidden();
    assert.equal(controls.paused, true, 'a hidden page pauses');
    controls.closeHelp();
    assert.equal(controls.paused, true, 'closing no help ends no pause');
    controls.togglePause();
    controls.toggleHelp();
    assert.equal(shown.hint, false, 'the help takes the hint away');
    controls.hostKey('help');
    assert.deepEqual(calls.paused, [true, false, true, false, true, false]);
  });

  test('a hidden page plays on when the setting says so', () => {
    const { controls, calls } = makeControls({ pauseWhenHidden: false });
    controls.pageHidden();
    assert.equal(controls.paused, false);
    assert.deepEqual(calls.paused, []);
  });

  test('mute and the volume steps: kept, heard, told; a volume asked for unmutes', () => {
    const { controls, calls, state } = makeControls({ volume: 95 });
    controls.hostKey('volume-up');
    controls.hostKey('volume-up');
    assert.equal(state.volume, 100, 'no louder than 100');
    controls.hostKey('mute');
    controls.hostKey('volume-down');
    assert.deepEqual(calls.saved, [{ volume: 100 }, { volume: 100 }, { mute: true },
      { volume: 90, mute: false }]);
    assert.deepEqual(calls.sound.at(-1), { volume: 90, mute: false });
    assert.deepEqual(calls.notices.map(([text]) => text),
      ['Volume 100', 'Volume 100', 'Sound off', 'Volume 90']);
    controls.setVolume(-7);
    assert.equal(state.volume, 0, 'no quieter than nothing');
    controls.hostKey('mute');
    controls.hostKey('mute');
    assert.equal(calls.notices.at(-1)[0], 'Sound on, volume 0');
  });

  test('[ and ] step the speed by 25% between 25% and 100%, from wherever the slider left it', () => {
    const { controls, calls, state } = makeControls();
    for (const key of ['slower', 'slower', 'slower', 'slower', 'faster']) controls.hostKey(key);
    assert.deepEqual(calls.speed, [75, 50, 25, 25, 50]);
    controls.changeSpeed(60);
    controls.hostKey('faster');
    controls.hostKey('faster');
    assert.deepEqual(calls.speed.slice(5), [60, 85, 100]);
    assert.equal(state.speed, 100);
    assert.deepEqual(calls.saved.at(-1), { speed: 100 });
    assert.equal(calls.notices.at(-1)[0], 'Speed 100%');
    assert.deepEqual(calls.paused, [], 'the speed pauses nothing');
  });

  test('the help shows the settings as they are when they change', () => {
    const { controls, shown } = makeControls();
    controls.toggleHelp();
    controls.hostKey('volume-up');
    assert.equal(shown.help, 'help at volume 50');
  });

  test('keys that are not the controls\' are left to others', () => {
    const { controls, calls } = makeControls();
    for (const key of ['none', 'fullscreen', 'record', 'screenshot', 'save-replay', null]) {
      assert.equal(controls.hostKey(key), false, String(key));
    }
    assert.deepEqual(calls.paused, []);
    assert.deepEqual(calls.saved, []);
  });
});
