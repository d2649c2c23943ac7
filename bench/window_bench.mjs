// Time from starting fizzmoot to the window page's first drawn view (the play tile's
// icon is in place), in both shells:
//   native   fizzmoot --test-window under Xvfb; the window prints "Rendered" when the
//            page has drawn it, so the figure includes the web process's start.
//            It is measured again with WebKit's accelerated compositing off, which
//            is what software rendering (Xvfb, no GPU) costs most.
//   browser  fizzmoot --browser with Debian's Chromium (already running, through
//            playwright-core) opening the printed address.
// Usage: node window_bench.mjs FIZZMOOT_BIN [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { waitFor as waitUntil } from '../tests/support/chromium.mjs';

const bin = process.argv[2];
const runs = Number(process.argv[3] || 5);
if (!bin) throw new Error('usage: window_bench.mjs FIZZMOOT_BIN [RUNS]');

// Looks every 2 ms: the figures are start times of a second or so.
const waitFor = (predicate, what, ms = 30000) => waitUntil(predicate, what, ms, 2);

function start(args, env) {
  const home = mkdtempSync(join(tmpdir(), 'fz-bench-window-'));
  const child = spawn(bin, args, {
    env: { ...process.env, ...env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'), MESA_SHADER_CACHE_DISABLE: 'true' },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const p = { child, home, out: '', exited: new Promise((r) => child.on('exit', r)) };
  child.stdout.on('data', (d) => { p.out += d; });
  return p;
}

const homes = [];

async function stop(p) {
  p.child.kill('SIGTERM');
  await p.exited;
  homes.push(p.home);
}

// The web view's helper processes may still be writing their caches for a moment after
// the window ended, so the data folders go at the very end.
function removeHomes() {
  for (const home of homes) {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.error(`could not remove ${home}: ${error.message}`);
    }
  }
}

async function startXvfb() {
  const dir = mkdtempSync(join(tmpdir(), 'fz-bench-xvfb-'));
  const xvfb = spawn('sh', ['-c', `exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"${dir}/display"`],
    { stdio: 'ignore' });
  const display = await waitFor(() => {
    try { return readFileSync(join(dir, 'display'), 'utf8').trim(); } catch { return ''; }
  }, 'Xvfb');
  return { xvfb, display: `:${display}`, dir };
}

async function nativeOnce(display, extraEnv = {}) {
  const started = performance.now();
  const p = start(['--test-window'], { DISPLAY: display, WAYLAND_DISPLAY: '', ...extraEnv });
  await waitFor(() => /^Rendered$/m.test(p.out), 'the native window to draw');
  const ms = performance.now() - started;
  await stop(p);
  return ms;
}

async function browserOnce(browser) {
  const page = await (await browser.newContext({ viewport: { width: 520, height: 620 } })).newPage();
  const started = performance.now();
  const p = start(['--browser', '--port', '0'], { DISPLAY: '', WAYLAND_DISPLAY: '' });
  const line = await waitFor(() => p.out.match(/^Window: (http:\/\/127\.0\.0\.1:\d+\/\S+)$/m), 'the address');
  await page.goto(line[1]);
  await page.waitForFunction(() => {
    const icon = document.querySelector('#play .icon');
    return icon && icon.childElementCount > 0;
  }, null, { polling: 'raf', timeout: 30000 });
  const ms = performance.now() - started;
  await page.context().close();
  await stop(p);
  return ms;
}

function summary(name, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`${name.padEnd(28)} first view drawn: median ${median.toFixed(0)} ms, ` +
    `min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms (${times.length} runs)`);
}

const x = await startXvfb();
try {
  const native = [];
  for (let i = 0; i < runs; i++) native.push(await nativeOnce(x.display));
  summary('native', native);
  // Xvfb has no GPU: WebKit's accelerated compositing runs on software GL there, which a
  // desktop with a GPU does not pay. This line shows the window without it.
  const flat = [];
  for (let i = 0; i < runs; i++)
    flat.push(await nativeOnce(x.display, { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }));
  summary('native, no GPU compositing', flat);
} finally {
  x.xvfb.kill();
  rmSync(x.dir, { recursive: true, force: true });
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await browserOnce(browser));
  summary('browser', times);
} finally {
  await browser.close();
  removeHomes();
}
