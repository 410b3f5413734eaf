import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { SpeakerQueue } from '../../host/web/speaker_worklet.js';

const kRate = 48000;
const kQuantum = 128;

// The worklet's queue, rendering quanta as an AudioWorkletProcessor is asked to.
function makeProcessor(channels = 1) {
  const messages = [];
  const queue = new SpeakerQueue(kRate, (m) => messages.push(m));
  const send = (samples) => queue.take(typeof samples === 'number' || samples.flush ? samples
    : Float32Array.from(samples));
  const render = (quanta) => {
    const played = [];
    for (let q = 0; q < quanta; ++q) {
      // Not zeroed, so that a quantum left partly unwritten shows.
      const outputs = [Array.from({ length: channels }, () => new Float32Array(kQuantum).fill(7))];
      queue.render(outputs);
      played.push(outputs[0]);
    }
    return played;
  };
  return { queue, messages, send, render };
}

function square(hz, seconds, amplitude = 0.25) {
  const out = [];
  for (let i = 0; i < Math.round(seconds * kRate); ++i) {
    out.push(((i * hz) / kRate) % 1 < 0.5 ? amplitude : -amplitude);
  }
  return out;
}

const ramp = (n, from = 1) => Array.from({ length: n }, (_, i) => (from + i) / 100000);
const mono = (played) => played.flatMap((channels) => Array.from(channels[0]));

describe('speaker worklet', () => {
  let w;
  beforeEach(() => {
    w = makeProcessor();
  });

  test('stays silent until 50 ms are queued, then plays the samples in order', () => {
    w.send(ramp(2000));
    assert.ok(mono(w.render(4)).every((v) => v === 0), 'less than 2400 samples wait');
    w.send(ramp(1000, 2001));
    const out = mono(w.render(24));
    assert.deepEqual(out.slice(0, 3000).map((v) => Math.round(v * 100000)),
      ramp(3000).map((v) => Math.round(v * 100000)));
    assert.ok(out.slice(3000).every((v) => v === 0));
  });

  test('a player that takes blocks waits for one block more before it plays', () => {
    const messages = [];
    const queue = new SpeakerQueue(kRate, (m) => messages.push(m), 1024);
    const out = [[new Float32Array(kQuantum)]];
    queue.take(Float32Array.from(ramp(3400)));
    queue.render(out);
    assert.ok(out[0][0].every((v) => v === 0), '3400 samples are less than 2400 + 1024');
    queue.take(Float32Array.from(ramp(24, 3401)));
    queue.render(out);
    assert.equal(Math.round(out[0][0][0] * 100000), 1);
  });

  test('an empty queue is one underrun, and playing waits for the queue to fill again', () => {
    w.send(ramp(2400));
    w.render(19);  // 2432 samples: 32 past the end
    w.send(ramp(1000));
    assert.ok(mono(w.render(4)).every((v) => v === 0));
    w.render(Math.ceil(kRate / kQuantum / 4));
    assert.equal(w.messages.at(-1).underruns, 1);
  });

  test('a queue past 250 ms is cut back, oldest samples first', () => {
    for (let i = 0; i < 20; ++i) w.send(new Array(1000).fill((i + 1) / 100));
    const first = mono(w.render(1))[0];
    // 20000 samples queued, at most 12000 kept: the first eight chunks went.
    assert.equal(first, Math.fround(9 / 100));
    w.render(Math.ceil(kRate / kQuantum / 4));
    assert.equal(w.messages.at(-1).dropped, 8000);
  });

  test('silence sent as a count plays as zeros in its place and counts towards the queue', () => {
    w.send(ramp(1000));
    w.send(1400);
    w.send(ramp(600, 2401));
    // 3000 samples queued, 1400 of them as a count: past the 50 ms that playing waits for.
    const out = mono(w.render(24));
    assert.deepEqual(out.slice(0, 1000).map((v) => Math.round(v * 100000)), ramp(1000).map((v) => Math.round(v * 100000)));
    assert.ok(out.slice(1000, 2400).every((v) => v === 0), 'the silence');
    assert.deepEqual(out.slice(2400, 3000).map((v) => Math.round(v * 100000)), ramp(600, 2401).map((v) => Math.round(v * 100000)));
    assert.ok(out.slice(3000).every((v) => v === 0), 'then the underrun');
  });

  test('a flush lets go of the queue, and playing waits for it to fill again', () => {
    w.send(ramp(3000));
    w.render(2);
    w.send({ flush: true });
    w.send(ramp(1000));
    assert.ok(mono(w.render(4)).every((v) => v === 0), 'less than 50 ms queued after the flush');
    w.send(11000);
    w.send(ramp(1000, 5));
    // Past 250 ms: the 1000 samples before the count go first.
    const out = mono(w.render(Math.ceil(12000 / kQuantum)));
    assert.ok(out.slice(0, 11000).every((v) => v === 0));
    assert.equal(Math.round(out[11000] * 100000), 5);
  });

  test('a burst that ends in silence sent as a count is reported as one ending in zeros', () => {
    const tone = square(1000, 0.05);
    const asZeros = makeProcessor();
    asZeros.send([...tone, ...new Array(4800).fill(0)]);
    asZeros.render(Math.ceil(0.2 * kRate / kQuantum));
    w.send(tone);
    w.send(4800);
    w.render(Math.ceil(0.2 * kRate / kQuantum));
    const bursts = (m) => m.messages.filter((x) => x.burst).map((x) => x.burst);
    assert.equal(bursts(w).length, 1);
    assert.deepEqual(bursts(w), bursts(asZeros));
  });

  test('copies the sound to every channel', () => {
    const stereo = makeProcessor(2);
    stereo.send(ramp(3000));
    for (const [left, right] of stereo.render(2)) assert.deepEqual(right, left);
  });

  const kTones = [
    [1000, 0.2, 400],
    [100, 0.01, 1],
    [440, 0.5, 440],
  ];
  for (const [hz, seconds, crossings] of kTones) {
    test(`reports a burst of ${hz} Hz for ${seconds} s with ${crossings} zero crossings`, () => {
      w.send([...square(hz, seconds), ...new Array(kRate / 10).fill(0)]);
      w.render(Math.ceil((seconds + 0.2) * kRate / kQuantum));
      const bursts = w.messages.filter((m) => m.burst).map((m) => m.burst);
      assert.equal(bursts.length, 1);
      assert.ok(Math.abs(bursts[0].seconds - seconds) < 0.001, `${bursts[0].seconds} s`);
      assert.ok(Math.abs(bursts[0].crossings - crossings) <= 1, `${bursts[0].crossings} crossings`);
    });
  }

  test('a gap shorter than 10 ms does not split a burst, a longer one does', () => {
    const tone = square(1000, 0.05);
    w.send([...tone, ...new Array(240).fill(0), ...tone, ...new Array(960).fill(0), ...tone,
      ...new Array(4800).fill(0)]);
    w.render(Math.ceil(0.3 * kRate / kQuantum));
    const bursts = w.messages.filter((m) => m.burst).map((m) => m.burst.seconds);
    assert.equal(bursts.length, 2, bursts.join(' '));
    assert.ok(bursts[0] > 0.1 && bursts[1] < 0.051, bursts.join(' '));
  });
});
