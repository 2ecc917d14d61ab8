// The magazine's sound on the audio thread: blocks of samples at the
// context's rate arrive from the page and wait in a ring buffer. They come
// either through a ring in shared memory that the page fills and each
// render quantum drains (when the page is cross-origin isolated: no message
// per block), or as messages. Playback
// starts once a cushion is queued; when the buffer runs dry the output is
// silence (no click) until the cushion is back, and the underrun is counted.
// More than the ring's latency waiting means the machine ran ahead (after a
// stall): the oldest samples are dropped.
'use strict';

// Indices into the shared ring's control words.
const kWrite = 0, kRead = 1, kOverflow = 2;

class VelmarSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const rate = sampleRate;  // the AudioContext's, a global of the worklet scope
    const given = (options && options.processorOptions) || {};
    // The device buffer the audio thread renders at once (the context's
    // base latency) and the bursts the samples come in come on top of the
    // cushion and the limit.
    const latency = Math.min(Math.max(Number(given.latency) || 0, 0), 1.5);
    this.ring = new Float32Array(Math.ceil(rate * (0.4 + 2 * latency)));
    this.read = 0;
    this.count = 0;
    // 100 ms and a buffer before playing: the first seconds bring the
    // title's fade and the menu's drawing, when the samples come less evenly.
    this.cushion = Math.round(rate * (0.1 + latency));
    this.limit = Math.round(rate * (0.2 + 2 * latency));  // at most 200 ms and two buffers waiting
    this.playing = false;
    const shared = given.ring;
    // The page's ring: control words (write, read, samples the page found no
    // room for) and the samples; the page only moves the write index, this
    // side only the read index.
    this.control = shared ? new Int32Array(shared.control) : null;
    this.shared = shared ? new Float32Array(shared.data) : null;
    this.overflow = 0;
    this.stats = { path: shared ? 'ring' : 'messages', received: 0, nonSilent: 0,
                   underruns: 0, dropped: 0, played: 0 };
    this.lastReport = 0;
    this.port.onmessage = (e) => this.take(e.data);
  }

  // Everything the page has written into the shared ring since the last
  // quantum, into the playing ring.
  drain() {
    const control = this.control, data = this.shared;
    const write = Atomics.load(control, kWrite);
    const read = Atomics.load(control, kRead);
    if (write !== read) {
      if (write > read) {
        this.take(data.subarray(read, write));
      } else {
        this.take(data.subarray(read));
        this.take(data.subarray(0, write));
      }
      Atomics.store(control, kRead, write);
    }
    const overflow = Atomics.load(control, kOverflow);
    if (overflow !== this.overflow) {
      this.stats.dropped += overflow - this.overflow;
      this.overflow = overflow;
    }
  }

  take(block) {
    if (block === 'stats') { this.report(); return; }
    const ring = this.ring;
    for (let i = 0; i < block.length; i++) {
      const v = block[i];
      if (v !== 0) this.stats.nonSilent++;
      ring[(this.read + this.count) % ring.length] = v;
      if (this.count < ring.length) this.count++;
      else this.read = (this.read + 1) % ring.length;
    }
    this.stats.received += block.length;
    if (this.count > this.limit) {
      const drop = this.count - this.cushion;
      this.read = (this.read + drop) % ring.length;
      this.count -= drop;
      this.stats.dropped += drop;
    }
  }

  report() {
    this.port.postMessage(Object.assign({ queued: this.count }, this.stats));
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.control) this.drain();
    if (!this.playing && this.count >= this.cushion) this.playing = true;
    if (this.playing) {
      const ring = this.ring;
      const n = Math.min(out.length, this.count);
      for (let i = 0; i < n; i++) {
        out[i] = ring[this.read];
        this.read = (this.read + 1) % ring.length;
      }
      this.count -= n;
      this.stats.played += n;
      if (n < out.length) {
        out.fill(0, n);  // already zero; kept explicit for the rest of the block
        this.stats.underruns++;
        this.playing = false;
      }
    }
    if (currentTime - this.lastReport >= 0.5) {
      this.lastReport = currentTime;
      this.report();
    }
    return true;
  }
}

registerProcessor('velmar-sound', VelmarSound);
