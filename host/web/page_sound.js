// The page's speaker: the machine's samples into the browser's audio output.
//
// The queue (speaker_worklet.js) runs in an AudioWorklet where the page may have one (HTTPS or
// localhost), and otherwise on the main thread inside a ScriptProcessorNode, which browsers still
// allow everywhere. A running audio context keeps the audio device's threads and the browser's
// audio service busy, tones or not, so after a stretch of silence the context is suspended, and
// the next sound resumes it; the queue waits for its usual 50 ms before it plays, which covers
// the resume.

import { SpeakerQueue } from './speaker_worklet.js';

// Quieter than half of a 16-bit step: what the speaker's cone gives as it comes to rest.
const kSilent = 1 / 65536;
const kRestAfterSeconds = 0.15;
// The main thread's turns are uneven, so it renders in blocks of about 21 ms, and the queue holds
// one block more before it plays.
const kScriptBlock = 1024;
const kQuantum = 128;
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
  // `onReport` gets what the queue tells: bursts and running totals.
  constructor(onReport) {
    this.onReport = onReport;
    this.context = null;
    this.node = null;
    this.port = null;   // takes what the queue is sent
    this.kind = 'none'; // 'worklet', 'script' or 'none'
    this.started = false;  // the player has let it play (browsers start it suspended)
    this.resting = false;  // suspended here after a silence
    this.quiet = 0;        // silent samples in a row
    this.keepAwake = 0;    // users, such as a recording of the output, that need it running
    this.gain = null;      // the volume, after the queue: its bursts are the machine's own
    this.muted = false;
    this.held = false;     // the game is paused
  }

  get rate() {
    return this.context?.sampleRate ?? null;
  }

  // Gives the reason there is no worklet, or null; no exception escapes.
  async open() {
    if (typeof AudioContext !== 'function') return 'this browser has no Web Audio';
    const context = new AudioContext({ latencyHint: 'interactive' });
    this.context = context;
    context.addEventListener('statechange', () => {
      if (context.state === 'running') this.started = true;
    });
    let reason = null;
    if (context.audioWorklet !== undefined) {
      try {
        await context.audioWorklet.addModule('speaker_worklet.js');
        const node = new AudioWorkletNode(context, 'bounce-speaker', {
          numberOfInputs: 0,
          outputChannelCount: [1],
        });
        node.port.onmessage = (event) => this.onReport(event.data);
        this.node = node;
        this.port = (data, transfer) => node.port.postMessage(data, transfer);
        this.kind = 'worklet';
      } catch (error) {
        reason = error.message;
      }
    } else {
      reason = 'the browser allows audio worklets only over HTTPS or on localhost';
    }
    if (this.node === null) {
      try {
        this.openScript();
      } catch (error) {
        // The game plays on without sound.
        return `${reason}; ${error.message}`;
      }
    }
    this.gain = context.createGain();
    this.node.connect(this.gain).connect(context.destination);
    return reason;
  }

  openScript() {
    const queue = new SpeakerQueue(this.context.sampleRate, this.onReport, kScriptBlock);
    const node = this.context.createScriptProcessor(kScriptBlock, 0, 1);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      for (let at = 0; at < out.length; at += kQuantum) {
        queue.render([[out.subarray(at, at + kQuantum)]]);
      }
    };
    this.node = node;
    this.port = (data) => queue.take(data);
    this.kind = 'script';
  }

  // On a key press or touch, the user's activation that lets the context run.
  wake() {
    if (this.context === null || this.context.state === 'running') return;
    // Paused or muted, it stays asleep; but the first activation must be taken when it comes.
    if ((this.held || this.muted) && this.started) return;
    this.rest(false);
  }

  // The player's volume from 0 to 100, and the mute. Muted, the queue hears silence, so that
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
               this.keepAwake === 0) {
      this.rest(true);
      return;
    } else if (this.context.state !== 'running') {
      return;
    }
    if (silent) {
      this.port(view.length);
    } else {
      const samples = view.slice();
      this.port(samples, [samples.buffer]);
    }
  }

  rest(resting) {
    this.resting = resting;
    if (resting) {
      // What is queued is silence; a tone after the rest starts from an empty queue.
      this.port({ flush: true });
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
