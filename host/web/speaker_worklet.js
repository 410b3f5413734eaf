// Plays the speaker's samples as the machine renders them from its virtual clock. A short queue
// absorbs the page's uneven turns; when it runs dry the speaker falls silent until the queue has
// filled again, and a queue that has grown long (a suspended context, clocks drifting apart)
// is cut back so the sound stays close to the picture.
//
// It also tells the page what it played: every burst of sound with its length and its number of
// zero crossings (a square wave of f Hz crosses 2f times a second), and a running total.

const kPrefillSeconds = 0.05;
const kLongestSeconds = 0.25;
const kLoud = 0.05;
const kBurstGapSeconds = 0.01;
const kReportSeconds = 0.25;

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.queued = 0;
    this.playing = false;
    this.prefill = Math.round(sampleRate * kPrefillSeconds);
    this.longest = Math.round(sampleRate * kLongestSeconds);
    this.burstGap = Math.round(sampleRate * kBurstGapSeconds);
    this.reportEvery = Math.round(sampleRate * kReportSeconds);
    this.played = 0;
    this.dropped = 0;
    this.underruns = 0;
    this.sinceReport = 0;
    this.burst = null;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(samples) {
    this.chunks.push(samples);
    this.queued += samples.length;
    while (this.queued > this.longest && this.chunks.length > 1) {
      const first = this.chunks.shift();
      this.queued -= first.length - this.offset;
      this.dropped += first.length - this.offset;
      this.offset = 0;
    }
  }

  next() {
    const chunk = this.chunks[0];
    const v = chunk[this.offset++];
    --this.queued;
    if (this.offset === chunk.length) {
      this.chunks.shift();
      this.offset = 0;
    }
    return v;
  }

  listen(v) {
    const loud = Math.abs(v) > kLoud;
    if (this.burst === null) {
      if (!loud) return;
      this.burst = { frames: 0, crossings: 0, quiet: 0, sign: Math.sign(v) };
    }
    const b = this.burst;
    const sign = Math.sign(v);
    if (sign !== 0 && b.sign !== 0 && sign !== b.sign) ++b.crossings;
    if (sign !== 0) b.sign = sign;
    ++b.frames;
    b.quiet = loud ? 0 : b.quiet + 1;
    if (b.quiet >= this.burstGap) {
      this.port.postMessage({
        burst: { seconds: (b.frames - b.quiet) / sampleRate, crossings: b.crossings },
      });
      this.burst = null;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= this.prefill) this.playing = true;
    for (let i = 0; i < out.length; ++i) {
      if (this.playing && this.queued === 0) {
        this.playing = false;
        ++this.underruns;
      }
      out[i] = this.playing ? this.next() : 0;
      this.listen(out[i]);
    }
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    this.played += out.length;
    this.sinceReport += out.length;
    if (this.sinceReport >= this.reportEvery) {
      this.sinceReport = 0;
      this.port.postMessage({
        played: this.played, queued: this.queued, dropped: this.dropped, underruns: this.underruns,
      });
    }
    return true;
  }
}

registerProcessor('bounce-speaker', SpeakerProcessor);
