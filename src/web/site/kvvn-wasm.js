// Instantiates kvvn.wasm, a standalone WebAssembly module without
// Emscripten's JavaScript, for the page and for the audio worklet. The few
// system calls its C library may make are answered here: text written to
// stdout or stderr goes to the console, the clock and random bytes come from
// the browser, and there is no environment. Anything else it asks for fails
// loudly, naming what was asked.

export function instantiate(module) {
  let instance = null;
  const view = () => new DataView(instance.exports.memory.buffer);
  const bytes = () => new Uint8Array(instance.exports.memory.buffer);
  const pending = { 1: '', 2: '' };
  const wasi = {
    fd_write(fd, iovs, count, written) {
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const ptr = view().getUint32(iovs + 8 * i, true), len = view().getUint32(iovs + 8 * i + 4, true);
        if (fd === 1 || fd === 2) pending[fd] += new TextDecoder().decode(bytes().slice(ptr, ptr + len));
        total += len;
      }
      for (const f of [1, 2]) {
        const lines = pending[f].split('\n');
        pending[f] = lines.pop();
        for (const line of lines) console.log('kvvn.wasm: ' + line);
      }
      view().setUint32(written, total, true);
      return 0;
    },
    fd_close() { return 0; },
    fd_seek() { return 70; },  // ESPIPE: nothing here can seek
    fd_fdstat_get() { return 8; },  // EBADF
    environ_sizes_get(count, size) { view().setUint32(count, 0, true); view().setUint32(size, 0, true); return 0; },
    environ_get() { return 0; },
    args_sizes_get(count, size) { view().setUint32(count, 0, true); view().setUint32(size, 0, true); return 0; },
    args_get() { return 0; },
    clock_time_get(id, precision, out) {
      const ns = BigInt(Math.round((globalThis.performance ? performance.now() : Date.now()) * 1e6));
      view().setBigUint64(out, ns, true);
      return 0;
    },
    random_get(ptr, len) { return randomBytes(ptr, len); },
    proc_exit(code) { throw new Error('kvvn.wasm exited with status ' + code); },
  };
  // Random bytes (seeds only; the music core's output does not depend on
  // them). The audio worklet has no crypto, so there they come from Math.random.
  const randomBytes = (ptr, len) => {
    const target = bytes().subarray(ptr, ptr + len);
    if (globalThis.crypto && crypto.getRandomValues) {
      for (let i = 0; i < len; i += 65536) crypto.getRandomValues(target.subarray(i, Math.min(len, i + 65536)));
    } else {
      for (let i = 0; i < len; ++i) target[i] = Math.floor(Math.random() * 256);
    }
    return 0;
  };
  const env = { emscripten_notify_memory_growth() {}, getentropy: randomBytes };
  const provided = { wasi_snapshot_preview1: wasi, env };
  const imports = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.kind !== 'function') continue;
    const have = provided[imp.module] && provided[imp.module][imp.name];
    (imports[imp.module] ??= {})[imp.name] = have || (() => {
      throw new Error(`kvvn.wasm called ${imp.module}.${imp.name}, which this page does not provide`);
    });
  }
  instance = new WebAssembly.Instance(module, imports);
  if (instance.exports._initialize) instance.exports._initialize();
  return instance.exports;
}

// Copies Bytes into the module's memory; returns the address (free with kvvn_free).
export function copyIn(exports, data) {
  const ptr = exports.kvvn_alloc(data.byteLength);
  new Uint8Array(exports.memory.buffer, ptr, data.byteLength).set(new Uint8Array(data));
  return ptr;
}

export function errorText(exports) {
  const ptr = exports.kvvn_error();
  const mem = new Uint8Array(exports.memory.buffer);
  let end = ptr;
  while (mem[end] !== 0) ++end;
  return new TextDecoder().decode(mem.slice(ptr, end));
}
