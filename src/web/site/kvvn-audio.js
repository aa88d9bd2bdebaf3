// The audio worklet: its own instance of kvvn.wasm plays the tune through
// the intro's music core, 16-bit stereo at the context's rate (44,100 Hz,
// as natively), converted to the floats Web Audio wants. Until the module is
// ready it plays silence; then it tells the page the frame at which the tune
// started, which is where the page's tick clock starts.
import { instantiate, copyIn, errorText } from './kvvn-wasm.js';

class KvvnPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.exports = null;
    this.started = false;
    const { wasm, tune } = options.processorOptions;
    WebAssembly.compile(wasm).then((module) => {
      const exports = instantiate(module);
      const ptr = copyIn(exports, tune);
      const ok = exports.kvvn_audio_open(ptr, tune.byteLength, sampleRate);
      exports.kvvn_free(ptr);
      if (!ok) throw new Error(errorText(exports));
      this.exports = exports;
    }).catch((e) => this.port.postMessage({ error: String(e && e.message || e) }));
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.exports || out.length < 2) return true;
    if (!this.started) {
      this.started = true;
      this.port.postMessage({ startFrame: currentFrame });
    }
    const frames = out[0].length;
    const ptr = this.exports.kvvn_audio_render(frames);
    const samples = new Int16Array(this.exports.memory.buffer, ptr, frames * 2);
    const left = out[0], right = out[1];
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    return true;
  }
}

registerProcessor('kvvn-player', KvvnPlayer);
