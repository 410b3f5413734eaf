// The player's settings, kept in the browser's local storage as one JSON record. What is read
// wrong (a value out of range, a broken record) keeps that setting's default and is said once;
// nothing stops the game from starting. A change saves only what changed, so that settings given
// by the address for one visit (?bind=..., ?one-switch) are not kept unless the player sets them.

export const kStorageKey = 'bounce.settings';
export const kActions = ['left', 'right', 'esc', 'switch'];

export const kDefaults = Object.freeze({
  volume: 40,
  mute: false,
  speed: 100,
  pauseWhenHidden: true,
  exactKeys: false,
  oneSwitch: false,
  // Each action's inputs as a binding line writes them after its "=", or null for the default.
  bindings: null,
});

const kChecks = {
  volume: (v) => Number.isInteger(v) && v >= 0 && v <= 100,
  mute: (v) => typeof v === 'boolean',
  speed: (v) => Number.isInteger(v) && v >= 25 && v <= 100,
  pauseWhenHidden: (v) => typeof v === 'boolean',
  exactKeys: (v) => typeof v === 'boolean',
  oneSwitch: (v) => typeof v === 'boolean',
  bindings: (v) => v === null || (typeof v === 'object' && !Array.isArray(v) &&
    Object.entries(v).every(([a, line]) => kActions.includes(a) && typeof line === 'string')),
};

const kWants = {
  volume: 'a whole number from 0 to 100',
  speed: 'a whole number from 25 to 100',
  bindings: 'each action\'s inputs as text',
};

export class SettingsStore {
  // `storage` is window.localStorage, or null where the browser refuses it (then nothing is
  // kept, and the page says so).
  constructor(storage) {
    this.storage = storage;
  }

  // { settings, firstStart, problems }: the settings with a default for each one read wrong, and
  // a line for each such.
  load() {
    const settings = { ...kDefaults };
    const problems = [];
    let text = null;
    try {
      text = this.storage?.getItem(kStorageKey) ?? null;
    } catch (error) {
      problems.push(`the browser keeps no settings here (${error.message})`);
    }
    if (text === null) return { settings, firstStart: problems.length === 0, problems };
    let record;
    try {
      record = JSON.parse(text);
    } catch {
      record = null;
    }
    if (record === null || typeof record !== 'object' || Array.isArray(record)) {
      problems.push('the kept settings could not be read; the defaults play');
      return { settings, firstStart: false, problems };
    }
    for (const [name, value] of Object.entries(record)) {
      if (!(name in kChecks)) continue;
      if (kChecks[name](value)) {
        settings[name] = value;
      } else {
        problems.push(`${name} wants ${kWants[name] ?? 'yes or no'}, got ${JSON.stringify(value)}`);
      }
    }
    return { settings, firstStart: false, problems };
  }

  // Keeps `changes` over what is kept; gives why not, or null.
  save(changes) {
    if (this.storage === null) return 'the browser keeps no settings here';
    try {
      let record = {};
      try {
        const kept = JSON.parse(this.storage.getItem(kStorageKey) ?? '{}');
        if (kept !== null && typeof kept === 'object' && !Array.isArray(kept)) record = kept;
      } catch {
        // A broken record is written anew.
      }
      // The defaults are not kept: a later version's defaults then count.
      for (const [name, value] of Object.entries(changes)) {
        if (value === null || JSON.stringify(value) === JSON.stringify(kDefaults[name])) {
          delete record[name];
        } else {
          record[name] = value;
        }
      }
      this.storage.setItem(kStorageKey, JSON.stringify(record));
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
