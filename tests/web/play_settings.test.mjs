// The page's settings record and its pause, sound and help controls, outside a browser.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { PlayControls } from '../../host/web/play_controls.js';
import { kDefaults, kStorageKey, SettingsStore } from '../../host/web/settings_store.js';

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
  test('nothing kept is the first start, with the defaults', () => {
    const { settings, firstStart, problems } = new SettingsStore(memoryStorage()).load();
    assert.deepEqual(settings, kDefaults);
    assert.equal(firstStart, true);
    assert.deepEqual(problems, []);
  });

  test('each value read wrong keeps its default and is named; the rest is used', () => {
    const cases = [
      [{ volume: 101 }, { volume: 40 }, /volume wants a whole number from 0 to 100, got 101/],
      [{ volume: 12.5 }, { volume: 40 }, /volume wants a whole number/],
      [{ volume: '70' }, { volume: 40 }, /got "70"/],
      [{ speed: 20 }, { speed: 100 }, /speed wants a whole number from 25 to 100, got 20/],
      [{ mute: 'yes' }, { mute: false }, /mute wants yes or no/],
      [{ pauseWhenHidden: 0 }, { pauseWhenHidden: true }, /pauseWhenHidden wants yes or no/],
      [{ bindings: { left: 3 } }, { bindings: null }, /bindings wants each action's inputs/],
      [{ bindings: { jump: 'Space' } }, { bindings: null }, /bindings wants/],
      [{ bindings: ['left=KeyJ'] }, { bindings: null }, /bindings wants/],
    ];
    for (const [record, expected, problem] of cases) {
      const text = JSON.stringify({ ...record, oneSwitch: true });
      const { settings, firstStart, problems } = new SettingsStore(memoryStorage(text)).load();
      assert.deepEqual(settings, { ...kDefaults, oneSwitch: true, ...expected }, text);
      assert.equal(firstStart, false, text);
      assert.equal(problems.length, 1, text);
      assert.match(problems[0], problem, text);
    }
  });

  test('a record that is no JSON object plays the defaults and says so', () => {
    for (const text of ['{"volume": 70', 'null', '[1, 2]', '"volume"', '']) {
      const { settings, firstStart, problems } = new SettingsStore(memoryStorage(text)).load();
      assert.deepEqual(settings, kDefaults, text);
      assert.equal(firstStart, false, text);
      assert.deepEqual(problems, ['the kept settings could not be read; the defaults play'], text);
    }
  });

  test('names it does not know are left alone, for a later version', () => {
    const text = JSON.stringify({ volume: 70, colours: 'mono' });
    const store = new SettingsStore(memoryStorage(text));
    const { settings, problems } = store.load();
    assert.equal(settings.volume, 70);
    assert.deepEqual(problems, []);
    assert.equal(store.save({ mute: true }), null);
    assert.deepEqual(JSON.parse(store.storage.items.get(kStorageKey)),
      { volume: 70, colours: 'mono', mute: true });
  });

  test('a save keeps only what changed over what was kept, and no default', () => {
    const storage = memoryStorage(JSON.stringify({ volume: 70, exactKeys: true }));
    const store = new SettingsStore(storage);
    store.save({ mute: true, bindings: { left: 'KeyJ', right: 'KeyL', esc: 'Escape', switch: '' } });
    store.save({ volume: 40, exactKeys: false });
    assert.deepEqual(JSON.parse(storage.items.get(kStorageKey)), {
      mute: true, bindings: { left: 'KeyJ', right: 'KeyL', esc: 'Escape', switch: '' },
    });
    store.save({ bindings: null });
    assert.deepEqual(JSON.parse(storage.items.get(kStorageKey)), { mute: true });
    const { settings } = store.load();
    assert.deepEqual(settings, { ...kDefaults, mute: true });
  });

  test('a broken record is written anew by the next save', () => {
    const storage = memoryStorage('{"volume": 7');
    new SettingsStore(storage).save({ speed: 50 });
    assert.deepEqual(JSON.parse(storage.items.get(kStorageKey)), { speed: 50 });
  });

  test('storage the browser refuses: the defaults play, and a save says why it kept nothing', () => {
    const refused = new SettingsStore(memoryStorage(null, { fail: 'The operation is insecure.' }));
    const { settings, firstStart, problems } = refused.load();
    assert.deepEqual(settings, kDefaults);
    assert.equal(firstStart, false, 'a hint every visit would be no help');
    assert.match(problems[0], /keeps no settings here \(The operation is insecure\.\)/);
    assert.equal(refused.save({ volume: 50 }), 'The operation is insecure.');
    assert.equal(new SettingsStore(null).save({ volume: 50 }), 'the browser keeps no settings here');
  });
});

// The controls with every callback noted.
function makeControls(settings = {}) {
  const calls = { paused: [], sound: [], saved: [], notices: [], hints: [] };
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
