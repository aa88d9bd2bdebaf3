// The browser build in real headless Chromium, against the native build.
//
//   node web_test.cjs frames|scaled|music|live
//
// frames  ?freeze=N at 800 x 600 equals kvvn-capture's frame N, every pixel,
//         for N = 1, 300, 1126
// scaled  ?freeze=300 at 1920 x 1080 equals the native scaler's output
//         (kvvn-web-bake --scaled): the frame scaled 1.8 x at (240, 0)
// music   the wasm music core renders a whole loop of the tune byte for byte
//         as kvvn-capture --audio does
// live    no tick before the gesture; a key starts the sound ("running") and
//         40 ticks a second by the audio clock; a hidden page pauses and
//         resumes without catching up; other keys do nothing;
//         Escape ends it within 500 ms, sound "closed", page black; the
//         icon is served; the page's transfer fits its budget
// Every case fails on a console error, a page error, a failed request or an
// HTTP error (a missing favicon counts).
//
// Environment: KVVN_WEB_SITE (build-web/site), KVVN_WEB_NODE_MODULES (where
// puppeteer-core is installed), KVVN_CAPTURE, KVVN_WEB_BAKE, KVVN_PNG_DIFF
// (native tools), KVVN_WEB_OUT (a scratch folder), KVVN_CHROMIUM (default
// /usr/bin/chromium).
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}
const site = need('KVVN_WEB_SITE');
const puppeteer = require(path.join(need('KVVN_WEB_NODE_MODULES'), 'puppeteer-core'));
const out = need('KVVN_WEB_OUT');
const chromium = process.env.KVVN_CHROMIUM || '/usr/bin/chromium';
const kBudgetBytes = 1.5 * 1024 * 1024;
// What the pages of this run reported: console errors, page errors, failed
// requests, HTTP errors.
const problems = [];

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// python3 -m http.server on 127.0.0.1, on a free port; resolves once it
// says where it listens.
function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', site],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error(`the local web server (python3 -m http.server) did not come up within 30 s: ${said}`));
    }, 30000);
    const listen = (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (m) {
        clearTimeout(timer);
        resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
      }
    };
    server.stdout.on('data', listen);
    server.stderr.on('data', listen);
    server.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the local web server (python3 -m http.server) exited with ${code}: ${said}`));
    });
  });
}

async function openBrowser(width, height) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kvvn-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--force-color-profile=srgb', `--user-data-dir=${profile}`],
    defaultViewport: { width, height, deviceScaleFactor: 1 },
  });
  const page = await browser.newPage();
  const loaded = new Set();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`);
    else loaded.add(new URL(r.url()).pathname);
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { page, loaded, close };
}

const dataset = (page, key) => page.evaluate((k) => document.documentElement.dataset[k], key);
function waitDataset(page, conditions, timeout, what) {
  return page.waitForFunction((c) => Object.entries(c).every(([k, v]) => document.documentElement.dataset[k] === v),
                              { timeout, polling: 10 }, conditions)
    .catch(async () => {
      const state = await page.evaluate(() => JSON.stringify(document.documentElement.dataset));
      throw new Error(`${what}: waited ${timeout} ms for ${JSON.stringify(conditions)}, the page has ${state}`);
    });
}

function run(file, args) {
  return execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}
// web-png-diff's verdict; it prints the count of differing pixels.
function samePixels(expected, actual) {
  try {
    return { same: true, text: run(need('KVVN_PNG_DIFF'), [expected, actual]).trim() };
  } catch (e) {
    if (e.status === 1) return { same: false, text: e.stdout.trim() };
    throw e;
  }
}

async function frames(url) {
  const b = await openBrowser(800, 600);
  try {
    for (const n of [1, 300, 1126]) {
      const native = path.join(out, `native-${n}`);
      run(need('KVVN_CAPTURE'), ['--ticks', String(n), '--every', String(n), '--out', native]);
      await b.page.goto(`${url}?freeze=${n}`);
      await waitDataset(b.page, { tick: String(n), state: 'frozen' }, 60000, `?freeze=${n}`);
      const shot = path.join(out, `web-${n}.png`);
      await b.page.screenshot({ path: shot, type: 'png' });
      const verdict = samePixels(path.join(native, `tick-${String(n).padStart(6, '0')}.png`), shot);
      console.log(`tick ${n}: ${verdict.text}`);
      check(verdict.same, `tick ${n} in the browser differs from the native capture: ${verdict.text}`);
    }
  } finally {
    await b.close();
  }
}

async function scaled(url) {
  const b = await openBrowser(1920, 1080);
  try {
    const expected = path.join(out, 'native-1920x1080-300.png');
    run(need('KVVN_WEB_BAKE'), ['--scaled', '300', '1920', '1080', expected]);
    await b.page.goto(`${url}?freeze=300`);
    await waitDataset(b.page, { tick: '300', state: 'frozen' }, 60000, '?freeze=300 at 1920 x 1080');
    const shot = path.join(out, 'web-1920x1080-300.png');
    await b.page.screenshot({ path: shot, type: 'png' });
    const verdict = samePixels(expected, shot);
    console.log(`1920 x 1080, tick 300: ${verdict.text}`);
    check(verdict.same, `the 1920 x 1080 frame differs from the native scaler's: ${verdict.text}`);
  } finally {
    await b.close();
  }
}

async function music(url) {
  const b = await openBrowser(800, 600);
  let web;
  try {
    await b.page.goto(`${url}?freeze=1`);
    await waitDataset(b.page, { state: 'frozen' }, 60000, '?freeze=1');
    web = await b.page.evaluate(async () => {
      const ticks = kvvn.kvvn_tune_ticks();
      const ptr = kvvn.kvvn_render_tune(ticks);
      const count = kvvn.kvvn_rendered_size();
      const bytes = new Uint8Array(kvvn.memory.buffer, ptr, count * 2).slice();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      return { ticks, count, hash: Array.from(digest, (x) => x.toString(16).padStart(2, '0')).join('') };
    });
  } finally {
    await b.close();
  }
  check(web.ticks > 40, `the tune's loop is ${web.ticks} ticks long`);
  const wav = path.join(out, 'native-loop.wav');
  run(need('KVVN_CAPTURE'), ['--ticks', String(web.ticks), '--every', String(web.ticks), '--out',
                             path.join(out, 'native-loop'), '--audio', wav]);
  const data = fs.readFileSync(wav).subarray(44);
  const hash = crypto.createHash('sha256').update(data).digest('hex');
  console.log(`a loop of ${web.ticks} ticks: ${web.count} samples in wasm, ${data.length / 2} natively;` +
              ` sha-256 ${web.hash} / ${hash}`);
  check(web.count * 2 === data.length, 'the wasm render and the native one differ in length');
  check(web.hash === hash, 'the wasm render differs from the native one');
}

// Ticks per second from (time, tick) pairs sampled at every animation frame
// for Seconds: the least-squares slope, so that the frame clock's steps
// don't count.
const measureRate = (page, seconds) => page.evaluate((s) => new Promise((resolve) => {
  const samples = [];
  const t0 = performance.now();
  const clock0 = window.kvvnClock();
  const step = (now) => {
    samples.push([now, Number(document.documentElement.dataset.tick)]);
    if (now - t0 < s * 1000) return requestAnimationFrame(step);
    const clock = window.kvvnClock();
    const n = samples.length;
    const mt = samples.reduce((a, [t]) => a + t, 0) / n, mk = samples.reduce((a, [, k]) => a + k, 0) / n;
    let num = 0, den = 0;
    for (const [t, k] of samples) { num += (t - mt) * (k - mk); den += (t - mt) * (t - mt); }
    resolve({ rate: (num / den) * 1000, samples: n, ticks: samples[n - 1][1] - samples[0][1],
              ms: samples[n - 1][0] - samples[0][0], reanchors: clock.reanchors - clock0.reanchors,
              audioSpeed: (clock.frame - clock0.frame) / clock.rate / ((performance.now() - t0) / 1000) });
  };
  requestAnimationFrame(step);
}), seconds);

async function live(url) {
  const b = await openBrowser(800, 600);
  const { page } = b;
  try {
    await page.goto(url);
    await waitDataset(page, { state: 'prompt' }, 60000, 'the start prompt');
    // Thirty animation frames later, still no tick and no sound.
    const before = await page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const step = () => (++n < 30 ? requestAnimationFrame(step)
                                   : resolve({ ...document.documentElement.dataset }));
      requestAnimationFrame(step);
    }));
    check(before.tick === '0' && before.audio === 'none', `before the gesture: ${JSON.stringify(before)}`);
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel~="icon"]');
      if (!link) return 'no icon link';
      const r = await fetch(link.href);
      return r.ok ? (await r.blob()).type : `HTTP ${r.status}`;
    });
    check(icon === 'image/png', `the page's icon: ${icon}`);

    await page.keyboard.press('Space');
    await waitDataset(page, { audio: 'running', state: 'running' }, 30000, 'the sound after a key');
    await page.waitForFunction(() => Number(document.documentElement.dataset.tick) > 0, { timeout: 10000 });
    const r = await measureRate(page, 4);
    const how = `${r.ticks} ticks in ${r.ms.toFixed(0)} ms, ${r.samples} samples; the audio clock ran at ` +
                `${(100 * r.audioSpeed).toFixed(2)} % of real time; ${r.reanchors} re-anchors`;
    console.log(`tick rate: ${r.rate.toFixed(3)} ticks/s (${how})`);
    check(Math.abs(r.rate - 40) <= 0.4, `the tick rate is ${r.rate.toFixed(3)} ticks/s, not 40 +- 1 % (${how})`);

    // Another tab in front hides the page: sound and ticks pause. Brought
    // back, it carries on from the tick it stopped at, without catching up.
    const other = await page.browser().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden && document.documentElement.dataset.audio === 'suspended',
                               { timeout: 10000 })
      .catch(() => { throw new Error('a hidden page did not suspend its sound'); });
    const paused = Number(await dataset(page, 'tick'));
    // 120 animation frames of the other tab (about 2 s, 80 ticks) later ...
    await other.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const step = () => (++n >= 120 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }));
    const hiddenTick = Number(await dataset(page, 'tick'));
    check(hiddenTick === paused, `ticks ran in the hidden page: ${paused} to ${hiddenTick}`);
    await page.evaluate(() => {
      window.ticksShown = [];
      const t0 = performance.now();
      new MutationObserver((_, observer) => {
        window.ticksShown.push(`${document.documentElement.dataset.tick} at ${(performance.now() - t0).toFixed(0)} ms`);
        if (window.ticksShown.length >= 5) observer.disconnect();
      }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-tick'] });
    });
    await page.bringToFront();
    await other.close();
    await page.waitForFunction(() => window.ticksShown.length >= 5, { timeout: 10000 });
    const shown = await page.evaluate(() => window.ticksShown);
    const resumed = parseInt(shown[0], 10);
    console.log(`hidden at tick ${paused}; shown again: ${shown.join(', ')}`);
    // The next tick, give or take a slow frame, and nothing like the 80 ticks
    // the hidden time would make.
    check(resumed > paused && resumed <= paused + 5, `after the pause at tick ${paused} came tick ${resumed}`);
    check(await dataset(page, 'audio') === 'running', 'the sound did not resume');

    // Another key changes nothing: still running, still ticking.
    const tick = Number(await dataset(page, 'tick'));
    await page.keyboard.press('KeyA');
    await page.waitForFunction((t) => Number(document.documentElement.dataset.tick) > t + 10,
                               { timeout: 10000 }, tick);
    check(await dataset(page, 'state') === 'running', 'a key other than Escape changed the state');

    const t0 = Date.now();
    await page.keyboard.press('Escape');
    await waitDataset(page, { state: 'ended', audio: 'closed' }, 5000, 'Escape');
    const ms = Date.now() - t0;
    console.log(`Escape: ended and sound closed after ${ms} ms`);
    check(ms <= 500, `Escape took ${ms} ms to end it`);
    const shot = path.join(out, 'web-ended.png');
    await page.screenshot({ path: shot, type: 'png' });
    const max = run('convert', [shot, '-format', '%[fx:maxima]', 'info:']).trim();
    check(Number(max) === 0, `the page is not black after Escape (brightest channel ${max})`);
    const left = await page.evaluate(() => document.body.innerText.trim() + document.querySelectorAll('canvas').length);
    check(left === '0', `the page still holds something after Escape: ${left}`);
  } finally {
    await b.close();
  }
  // Everything the site holds counts, the worklet's script too (its fetch is
  // not among the page's responses).
  let total = 0;
  for (const name of fs.readdirSync(site)) {
    total += zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
  }
  console.log(`transfer: ${total} bytes gzipped in all; the page loaded ${[...b.loaded].join(' ')}`);
  check(b.loaded.has('/kvvn.wasm') && b.loaded.has('/kvvn.dat') && b.loaded.has('/icon.png'),
        'the page did not load its module, data and icon');
  check(total <= kBudgetBytes, `the page's transfer is ${total} bytes gzipped, over ${kBudgetBytes}`);
}

async function main() {
  const which = process.argv[2];
  const cases = { frames, scaled, music, live };
  if (!cases[which]) throw new Error(`usage: node web_test.cjs ${Object.keys(cases).join('|')}`);
  check(fs.existsSync(path.join(site, 'index.html')), `no site at ${site} (scripts/web.sh builds it)`);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const { server, url } = await startServer();
  try {
    await cases[which](url);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  } finally {
    server.kill();
  }
  console.log(`web ${which}: passed`);
}

main().catch((e) => {
  console.error(`web test failed: ${e.message}`);
  if (problems.length > 0) console.error(`the page reported:\n  ${problems.join('\n  ')}`);
  process.exit(1);
});
