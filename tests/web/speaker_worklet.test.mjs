import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, test } from 'node:test';
import vm from 'node:vm';

const kRate = 48000;
const kQuantum = 128;
const source = readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../host/web/speaker_worklet.js'),
  'utf8');

// The worklet in a scope of its own with the globals an AudioWorkletGlobalScope gives it.
function makeProcessor(channels = 1) {
  const registered = {};
  const messages = [];
  const scope = {
    sampleRate: kRate,
    AudioWorkletProcessor: class {
      constructor() {
        this.port = { postMessage: (m) => messages.push(m), onmessage: null };
      }
    },
    registerProcessor: (name, cls) => {
      registered[name] = cls;
    },
  };
  vm.runInNewContext(source, scope);
  const processor = new registered['bounce-speaker']();
  const send = (samples) => processor.port.onmessage({ data: Float32Array.from(samples) });
  const render = (quanta) => {
    const played = [];
    for (let q = 0; q < quanta; ++q) {
      const outputs = [Array.from({ length: channels }, () => new Float32Array(kQuantum))];
      assert.equal(processor.process([], outputs), true);
      played.push(outputs[0]);
    }
    return played;
  };
  return { processor, messages, send, render };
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
