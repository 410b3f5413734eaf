// The player's settings in the browser's local storage: the text of the window's settings file
// ("name = value" lines, host/core/settings.h), which the machine's module reads and writes, so
// that the page and the window keep their settings alike. A change writes only the lines of
// what changed, so that settings the address gives for one visit (?bind=..., ?one-switch) are
// not kept unless the player sets them.

export const kStorageKey = 'bounce.settings';
export const kActions = ['left', 'right', 'esc', 'switch'];

// The page's names for the settings, and the text's.
export const kTextNames = {
  volume: ['volume'],
  mute: ['mute'],
  speed: ['speed'],
  pauseWhenHidden: ['pause-on-focus-loss'],
  exactKeys: ['exact-keys'],
  oneSwitch: ['one-switch'],
  bindings: kActions,
};

// What the settings are before anything is read.
export const kDefaults = Object.freeze({
  volume: 40, mute: false, speed: 100, pauseWhenHidden: true, exactKeys: false, oneSwitch: false,
});

// The first line of a record the page starts.
export const kHeader = '# bounce\'s settings in this browser, as the window keeps them in its ' +
  'settings file\n';

// The settings as the machine's module gives them (bounce_settings_json), by the page's names.
export function fromText(values) {
  return {
    volume: values.volume,
    mute: values.mute,
    speed: values.speed,
    pauseWhenHidden: values['pause-on-focus-loss'],
    exactKeys: values['exact-keys'],
    oneSwitch: values['one-switch'],
  };
}

// The text's names of the settings in `changes`, separated by commas.
export function textNames(changes) {
  return Object.keys(changes).flatMap((name) => kTextNames[name] ?? []).join(',');
}

export class SettingsStore {
  // `storage` is window.localStorage, or null where the browser refuses it.
  constructor(storage) {
    this.storage = storage;
  }

  // { text, problem }: the text kept, or null when nothing is (the first start); and why the
  // browser keeps nothing, or null.
  read() {
    if (this.storage === null) return { text: null, problem: 'the browser keeps no settings here' };
    try {
      return { text: this.storage.getItem(kStorageKey), problem: null };
    } catch (error) {
      return { text: null, problem: `the browser keeps no settings here (${error.message})` };
    }
  }

  // Keeps `text`; gives why not, or null.
  write(text) {
    if (this.storage === null) return 'the browser keeps no settings here';
    try {
      this.storage.setItem(kStorageKey, text);
      return null;
    } catch (error) {
      return error.message;
    }
  }
}

// window.localStorage, or null where reading it throws (storage turned off for the site).
export function pageStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
