// Which gamepads the page reads, and when it asks the browser about them.
//
// A browser shows a pad to a page only once one of its buttons is pressed while the page is
// listening: then it fires gamepadconnected, also for a pad connected before the page loaded.
// But as long as a page listens for that event, or has once called getGamepads(), Chromium polls
// the devices in its browser process 60 times a second, some 2 % of a core. So while no pad is
// in view the page listens for one second out of every four (a held button is seen within three
// seconds, a pressed one after a few presses at most), and, from the moment `listenNow()` is
// called, for as long as `keepListening()` says (the settings wait for a pad's button). A pad in
// view is read at every animation frame; when none is left, taking the page's last listener
// away stops the browser's polling again.

const kEvent = 'gamepadconnected';
export const kListenMs = 1000;
export const kEveryMs = 4000;

export class PadWatch {
  // `onPad(pad, atMs)` gets every connected pad at each look, `onGone(index, atMs)` a pad that
  // was there at the last look and is not now, `onSeen()` the first pad after none.
  constructor({ onPad, onGone, onSeen = () => {}, keepListening = () => false,
    target = globalThis, pads = globalThis.navigator, timers = globalThis }) {
    Object.assign(this, { onPad, onGone, onSeen, keepListening, target, pads, timers });
    this.supported = typeof pads?.getGamepads === 'function';
    this.inView = false;   // a pad has been seen and is still connected
    this.listening = false;
    this.timer = null;
    this.holding = new Set();  // the pads of the last look
    this.connected = () => this.see();
    if (this.supported) this.listen();
  }

  // Reads the pads in view, at an animation frame or between them.
  poll(atMs) {
    if (!this.inView) return;
    const seen = new Set();
    for (const pad of this.pads.getGamepads()) {
      if (pad === null || !pad.connected) continue;
      seen.add(pad.index);
      this.onPad(pad, atMs);
    }
    for (const index of this.holding) {
      if (!seen.has(index)) this.onGone(index, atMs);
    }
    this.holding = seen;
    if (seen.size === 0) {
      this.inView = false;
      this.listen();
    }
  }

  // Lets go of every pad's buttons, which the next look presses again.
  letGo(atMs) {
    for (const index of this.holding) this.onGone(index, atMs);
    this.holding = new Set();
  }

  // Listens at once, for as long as `keepListening()` says, unless a pad is in view already.
  listenNow() {
    if (this.supported && !this.inView) this.listen();
  }

  see() {
    if (this.inView) return;
    this.inView = true;
    this.stopListening();
    this.onSeen();
  }

  listen() {
    this.cancel();
    if (!this.listening) {
      this.target.addEventListener(kEvent, this.connected);
      this.listening = true;
    }
    this.later(() => this.endWindow(), kListenMs);
  }

  endWindow() {
    if (this.keepListening()) this.later(() => this.endWindow(), kListenMs);
    else this.stopListening();
  }

  stopListening() {
    this.cancel();
    if (this.listening) {
      this.target.removeEventListener(kEvent, this.connected);
      this.listening = false;
    }
    if (!this.inView) this.later(() => this.listen(), kEveryMs - kListenMs);
  }

  later(what, ms) {
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      what();
    }, ms);
  }

  cancel() {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
