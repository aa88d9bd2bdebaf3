// The page: shows the intro's frames on a canvas as large as fits, scaled
// sharply in device pixels by the intro's own scaler, and plays the tune
// through an audio worklet (kvvn-audio.js).
//
// Browsers start sound only after a gesture, so the page first shows a
// start prompt and runs no tick until a key or a click. Then the audio
// clock paces the ticks: tick n is due when the tune has played n / 40
// seconds. A page that falls behind by more than a few ticks (a stall, a
// tab that was hidden) starts counting again from where it is rather than
// catching up in a burst, as the native intro does. Escape ends it: the
// sound is closed and the page goes black. A hidden tab pauses the sound
// and the ticks.
//
// Hooks (document.documentElement.dataset):
//   tick   the tick on screen ("0" until the first)
//   audio  the AudioContext's state ("none" before the gesture)
//   state  "loading", "prompt", "starting", "running", "frozen", "ended" or
//          "failed"
// index.html?freeze=N composes ticks 1..N at once, shows tick N and plays
// no sound. For tests, window.kvvn holds the module's exports and
// window.kvvnClock() tells the audio clock's frame and how often the page
// re-anchored.
import { instantiate, copyIn, errorText } from './kvvn-wasm.js';

const kRate = 44100;
const kTicksPerSecond = 40;
// Ticks one animation frame may run to catch up with the music after a
// stall (one second's worth); a page further behind re-anchors instead.
const kMaxCatchUp = 40;

const root = document.documentElement;
const canvas = document.getElementById('screen');
const screen2d = canvas.getContext('2d', { alpha: false });
root.dataset.tick = '0';
root.dataset.audio = 'none';
root.dataset.state = 'loading';

let exports = null;
let wasmBytes = null;
let audio = null;
let ended = false;
let tick = 0;
// The audio clock: tick anchorTick was due at audio frame anchorFrame.
let anchorFrame = null;
let anchorTick = 0;
let reanchors = 0;  // times the page fell too far behind and started counting again
let paused = false;  // hidden, or shown again but the sound not yet resumed
let reanchor = false;  // count on from the next animation frame

function fail(message) {
  console.error('kvvn: ' + message);
  root.dataset.state = 'failed';
}

// The canvas covers the window in device pixels; the module fits, centres
// and scales the frame into it exactly as the native intro does full screen.
function present() {
  if (ended) return;
  const dpr = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(window.innerWidth * dpr));
  const height = Math.max(1, Math.round(window.innerHeight * dpr));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width / dpr + 'px';
    canvas.style.height = height / dpr + 'px';
  }
  const ptr = exports.kvvn_present(width, height);
  if (!ptr) return fail('the frame cannot be shown at ' + width + ' x ' + height);
  const rgba = new Uint8ClampedArray(exports.memory.buffer, ptr, width * height * 4);
  screen2d.putImageData(new ImageData(rgba, width, height), 0, 0);
}

function audioFrame() {
  return Math.round(audio.currentTime * audio.sampleRate);
}

function anchor() {
  anchorFrame = audioFrame();
  anchorTick = tick;
}

function animate() {
  if (ended) return;
  if (anchorFrame !== null && !paused && audio.state === 'running' && !document.hidden) {
    if (reanchor) {
      reanchor = false;
      anchor();
    }
    const due = anchorTick + Math.floor(((audioFrame() - anchorFrame) * kTicksPerSecond) / audio.sampleRate);
    let count = due - tick;
    if (count > kMaxCatchUp) {
      count = 1;
      ++reanchors;
      anchorTick = tick + 1;
      anchorFrame = audioFrame();
    }
    if (count > 0) {
      for (let i = 0; i < count; ++i) tick = exports.kvvn_tick();
      present();
      root.dataset.tick = String(tick);
    }
  }
  requestAnimationFrame(animate);
}

async function start() {
  root.dataset.state = 'starting';
  try {
    // Made inside the gesture's handler, so the browser lets it play; at the
    // tune's own rate, so the samples are the native player's.
    audio = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
    root.dataset.audio = audio.state;
    audio.onstatechange = () => { root.dataset.audio = audio.state; };
    await audio.audioWorklet.addModule('kvvn-audio.js');
    if (ended) return;
    const tuneBytes = new Uint8Array(exports.memory.buffer, exports.kvvn_tune(), exports.kvvn_tune_size()).slice();
    const node = new AudioWorkletNode(audio, 'kvvn-player', {
      numberOfInputs: 0,
      outputChannelCount: [2],
      processorOptions: { wasm: wasmBytes, tune: tuneBytes.buffer },
    });
    node.port.onmessage = (event) => {
      if (event.data.error) return fail('the music cannot play: ' + event.data.error);
      if (event.data.startFrame !== undefined && anchorFrame === null && !ended) {
        anchorFrame = event.data.startFrame;
        anchorTick = 0;
        root.dataset.state = 'running';
      }
    };
    node.connect(audio.destination);
    await audio.resume();
  } catch (e) {
    // Escape while the sound was still starting closes it under our feet.
    if (!ended) fail('the sound cannot start: ' + (e && e.message || e));
  }
}

function end() {
  if (ended) return;
  ended = true;
  canvas.remove();
  document.body.classList.add('ended');
  root.dataset.state = 'ended';
  if (audio) {
    audio.close().then(() => { root.dataset.audio = audio.state; });
  }
}

function onGesture(event) {
  if (ended || root.dataset.state === 'loading' || root.dataset.state === 'failed') return;
  if (event.type === 'keydown' && event.key === 'Escape') {
    event.preventDefault();
    end();
    return;
  }
  if (root.dataset.state === 'prompt') start();
}

// Hidden, the page stops ticking at once and suspends the sound; shown
// again, it resumes the sound and counts on from the tick it stopped at, so
// neither the time it was hidden nor the sound's way to a stop is caught up.
document.addEventListener('visibilitychange', () => {
  if (!audio || ended || audio.state === 'closed') return;
  if (document.hidden) {
    paused = true;
    audio.suspend();
  } else {
    audio.resume().then(() => {
      if (ended || document.hidden) return;
      reanchor = anchorFrame !== null;
      paused = false;
    });
  }
});
window.kvvnClock = () => ({ frame: audio ? audioFrame() : 0, rate: audio ? audio.sampleRate : 0, reanchors });
window.addEventListener('keydown', onGesture);
window.addEventListener('pointerdown', onGesture);
window.addEventListener('resize', () => { if (exports && !ended) present(); });

async function main() {
  const [wasm, data] = await Promise.all(
    ['kvvn.wasm', 'kvvn.dat'].map(async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      return response.arrayBuffer();
    }));
  wasmBytes = wasm;
  exports = instantiate(await WebAssembly.compile(wasm));
  window.kvvn = exports;
  const ptr = copyIn(exports, data);
  const ok = exports.kvvn_start(ptr, data.byteLength);
  exports.kvvn_free(ptr);
  if (!ok) throw new Error(errorText(exports));

  const freeze = new URLSearchParams(location.search).get('freeze');
  if (freeze !== null) {
    const n = Number(freeze);
    if (!Number.isInteger(n) || n < 1 || n > 1e7) throw new Error('freeze needs a whole number of ticks from 1');
    while (tick < n) tick = exports.kvvn_tick();
    present();
    root.dataset.state = 'frozen';
    root.dataset.tick = String(tick);
    return;
  }
  exports.kvvn_prompt();
  present();
  root.dataset.state = 'prompt';
  requestAnimationFrame(animate);
}

main().catch((e) => fail(e && e.message || String(e)));
