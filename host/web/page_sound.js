// The page's speaker: the machine's samples into the browser's audio output.
//
// The samples are scheduled from the main thread as buffers that the browser's audio thread plays
// itself (speaker_schedule.js): no worklet, which needs HTTPS or localhost and costs a thread of
// its own while it runs, and the same path on every origin. A running audio context keeps the
// audio device's threads and the browser's audio service busy, tones or not, so once the machine
// has been silent for a moment and the last sound has left the output, the context is suspended,
// and the next sound resumes it; that sound waits for the resume, and its lead covers it.

import { SpeakerSchedule } from './speaker_schedule.js';

// Quieter than half of a 16-bit step: what the speaker's cone gives as it comes to rest.
const kSilent = 1 / 65536;
// Each rest and resume costs the browser about as much as 0.3 s of a running context, but the
// game's tones are mostly far apart, so a short silence is enough to rest after.
const kRestAfterSeconds = 0.05;
// Beyond the output's latency, before the last sound is surely out of the device.
const kTailSeconds = 0.02;
// The amplitude of the machine's samples (web_main.cpp's kAmplitude).
const kStreamAmplitude = 0.25;

// The gain that gives a volume from 0 to 100 the loudness the window gives it: the square of the
// setting, up to a square wave at half scale.
export function gainFor(volume) {
  const v = Math.min(100, Math.max(0, volume)) / 100;
  return (0.5 * v * v) / kStreamAmplitude;
}

function isSilent(samples) {
  for (let i = 0; i < samples.length; ++i) {
    if (samples[i] > kSilent || samples[i] < -kSilent) return false;
  }
  return true;
}

export class PageSound {
  // `onReport` gets what the schedule tells: bursts and running totals.
  constructor(onReport) {
    this.onReport = onReport;
    this.context = null;
    this.node = null;      // what every stretch of sound plays into
    this.schedule = null;
    this.kind = 'none';    // 'sources' or 'none'
    this.started = false;  // the player has let it play (browsers start it suspended)
    this.resting = false;  // suspended here after a silence
    this.quiet = 0;        // silent samples in a row
    this.keepAwake = 0;    // users, such as a recording of the output, that need it running
    this.gain = null;      // the volume, after the node: the bursts are the machine's own
    this.muted = false;
    this.held = false;     // the game is paused
  }

  get rate() {
    return this.context?.sampleRate ?? null;
  }

  // Gives the reason there is no sound, or null; no exception escapes.
  async open() {
    if (typeof AudioContext !== 'function') return 'this browser has no Web Audio';
    try {
      const context = new AudioContext({ latencyHint: 'interactive' });
      const rate = context.sampleRate;
      this.schedule = new SpeakerSchedule(rate, {
        clock: () => (context.state === 'running' ? Math.round(context.currentTime * rate) : null),
        start: (samples, frame) => {
          const buffer = context.createBuffer(1, samples.length, rate);
          buffer.getChannelData(0).set(samples);
          const source = context.createBufferSource();
          source.buffer = buffer;
          source.connect(this.node);
          source.start(frame / rate);
        },
        post: this.onReport,
      });
      context.addEventListener('statechange', () => {
        if (context.state !== 'running') return;
        this.started = true;
        this.schedule.drain();
      });
      this.node = context.createGain();
      this.gain = context.createGain();
      this.node.connect(this.gain).connect(context.destination);
      this.context = context;
      this.kind = 'sources';
      return null;
    } catch (error) {
      // The game plays on without sound.
      this.node = null;
      return error.message;
    }
  }

  // On a key press or touch, the user's activation that lets the context run.
  wake() {
    if (this.context === null || this.context.state === 'running') return;
    // Paused, muted or resting, it stays asleep (the next sound wakes it from a rest); but the
    // first activation must be taken when it comes.
    if ((this.held || this.muted || this.resting) && this.started) return;
    this.rest(false);
  }

  // The player's volume from 0 to 100, and the mute. Muted, the schedule hears silence, so that
  // the context rests as after any silence, unless a recording of the output needs the sound.
  setLevel({ volume, mute }) {
    this.muted = mute || volume <= 0;
    if (this.gain !== null) this.gain.gain.value = this.muted ? 0 : gainFor(volume);
  }

  // While the game is paused no samples come: the context rests at once.
  hold(held) {
    this.held = held;
    if (held && this.node !== null && !this.resting && this.keepAwake === 0) this.rest(true);
  }

  // The machine's samples, in a view that is only good for this call.
  play(view) {
    if (this.node === null || !this.started) return;
    const silent = (this.muted && this.keepAwake === 0) || isSilent(view);
    this.quiet = silent ? this.quiet + view.length : 0;
    if (this.resting) {
      if (silent) return;
      this.rest(false);
    } else if (silent && this.quiet >= kRestAfterSeconds * this.context.sampleRate &&
               this.keepAwake === 0 && this.schedule.playedOut(this.tail)) {
      this.rest(true);
      return;
    }
    this.schedule.take(silent ? view.length : view.slice());
  }

  // The frames the output still holds once the audio clock has passed them (outputLatency is
  // known only once the context runs).
  get tail() {
    const c = this.context;
    return Math.round((Math.max(c.outputLatency ?? 0, c.baseLatency ?? 0) + kTailSeconds) * c.sampleRate);
  }

  rest(resting) {
    this.resting = resting;
    if (resting) {
      // What waits is silence; a tone after the rest starts afresh.
      this.schedule.take({ flush: true });
      this.context.suspend();
    } else {
      this.quiet = 0;
      this.context.resume();
    }
  }

  // While held, the context runs through silences too (a recording of its output).
  holdAwake() {
    ++this.keepAwake;
    if (this.resting) this.rest(false);
    return () => {
      --this.keepAwake;
    };
  }
}
