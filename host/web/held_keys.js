// The keys held on the keyboard, on the touch controls and on gamepads, merged into one
// keyboard. Each source (the keyboard, one finger, one pad) holds keys of its own; a key goes down
// when the first source takes it and comes up when the last one lets go, so the game hears the
// codes a keyboard would send for the keys held, whichever hands hold them.

export class HeldKeys {
  // change(code, down, atMs) is called for every key that goes down or comes up.
  constructor(change) {
    this.change = change;
    this.holders = new Map();
  }

  // Whether the source took the key now (false when it held it already).
  press(source, code, atMs) {
    let holders = this.holders.get(code);
    if (holders === undefined) {
      holders = new Set();
      this.holders.set(code, holders);
    }
    if (holders.has(source)) return false;
    holders.add(source);
    if (holders.size === 1) this.change(code, true, atMs);
    return true;
  }

  // Whether the source held the key.
  release(source, code, atMs) {
    const holders = this.holders.get(code);
    if (holders === undefined || !holders.delete(source)) return false;
    if (holders.size === 0) {
      this.holders.delete(code);
      this.change(code, false, atMs);
    }
    return true;
  }

  releaseAll(source, atMs) {
    for (const code of this.heldBy(source)) this.release(source, code, atMs);
  }

  // For a source read by polling: it holds exactly `codes` from now on, taken in their order.
  hold(source, codes, atMs) {
    for (const code of this.heldBy(source)) {
      if (!codes.includes(code)) this.release(source, code, atMs);
    }
    for (const code of codes) this.press(source, code, atMs);
  }

  heldBy(source) {
    const codes = [];
    for (const [code, holders] of this.holders) if (holders.has(source)) codes.push(code);
    return codes;
  }

  isDown(code) {
    return this.holders.has(code);
  }

  // A new run starts with every key up, and says nothing about the old run's keys.
  forget() {
    this.holders.clear();
  }
}
