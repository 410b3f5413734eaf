import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { SpeakerSchedule } from '../../host/web/speaker_schedule.js';

const kRate = 48000;
const kLead = 2400;      // 50 ms
const kLongest = 12000;  // 250 ms
const kSafe = 256;

// The schedule over a fake audio clock: `now` is its frame (null: it stands), and every stretch
// started is written into one timeline, where two stretches that overlap are a fault.
function makeSchedule() {
  const messages = [];
  const starts = [];
  const timeline = new Float32Array(kRate * 4);
  const written = new Uint8Array(timeline.length);
  const fake = { now: 0, messages, starts, timeline };
  fake.schedule = new SpeakerSchedule(kRate, {
    clock: () => fake.now,
    start: (samples, frame) => {
      assert.ok(fake.now === null || frame >= fake.now + kSafe, `started at ${frame}, now ${fake.now}`);
      starts.push({ frame, length: samples.length });
      for (let i = 0; i < samples.length; ++i) {
        assert.equal(written[frame + i], 0, `frame ${frame + i} started twice`);
        written[frame + i] = 1;
        timeline[frame + i] = samples[i];
      }
    },
    post: (m) => messages.push(m),
  });
  fake.send = (samples) => fake.schedule.take(typeof samples === 'number' || samples.flush
    ? samples : Float32Array.from(samples));
  // Each stretch as it would come in play, when the clock stands one lead before its place.
  fake.playAlong = (samples) => {
    if (fake.schedule.next !== null) fake.now = Math.max(fake.now, fake.schedule.next - kLead);
    fake.send(samples);
  };
  fake.totals = () => messages.filter((m) => !m.burst).at(-1);
  fake.bursts = () => messages.filter((m) => m.burst).map((m) => m.burst);
  return fake;
}

function square(hz, seconds, amplitude = 0.25) {
  const out = [];
  for (let i = 0; i < Math.round(seconds * kRate); ++i) {
    out.push(((i * hz) / kRate) % 1 < 0.5 ? amplitude : -amplitude);
  }
  return out;
}

const ramp = (n, from = 1) => Array.from({ length: n }, (_, i) => (from + i) / 100000);
const asRamp = (samples) => Array.from(samples, (v) => Math.round(v * 100000));

describe('speaker schedule', () => {
  let s;
  beforeEach(() => {
    s = makeSchedule();
  });

  test('a sound starts so that its first stretch ends 50 ms ahead, and goes on without a gap', () => {
    s.now = 1000;
    s.send(ramp(800));
    assert.deepEqual(s.starts, [{ frame: 1000 + kLead - 800, length: 800 }]);
    s.now = 1800;
    s.send(ramp(800, 801));
    s.now = 2600;
    s.send(ramp(800, 1601));
    assert.deepEqual(s.starts.map((x) => x.frame), [2600, 3400, 4200]);
    assert.deepEqual(asRamp(s.timeline.subarray(2600, 5000)), asRamp(ramp(2400)));
  });

  test('silence sent as a count starts nothing and keeps its place', () => {
    s.send(ramp(1000));
    s.send(1400);
    s.send(ramp(600, 2401));
    assert.deepEqual(s.starts, [{ frame: kLead - 1000, length: 1000 }, { frame: kLead + 1400, length: 600 }]);
  });

  test('a clock that passes the next frame is an underrun, and the sound starts again one lead ahead', () => {
    s.send(ramp(1000));
    s.now = kLead - 100;  // 100 frames before the next one: less than a safe start
    s.send(ramp(1000, 1001));
    assert.deepEqual(s.starts.at(-1), { frame: s.now + kLead - 1000, length: 1000 });
    s.now = 20000;
    s.send(12000);  // past a report's worth
    assert.equal(s.totals().underruns, 2);
  });

  test('a stretch that would start more than 250 ms ahead is left out', () => {
    s.send(ramp(1000));
    // The clock stays at 0: these run ahead of it, up to frame 12400.
    for (let i = 0; i < 10; ++i) s.send(1000);
    s.send(ramp(1000, 5));
    assert.equal(s.starts.length, 1, 'the stretch past 250 ms was not started');
    s.now = 6000;
    s.send(ramp(100, 7));
    // Within reach again, where the stretch left out would have been.
    assert.deepEqual(s.starts.at(-1), { frame: kLead + 10000, length: 100 });
    s.send(12000);
    assert.equal(s.totals().dropped, 1000);
  });

  test('while the clock stands the samples wait, and play with the time they waited as the lead', () => {
    const kCases = [
      // frames waiting, where the first of them starts after the clock runs again at 5000
      [[1000], 5000 + kLead - 1000],
      [[3000, 3000], 5000 + kSafe],
    ];
    for (const [chunks, frame] of kCases) {
      const w = makeSchedule();
      w.now = null;
      for (const [i, n] of chunks.entries()) w.send(ramp(n, 1 + i * 10000));
      assert.equal(w.starts.length, 0);
      w.now = 5000;
      w.schedule.drain();
      assert.equal(w.starts[0].frame, frame, `${chunks}`);
      assert.equal(w.starts.length, chunks.length);
    }
  });

  test('samples that wait past 250 ms let go of the oldest first', () => {
    s.now = null;
    for (let i = 0; i < 20; ++i) s.send(new Array(1000).fill((i + 1) / 100));
    s.now = 0;
    s.schedule.drain();
    assert.equal(s.starts.length, 12);
    assert.equal(s.timeline[s.starts[0].frame], Math.fround(9 / 100));
    assert.equal(s.totals().dropped, 8000);
  });

  test('a flush lets go of what waits, and the next sound starts afresh', () => {
    s.send(ramp(1000));
    s.now = null;
    s.send(ramp(1000));
    s.send({ flush: true });
    s.now = 30000;
    s.schedule.drain();
    assert.equal(s.starts.length, 1, 'nothing waited');
    s.send(ramp(500));
    assert.deepEqual(s.starts.at(-1), { frame: 30000 + kLead - 500, length: 500 });
  });

  test('a sound is played out only once the clock is past its last sample by the margin', () => {
    // The sound runs from 1400 to 2400: what comes after it is silence.
    const kCases = [
      // [the clock, margin, played out]
      [2399, 0, false],
      [2400, 0, true],
      [2400 + 959, 960, false],
      [2400 + 960, 960, true],
      [null, 0, false],
    ];
    for (const [now, margin, out] of kCases) {
      const w = makeSchedule();
      w.send(ramp(1000));
      w.send(4000);
      w.now = now;
      assert.equal(w.schedule.playedOut(margin), out, `clock ${now}, margin ${margin}`);
    }
  });

  test('nothing started, or flushed, is played out; a sound that waits for the clock is not', () => {
    assert.equal(s.schedule.playedOut(0), true);
    s.send(ramp(1000));
    s.send({ flush: true });
    assert.equal(s.schedule.playedOut(0), true);
    s.now = null;
    s.send(ramp(1000));
    s.send(500);
    assert.equal(s.schedule.playedOut(0), false);
    s.now = 100000;
    assert.equal(s.schedule.playedOut(0), false, 'it waits still: nothing started it');
    s.schedule.drain();
    assert.equal(s.schedule.playedOut(0), false, 'started just now, ahead of the clock');
  });

  test('reports what it played every 250 ms', () => {
    for (let i = 0; i < 3; ++i) s.send(4000);
    assert.deepEqual(s.messages, [{ played: 12000, queued: kSafe + 12000, dropped: 0, underruns: 0 }]);
  });

  test('a burst that ends in silence sent as a count is reported as one ending in zeros', () => {
    const tone = square(1000, 0.05);
    const asZeros = makeSchedule();
    asZeros.send([...tone, ...new Array(4800).fill(0)]);
    s.send(tone);
    s.playAlong(4800);
    assert.equal(s.bursts().length, 1);
    assert.deepEqual(s.bursts(), asZeros.bursts());
  });

  const kTones = [
    [1000, 0.2, 400],
    [100, 0.01, 1],
    [440, 0.5, 440],
  ];
  for (const [hz, seconds, crossings] of kTones) {
    test(`reports a burst of ${hz} Hz for ${seconds} s with ${crossings} zero crossings`, () => {
      s.send(square(hz, seconds));
      s.playAlong(kRate / 10);
      const bursts = s.bursts();
      assert.equal(bursts.length, 1);
      assert.ok(Math.abs(bursts[0].seconds - seconds) < 0.001, `${bursts[0].seconds} s`);
      assert.ok(Math.abs(bursts[0].crossings - crossings) <= 1, `${bursts[0].crossings} crossings`);
    });
  }

  test('a gap shorter than 10 ms does not split a burst, a longer one does', () => {
    const tone = square(1000, 0.05);
    s.send([...tone, ...new Array(240).fill(0), ...tone, ...new Array(960).fill(0), ...tone, ...new Array(4800).fill(0)]);
    const bursts = s.bursts().map((b) => b.seconds);
    assert.equal(bursts.length, 2, bursts.join(' '));
    assert.ok(bursts[0] > 0.1 && bursts[1] < 0.051, bursts.join(' '));
  });

  test('an underrun in a tone is silence in its burst', () => {
    s.send(square(1000, 0.02));
    s.now = 5000;  // far past the end of what was started: more than 10 ms of silence
    s.send(square(1000, 0.02));
    s.send(4800);
    assert.equal(s.bursts().length, 2);
  });
});
