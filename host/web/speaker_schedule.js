// Plays the speaker's samples as the machine renders them from its virtual clock: each stretch
// of sound becomes a buffer that the browser's own audio thread starts at a frame of the audio
// clock, just after the stretch before it, and a silence is only a step of that frame. No script
// runs on the audio thread, and a quiet speaker costs nothing there.
//
// A new sound is placed so that what has come of it ends 50 ms ahead of the audio clock, the lead
// that absorbs the page's uneven turns. When the audio clock passes the next frame before the
// next stretch has come (an underrun), the sound starts again with that lead; a stretch that
// would start more than 250 ms ahead (the clocks drifting apart) is left out, so that the sound
// stays close to the picture. While the audio clock stands (a context being resumed) the
// samples wait, the oldest let go past 250 ms, and then play with the time they waited as the
// lead if that is more.
//
// It also tells the page what it played: every burst of sound with its length and its number of
// zero crossings (a square wave of f Hz crosses 2f times a second), and a running total.

const kLeadSeconds = 0.05;
const kLongestSeconds = 0.25;
// Two render quanta: a start nearer than that to the audio clock may come too late.
const kSafeFrames = 256;
const kLoud = 0.05;
const kBurstGapSeconds = 0.01;
const kReportSeconds = 0.25;

const length = (chunk) => (typeof chunk === 'number' ? chunk : chunk.length);

export class SpeakerSchedule {
  // `clock()` gives the audio clock's frame, or null while it stands; `start(samples, frame)`
  // plays samples from a frame of it; `post(report)` takes the reports for the page.
  constructor(rate, { clock, start, post }) {
    Object.assign(this, { rate, clock, start, post });
    this.lead = Math.round(rate * kLeadSeconds);
    this.longest = Math.round(rate * kLongestSeconds);
    this.burstGap = Math.round(rate * kBurstGapSeconds);
    this.reportEvery = Math.round(rate * kReportSeconds);
    this.waiting = [];  // Float32Array of samples, or a number of silent ones
    this.waited = 0;    // their frames
    this.next = null;   // the frame the next stretch starts at; null before the sound starts
    this.soundEnd = null;  // the frame after the last sample started; null once flushed
    this.played = 0;
    this.dropped = 0;
    this.underruns = 0;
    this.sinceReport = 0;
    this.burst = null;
  }

  // Samples (a Float32Array), a number of silent samples, or { flush: true } to let go of what
  // waits and start the next sound afresh.
  take(data) {
    if (data.flush) {
      this.waiting = [];
      this.waited = 0;
      this.next = null;
      this.soundEnd = null;
      return;
    }
    if (length(data) === 0) return;
    this.waiting.push(data);
    this.waited += length(data);
    while (this.waited > this.longest && this.waiting.length > 1) {
      const gone = length(this.waiting.shift());
      this.waited -= gone;
      this.dropped += gone;
    }
    this.drain();
  }

  // Schedules what waits, if the audio clock runs (the page calls it again once it does).
  drain() {
    if (this.waiting.length === 0) return;
    const now = this.clock();
    if (now === null) return;
    if (this.next !== null && this.next < now + kSafeFrames) {
      // What was scheduled has run out: the speaker was silent since.
      ++this.underruns;
      const resumed = this.begin(now);
      this.listenQuiet(resumed - this.next);
      this.next = resumed;
    } else if (this.next === null) {
      this.next = this.begin(now);
    }
    for (const chunk of this.waiting) {
      const n = length(chunk);
      if (this.next > now + this.longest) {
        this.dropped += n;
        continue;
      }
      if (typeof chunk === 'number') {
        this.listenQuiet(n);
      } else {
        this.start(chunk, this.next);
        this.soundEnd = this.next + n;
        this.listen(chunk);
      }
      this.next += n;
      this.played += n;
      this.sinceReport += n;
    }
    this.waiting = [];
    this.waited = 0;
    if (this.sinceReport >= this.reportEvery) {
      this.sinceReport = 0;
      this.post({
        played: this.played, queued: this.next - now, dropped: this.dropped, underruns: this.underruns,
      });
    }
  }

  // Whether every sound started has been played, `margin` frames ago or more, and none waits.
  playedOut(margin) {
    if (this.waiting.some((chunk) => typeof chunk !== 'number')) return false;
    if (this.soundEnd === null) return true;
    const now = this.clock();
    return now !== null && now >= this.soundEnd + margin;
  }

  // Where a sound starts: what waits ends one lead ahead of now, or starts just after now.
  begin(now) {
    return now + Math.max(this.lead - this.waited, kSafeFrames);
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
    if (b === null || n <= 0) return;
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
