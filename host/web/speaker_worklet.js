// Plays the speaker's samples as the machine renders them from its virtual clock. A short queue
// absorbs the page's uneven turns; when it runs dry the speaker falls silent until the queue has
// filled again, and a queue that has grown long (a suspended context, clocks drifting apart)
// is cut back so the sound stays close to the picture.
//
// Silence comes as a number of samples rather than an array of zeros, and is played with a fill,
// so that a quiet speaker costs next to nothing on either side of the message port.
//
// It also tells the page what it played: every burst of sound with its length and its number of
// zero crossings (a square wave of f Hz crosses 2f times a second), and a running total.
//
// The queue is its own class so that the page can run it on its main thread where worklets are
// not allowed (page_sound.js); the AudioWorkletProcessor is only defined inside a worklet.

const kPrefillSeconds = 0.05;
const kLongestSeconds = 0.25;
const kLoud = 0.05;
const kBurstGapSeconds = 0.01;
const kReportSeconds = 0.25;

const length = (chunk) => (typeof chunk === 'number' ? chunk : chunk.length);

export class SpeakerQueue {
  // `post` takes the reports for the page. A player that takes `block` samples at a time
  // waits for that many more before it starts.
  constructor(rate, post, block = 0) {
    this.rate = rate;
    this.post = post;
    this.chunks = [];  // Float32Array of samples, or a number of silent ones
    this.offset = 0;
    this.queued = 0;
    this.playing = false;
    this.prefill = Math.round(rate * kPrefillSeconds) + block;
    this.longest = Math.round(rate * kLongestSeconds);
    this.burstGap = Math.round(rate * kBurstGapSeconds);
    this.reportEvery = Math.round(rate * kReportSeconds);
    this.played = 0;
    this.dropped = 0;
    this.underruns = 0;
    this.sinceReport = 0;
    this.burst = null;
  }

  // Samples (a Float32Array), a number of silent samples, or { flush: true } to let go of
  // what is queued.
  take(data) {
    if (data.flush) {
      this.chunks = [];
      this.offset = 0;
      this.queued = 0;
      this.playing = false;
      return;
    }
    if (length(data) === 0) return;
    this.chunks.push(data);
    this.queued += length(data);
    while (this.queued > this.longest && this.chunks.length > 1) {
      const gone = length(this.chunks.shift()) - this.offset;
      this.queued -= gone;
      this.dropped += gone;
      this.offset = 0;
    }
  }

  // Fills one render quantum: `outputs` as an AudioWorkletProcessor gets them.
  render(outputs) {
    const out = outputs[0][0];
    const n = out.length;
    if (!this.playing && this.queued >= this.prefill) this.playing = true;
    let i = 0;
    while (i < n && this.playing) {
      if (this.queued === 0) {
        this.playing = false;
        ++this.underruns;
        break;
      }
      const chunk = this.chunks[0];
      const take = Math.min(n - i, length(chunk) - this.offset);
      if (typeof chunk === 'number') {
        out.fill(0, i, i + take);
        this.listenQuiet(take);
      } else {
        const part = chunk.subarray(this.offset, this.offset + take);
        out.set(part, i);
        this.listen(part);
      }
      i += take;
      this.offset += take;
      this.queued -= take;
      if (this.offset === length(chunk)) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      out.fill(0, i);
      this.listenQuiet(n - i);
    }
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    this.played += n;
    this.sinceReport += n;
    if (this.sinceReport >= this.reportEvery) {
      this.sinceReport = 0;
      this.post({
        played: this.played, queued: this.queued, dropped: this.dropped, underruns: this.underruns,
      });
    }
  }

  listen(samples) {
    for (let i = 0; i < samples.length; ++i) {
      const v = samples[i];
      const loud = Math.abs(v) > kLoud;
      if (this.burst === null) {
        if (!loud) continue;
        this.burst = { frames: 0, crossings: 0, quiet: 0, sign: Math.sign(v) };
      }
      const b = this.burst;
      const sign = Math.sign(v);
      if (sign !== 0 && b.sign !== 0 && sign !== b.sign) ++b.crossings;
      if (sign !== 0) b.sign = sign;
      ++b.frames;
      b.quiet = loud ? 0 : b.quiet + 1;
      if (b.quiet >= this.burstGap) this.endBurst();
    }
  }

  // n silent samples at once.
  listenQuiet(n) {
    const b = this.burst;
    if (b === null) return;
    const ends = Math.min(n, this.burstGap - b.quiet);
    b.frames += ends;
    b.quiet += ends;
    if (b.quiet >= this.burstGap) this.endBurst();
  }

  endBurst() {
    const b = this.burst;
    this.post({ burst: { seconds: (b.frames - b.quiet) / this.rate, crossings: b.crossings } });
    this.burst = null;
  }
}

if (typeof AudioWorkletProcessor === 'function') {
  class SpeakerProcessor extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SpeakerQueue(sampleRate, (report) => this.port.postMessage(report));
      this.port.onmessage = (event) => this.queue.take(event.data);
    }

    process(inputs, outputs) {
      this.queue.render(outputs);
      return true;
    }
  }
  registerProcessor('bounce-speaker', SpeakerProcessor);
}
