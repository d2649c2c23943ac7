// Starts `fizzmoot --browser` with a data folder of its own and opens its window page in
// Debian's Chromium. The page's bridge (`window.fz`) is used only to read the state the
// page was drawn from; everything a test does goes through the mouse and keyboard.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium, waitFor as waitUntil } from '../support/chromium.mjs';

// The window page answers within a frame or two: look twice as often as the default.
export const waitFor = (predicate, what, ms = 15000) => waitUntil(predicate, what, ms, 50);

// A small movie with sound made by ffmpeg.
export function makeMovie(folder, name, seconds) {
  const path = join(folder, name);
  execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error',
    '-f', 'lavfi', '-i', `testsrc=duration=${seconds}:size=160x120:rate=10`,
    '-f', 'lavfi', '-i', `sine=duration=${seconds}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest', path]);
  return path;
}

export const fileUri = (path) => pathToFileURL(path).href;

// Options: `home`, the folder of an earlier start to run on again (kept at close), and
// `browser`, a Chromium of the caller's to open the page in (left open at close).
export async function startWindow(options = {}) {
  const bin = process.env.FIZZMOOT_BIN;
  assert.ok(bin, 'FIZZMOOT_BIN names the program under test');
  const home = options.home ?? mkdtempSync(join(tmpdir(), 'fz-window-'));
  const child = spawn(bin, ['--browser', '--port', '0'], {
    env: { ...process.env, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  let err = '';
  child.stderr.on('data', (d) => { err += d; if (process.env.FZ_DEBUG) process.stderr.write(d); });
  const line = await waitFor(() => out.match(/^Window: (http:\/\/127\.0\.0\.1:\d+\/[A-Za-z0-9_-]{22}\/)$/m),
    'the window line');
  const url = line[1];
  const browser = options.browser ?? await launchChromium();
  const context = await browser.newContext({ viewport: { width: 520, height: 660 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('#menubar .menu-title');

  const w = {
    home, page, pageErrors, child,
    // The program's log so far.
    log: () => err,
    // A bound operation, for reading state and for setting up what a test needs.
    call: (name, ...args) => page.evaluate(([n, a]) => window.fz.call(n, ...a), [name, args]),
    view: () => w.call('GetView'),
    waitForView: (predicate, what, ms) => waitFor(async () => {
      const v = await w.view();
      return predicate(v) ? v : undefined;
    }, what, ms),
    titles: () => page.$$eval('#list .row .title', (els) => els.map((el) => el.textContent)),
    rowBox: async (index) => (await page.$$('#list .row'))[index].boundingBox(),
    // Chooses a menu item by its menu and label in the page's menu bar.
    async chooseMenu(menu, label) {
      await page.click(`#menubar .menu-title:text-is("${menu}")`);
      await page.click(`#menubar .menu-item:has(.menu-label:text-is("${label}"))`);
    },
    // The items of a menu as [label, shortcut, enabled], read from the open menu.
    async menuItems(menu) {
      await page.click(`#menubar .menu-title:text-is("${menu}")`);
      const items = await page.$$eval('#menubar .menu-item', (els) => els.map((el) =>
        [el.querySelector('.menu-label').textContent, el.querySelector('.menu-shortcut').textContent, !el.disabled]));
      await page.keyboard.press('Escape');
      return items;
    },
    // A first run with an empty queue opens the welcome sheet; Escape dismisses it.
    async dismissWelcome() {
      await waitFor(async () => (await w.sheetTitle()) === 'Welcome to Fizzmoot', 'the welcome sheet');
      await page.keyboard.press('Escape');
    },
    sheetTitle: () => page.evaluate(() => document.querySelector('#sheets .sheet-title')?.textContent ?? null),
    async close() {
      if (options.browser) await context.close().catch(() => {});
      else await browser.close().catch(() => {});
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.on('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (!options.home) rmSync(home, { recursive: true, force: true });
    },
  };
  return w;
}
