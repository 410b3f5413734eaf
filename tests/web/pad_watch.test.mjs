import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { kEveryMs, kListenMs, PadWatch } from '../../host/web/pad_watch.js';

// A page with fake timers, event target and pads: `asked` counts getGamepads() calls, which in
// Chromium start the browser's polling.
function makePage({ supported = true, keepListening = () => false } = {}) {
  const page = { nowMs: 0, timers: [], listeners: new Set(), pads: [null, null, null, null],
    asked: 0, calls: [] };
  const timers = {
    setTimeout: (fn, ms) => {
      const timer = { at: page.nowMs + ms, fn };
      page.timers.push(timer);
      return timer;
    },
    clearTimeout: (timer) => {
      page.timers = page.timers.filter((t) => t !== timer);
    },
  };
  const target = {
    addEventListener: (type, fn) => {
      assert.equal(type, 'gamepadconnected');
      page.listeners.add(fn);
    },
    removeEventListener: (type, fn) => page.listeners.delete(fn),
  };
  const pads = supported ? {
    getGamepads: () => {
      ++page.asked;
      return page.pads;
    },
  } : {};
  page.advance = (ms) => {
    const until = page.nowMs + ms;
    for (;;) {
      const due = page.timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at)[0];
      if (due === undefined) break;
      page.timers = page.timers.filter((t) => t !== due);
      page.nowMs = due.at;
      due.fn();
    }
    page.nowMs = until;
  };
  page.connect = () => {
    for (const fn of [...page.listeners]) fn();
  };
  page.watch = new PadWatch({
    onPad: (pad, atMs) => page.calls.push(['pad', pad.index, atMs]),
    onGone: (index, atMs) => page.calls.push(['gone', index, atMs]),
    onSeen: () => page.calls.push(['seen']),
    keepListening, target, pads, timers,
  });
  page.listening = () => page.listeners.size > 0;
  return page;
}

const pad = (index) => ({ index, connected: true });

// Whether the page listens at each moment, from its start.
function listeningAt(page, moments) {
  const seen = [];
  for (const at of moments) {
    page.advance(at - page.nowMs);
    seen.push([at, page.listening()]);
  }
  return seen;
}

describe('pad watch', () => {
  test('with no pad in view it listens one second out of every four and never asks for the pads', () => {
    const page = makePage();
    const moments = [0, kListenMs - 1, kListenMs, kEveryMs - 1, kEveryMs, kEveryMs + kListenMs - 1,
      kEveryMs + kListenMs, 10 * kEveryMs + 500, 10 * kEveryMs + 1500];
    assert.deepEqual(listeningAt(page, moments),
      moments.map((at) => [at, at % kEveryMs < kListenMs]));
    for (let t = 0; t < 100; ++t) page.watch.poll(t);
    assert.equal(page.asked, 0);
    assert.deepEqual(page.calls, []);
  });

  test('a pad that comes into view is read at every look, and the listening stops', () => {
    const page = makePage();
    page.pads[1] = pad(1);
    page.advance(200);
    page.connect();
    assert.deepEqual(page.calls, [['seen']]);
    assert.equal(page.listening(), false);
    page.watch.poll(300);
    page.watch.poll(316);
    assert.deepEqual(page.calls.slice(1), [['pad', 1, 300], ['pad', 1, 316]]);
    page.advance(20 * kEveryMs);
    assert.equal(page.listening(), false, 'no windows while a pad is in view');
    page.connect();
    assert.equal(page.calls.filter((c) => c[0] === 'seen').length, 1);
  });

  test('a pad that goes is let go; with none left the page listens again, by turns', () => {
    const page = makePage();
    page.pads[0] = pad(0);
    page.pads[2] = pad(2);
    page.connect();
    page.watch.poll(10);
    page.pads[2] = null;
    page.watch.poll(20);
    assert.deepEqual(page.calls.slice(-2), [['pad', 0, 20], ['gone', 2, 20]]);
    assert.equal(page.listening(), false);
    page.pads[0] = { index: 0, connected: false };
    page.watch.poll(30);
    assert.deepEqual(page.calls.slice(-1), [['gone', 0, 30]]);
    assert.equal(page.listening(), true, 'at once');
    const asked = page.asked;
    page.watch.poll(40);
    assert.equal(page.asked, asked, 'out of view, the pads are not asked for');
    const start = page.nowMs;
    assert.deepEqual(listeningAt(page, [start + kListenMs - 1, start + kListenMs, start + kEveryMs]),
      [[start + kListenMs - 1, true], [start + kListenMs, false], [start + kEveryMs, true]]);
  });

  test('letting go gives up every pad of the last look, and the next look has them again', () => {
    const page = makePage();
    page.pads[0] = pad(0);
    page.pads[3] = pad(3);
    page.connect();
    page.watch.poll(10);
    page.watch.letGo(15);
    page.watch.letGo(16);
    page.watch.poll(20);
    assert.deepEqual(page.calls.slice(3), [['gone', 0, 15], ['gone', 3, 15], ['pad', 0, 20], ['pad', 3, 20]]);
  });

  test('keeps listening for as long as it is asked to', () => {
    let capturing = false;
    const page = makePage({ keepListening: () => capturing });
    page.advance(kEveryMs);  // the second window opens
    capturing = true;
    page.advance(5 * kEveryMs);
    assert.equal(page.listening(), true);
    capturing = false;
    page.advance(kListenMs);
    assert.equal(page.listening(), false);
  });

  test('asked to listen now, it listens at once between its windows and for as long as asked', () => {
    let capturing = false;
    const page = makePage({ keepListening: () => capturing });
    page.advance(kListenMs + 500);
    assert.equal(page.listening(), false);
    capturing = true;
    page.watch.listenNow();
    assert.equal(page.listening(), true);
    page.advance(3 * kEveryMs);
    assert.equal(page.listening(), true);
    capturing = false;
    page.advance(kListenMs);
    assert.equal(page.listening(), false);
    // A pad in view is read at every look already: nothing to listen for.
    page.pads[0] = pad(0);
    page.watch.listenNow();
    page.connect();
    assert.equal(page.watch.inView, true);
    page.watch.listenNow();
    assert.equal(page.listening(), false);
  });

  test('a browser without gamepads is never listened to or asked', () => {
    const page = makePage({ supported: false });
    page.advance(3 * kEveryMs);
    page.watch.poll(0);
    assert.equal(page.listening(), false);
    assert.deepEqual(page.calls, []);
  });
});
