// The page's Settings: which keys, pad buttons and touch keys play, the exact keyboard, one
// switch and the pause when the page is hidden. Every change counts at once, in the run being
// played too, and is kept (settings_store.js).

import { kActions } from './settings_store.js';

const kLabels = { left: 'Left', right: 'Right', esc: 'Esc', switch: 'Switch (one switch)' };

// `form` is the settings section. `machine`: bindings() (action to its inputs' names),
// bind(action, names) (null, or why not), defaultBindings(), setModes(exact, oneSwitch), which
// hold the bindings and modes; `settings` is changed in place; `save(changes)` keeps what
// changed (the bindings all four actions' at once); `onChange()` after each change;
// `shown(name)` gives an input's name for a player; `note(text)` tells the player.
export class SettingsForm {
  // `onCapture()` is told when a wait for an input begins.
  constructor(form, { machine, settings, save, onChange, shown, note, onCapture = () => {} }) {
    Object.assign(this, { form, machine, settings, save, onChange, shown, note, onCapture });
    this.capture = null;  // { action, button, padsHeld } while an input is being waited for
    this.table = form.querySelector('.bindings tbody');
    this.exact = form.querySelector('#exact-keys');
    this.oneSwitch = form.querySelector('#one-switch');
    this.pauseWhenHidden = form.querySelector('#pause-when-hidden');
    this.exact.addEventListener('change', () => this.setMode('exactKeys', this.exact.checked));
    this.oneSwitch.addEventListener('change',
      () => this.setMode('oneSwitch', this.oneSwitch.checked));
    this.pauseWhenHidden.addEventListener('change', () => {
      this.settings.pauseWhenHidden = this.pauseWhenHidden.checked;
      this.save({ pauseWhenHidden: this.settings.pauseWhenHidden });
      this.onChange();
    });
    form.querySelector('#default-keys').addEventListener('click', () => {
      this.stopCapture();
      this.machine.defaultBindings();
      this.save({ bindings: null });
      this.note('The default keys, buttons and touches play again.');
      this.show();
      this.onChange();
    });
    this.show();
  }

  // The form as the settings are now.
  show() {
    this.exact.checked = this.settings.exactKeys;
    this.oneSwitch.checked = this.settings.oneSwitch;
    this.pauseWhenHidden.checked = this.settings.pauseWhenHidden;
    const bindings = this.machine.bindings();
    const rows = kActions.map((action) => this.row(action, bindings[action]));
    this.table.replaceChildren(...rows);
  }

  row(action, inputs) {
    const tr = document.createElement('tr');
    const name = document.createElement('th');
    name.scope = 'row';
    name.textContent = kLabels[action];
    const held = document.createElement('td');
    held.className = 'inputs';
    for (const input of inputs) {
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'input';
      remove.dataset.input = input;
      remove.textContent = `${this.shown(input)} \u00D7`;
      remove.setAttribute('aria-label', `${this.shown(input)}: no longer ${kLabels[action]}`);
      remove.addEventListener('click', () => {
        this.bind(action, inputs.filter((i) => i !== input),
          `${this.shown(input)} no longer holds ${kLabels[action]}.`);
      });
      held.append(remove);
    }
    if (inputs.length === 0) held.append('nothing');
    const add = document.createElement('button');
    add.type = 'button';
    add.className = 'add';
    add.dataset.action = action;
    add.textContent = 'Add…';
    add.setAttribute('aria-label', `Add a key, button or touch key for ${kLabels[action]}`);
    add.addEventListener('click', () => this.startCapture(action, add));
    // Moving the focus away lets the wait go.
    add.addEventListener('blur', () => {
      if (this.capture?.button === add) this.stopCapture();
    });
    const addCell = document.createElement('td');
    addCell.append(add);
    tr.append(name, held, addCell);
    return tr;
  }

  get capturing() {
    return this.capture !== null;
  }

  startCapture(action, button) {
    if (this.capture?.button === button) {
      this.stopCapture();
      return;
    }
    this.stopCapture();
    this.capture = { action, button, padsHeld: null };
    button.textContent = 'Press one… (Tab: none)';
    button.setAttribute('aria-pressed', 'true');
    this.onCapture();
  }

  stopCapture() {
    if (this.capture === null) return;
    this.capture.button.textContent = 'Add…';
    this.capture.button.removeAttribute('aria-pressed');
    this.capture = null;
  }

  // While waiting for an input: a key, by its KeyboardEvent.code. Gives whether it was taken.
  offerKey(code) {
    if (this.capture === null || code === 'Tab') return false;
    this.take(code);
    return true;
  }

  // A pad's buttons held now, bit n for the core's button n; a button pressed since the wait
  // began is taken. `name(n)` is its name in bindings. Gives the button taken, or null.
  offerPad(index, held, name) {
    if (this.capture === null) return null;
    const padsHeld = (this.capture.padsHeld ??= new Map());
    const before = padsHeld.get(index);
    padsHeld.set(index, held);
    if (before === undefined) return null;
    const pressed = held & ~before;
    if (pressed === 0) return null;
    const button = 31 - Math.clz32(pressed & -pressed);
    this.take(`pad:${name(button)}`);
    return button;
  }

  // A touch key, by the zone it stands for.
  offerTouch(zone) {
    if (this.capture === null) return false;
    this.take(`touch:${zone}`);
    return true;
  }

  take(input) {
    const { action } = this.capture;
    const inputs = this.machine.bindings()[action];
    this.stopCapture();
    if (inputs.includes(input)) {
      this.note(`${this.shown(input)} holds ${kLabels[action]} already.`);
      return;
    }
    this.bind(action, [...inputs, input], `${this.shown(input)} holds ${kLabels[action]} now.`);
  }

  bind(action, inputs, told) {
    const error = this.machine.bind(action, inputs);
    if (error !== null) {
      this.note(`Not bound: ${error}.`);
      return;
    }
    this.bindingsChanged(told);
  }

  // An input holds one action: a binding may take it from another, so all are kept again.
  bindingsChanged(told) {
    this.save({ bindings: null });
    this.note(told);
    this.show();
    this.onChange();
  }

  // Only the mode changed is kept: the other may be the address's, for this visit.
  setMode(name, on) {
    this.settings[name] = on;
    this.machine.setModes(this.settings.exactKeys, this.settings.oneSwitch);
    this.save({ [name]: on });
    this.onChange();
  }
}
