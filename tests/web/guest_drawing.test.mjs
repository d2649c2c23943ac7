// Graffiti and Sketch end to end in Chromium, against the guest service with its activity host
// (tests/web/web_test_host.cpp) and a party file: a desktop guest with a mouse and a phone guest
// with a finger draw on the wall, see each other's lines, undo and clear (which asks first);
// after one real minute the drawing fades and the reel holds its picture, which the reel viewer
// shows on both (a step on the desktop, a swipe on the phone). Then three guests play
// Sketch to the end of the game. With FIZZMOOT_SITE set, the service runs in a boxed site.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launchChromium, waitFor } from '../support/chromium.mjs';

const hostBin = process.env.FIZZMOOT_WEB_HOST;
const siteBin = process.env.FIZZMOOT_SITE;
const outDir = process.env.FIZZMOOT_TEST_OUTPUT || join(tmpdir(), 'fizzmoot-web-output');
let browser, host;
const lines = [];

before(async () => {
  assert.ok(hostBin, 'FIZZMOOT_WEB_HOST names the test host');
  mkdirSync(outDir, { recursive: true });
  const party = join(mkdtempSync(join(tmpdir(), 'fz-drawing-')), 'party.sqlite');
  const args = ['--party', party, ...(siteBin ? ['--site', siteBin] : [])];
  host = spawn(hostBin, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  createInterface({ input: host.stdout }).on('line', (line) => lines.push(line));
  host.url = (await waitFor(() => lines.find((l) => l.startsWith('Web: ')), 'the service address')).slice(5);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  if (host) { host.stdin.end(); host.kill('SIGKILL'); }
});

// What the party file keeps under `name`, as the test host reads it.
async function kept(name) {
  const before = lines.length;
  host.stdin.write(`${JSON.stringify({ do: 'kept', name })}\n`);
  const line = await waitFor(() => lines.slice(before).find((l) => l.startsWith('kept ')), `the kept ${name}`);
  return JSON.parse(line.slice(5));
}

async function guest(name, options) {
  const page = await (await browser.newContext(options)).newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(host.url);
  await waitFor(async () => (await page.textContent('#chat-state')) === '● connected', `${name}'s chat socket`);
  await page.fill('#name-input', name);
  await page.press('#name-input', 'Enter');
  await waitFor(async () => (await page.textContent('#name-button')) === name, `${name}'s name`);
  return page;
}

const desktop = { viewport: { width: 1280, height: 800 } };
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

async function openApp(page, kind) {
  await page.click(page.viewportSize().width < 600 ? '#tabs .plus' : '#chips .plus');
  await page.click(`#picker-kinds button[data-kind="${kind}"]`);
}

async function showWindow(page, id) {
  const win = `.app-window[data-id="${id}"]`;
  if (await page.isHidden(win)) await page.click(`#tabs .tab[data-id="${id}"]`).catch(() => {});
  await page.waitForSelector(`${win} .fz-pad`);
  return win;
}

const padLines = (page, win) => page.$eval(`${win} .fz-pad`, (el) => Number(el.dataset.lines));

// A stroke across the canvas from (x0, y0) to (x1, y1), fractions of the canvas box.
async function mouseStroke(page, win, [x0, y0], [x1, y1]) {
  const box = await page.$eval(`${win} .fz-pad canvas`, (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  await page.mouse.move(box.x + box.w * x0, box.y + box.h * y0);
  await page.mouse.down();
  for (let i = 1; i <= 10; i += 1) {
    await page.mouse.move(box.x + box.w * (x0 + ((x1 - x0) * i) / 10), box.y + box.h * (y0 + ((y1 - y0) * i) / 10));
  }
  await page.mouse.up();
}

async function fingerStroke(page, win, [x0, y0], [x1, y1]) {
  const box = await page.$eval(`${win} .fz-pad canvas`, (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  const cdp = await page.context().newCDPSession(page);
  const at = (t) => [{ x: box.x + box.w * (x0 + (x1 - x0) * t), y: box.y + box.h * (y0 + (y1 - y0) * t) }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
  for (let i = 1; i <= 10; i += 1) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(i / 10) });
    await new Promise((resolve) => setTimeout(resolve, 15));
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

const logHas = (page, text) => page.$$eval('#log li', (items, t) => items.some((li) => li.textContent.includes(t)), text);

test('two guests draw graffiti, undo, clear, and a minute later the wall goes to the reel', async () => {
  const ann = await guest('Ann', desktop);
  const bo = await guest('Bo', phone);
  await openApp(ann, 'graffiti');
  await ann.waitForSelector('.app-window .fz-pad');
  const id = await ann.$eval('.app-window', (w) => w.dataset.id);
  const annWin = await showWindow(ann, id);
  const boWin = await showWindow(bo, id);
  assert.equal(await bo.$eval(`${boWin} .fz-pad canvas`, (c) => getComputedStyle(c).touchAction), 'none');

  await mouseStroke(ann, annWin, [0.2, 0.3], [0.6, 0.4]);
  await fingerStroke(bo, boWin, [0.3, 0.6], [0.7, 0.7]);
  for (const [page, win] of [[ann, annWin], [bo, boWin]]) {
    await waitFor(async () => (await padLines(page, win)) >= 2, 'both lines on both pages');
  }
  const scrolled = await bo.evaluate(() => window.scrollY);
  assert.equal(scrolled, 0, 'a finger draws without scrolling');
  await ann.screenshot({ path: join(outDir, 'graffiti-desktop.png') });
  await bo.screenshot({ path: join(outDir, 'graffiti-phone.png') });

  // Undo takes only Ann's line, for everyone.
  const boLines = await padLines(bo, boWin);
  await ann.click(`${annWin} .fz-pad-tools button:text("undo")`);
  await waitFor(async () => (await padLines(bo, boWin)) < boLines, "Ann's undo on Bo's page");
  assert.ok((await padLines(bo, boWin)) >= 1);

  // Clearing asks first.
  await bo.click(`${boWin} .fz-pad-tools button:text("clear")`);
  await bo.waitForSelector(`${boWin} .fz-pad-tools button:text("clear all?")`);
  assert.ok((await padLines(ann, annWin)) >= 1);
  await bo.click(`${boWin} .fz-pad-tools button:text("clear all?")`);
  for (const [page, win] of [[ann, annWin], [bo, boWin]]) {
    await waitFor(async () => (await padLines(page, win)) === 0, 'a clear wall');
  }
  await waitFor(() => logHas(ann, 'Bo wiped the graffiti off'), 'the wipe in the chat');

  // A real minute after the next first line, the drawing fades and the reel has a page.
  await mouseStroke(ann, annWin, [0.1, 0.1], [0.9, 0.9]);
  await waitFor(async () => (await padLines(bo, boWin)) >= 1, 'the new drawing');
  await waitFor(async () => (await ann.$eval(`${annWin} .fz-pad canvas`, (c) => c.style.opacity)) === '0', 'the fade', 75000, 50);
  await waitFor(async () => (await padLines(ann, annWin)) === 0, 'the faded wall', 5000);
  const reel = await kept('reel');
  assert.equal(reel.length, 1);
  assert.deepEqual(reel[0].by, ['Ann']);
  assert.ok(reel[0].ref.startsWith('asset:'));
  const fetched = await bo.evaluate(async (url) => {
    const r = await fetch(url);
    return { status: r.status, type: r.headers.get('content-type'), text: await r.text() };
  }, `img/${reel[0].ref.slice(6)}`);
  assert.equal(fetched.status, 200);
  assert.equal(fetched.type, 'image/svg+xml');
  assert.ok(fetched.text.startsWith('<svg'));

  // The reel viewer shows the picture read-only: Ann steps with "Next", Bo swipes.
  await openApp(ann, 'reel');
  const reelWin = '.app-window[data-name="reel"]';
  await ann.waitForSelector(`${reelWin} .fz-panel`);
  assert.equal(await ann.textContent(`${reelWin} .fz-big`), 'Graffiti Reel');
  await ann.click(`${reelWin} button:text("Next ›")`);
  await ann.waitForSelector(`${reelWin} .reel-img`);
  assert.ok((await ann.getAttribute(`${reelWin} .reel-img`, 'src')).endsWith(`/img/${reel[0].ref.slice(6)}`));
  assert.match(await ann.textContent(`${reelWin} .reel-by`), /^Drawn by Ann, [A-Z][a-z]{2} \d{1,2}, \d{1,2}:\d\d [AP]M$/);
  await waitFor(() => ann.$eval(`${reelWin} .reel-img`, (img) => img.complete && img.naturalWidth > 0), 'the picture loaded');
  const reelId = await ann.$eval(reelWin, (w) => w.dataset.id);
  await waitFor(() => bo.$(`#tabs .tab[data-id="${reelId}"]`), 'the reel for Bo');
  if (await bo.isHidden(`${reelWin} .fz-panel`)) await bo.click(`#tabs .tab[data-id="${reelId}"]`);
  await bo.waitForSelector(`${reelWin} .fz-panel`);
  const panel = await bo.$eval(`${reelWin} .fz-panel`, (p) => { const r = p.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  const cdp = await bo.context().newCDPSession(bo);
  const y = panel.y + panel.h / 2;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: panel.x + panel.w * 0.8, y }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: panel.x + panel.w * 0.5, y }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
  await bo.waitForSelector(`${reelWin} .reel-img`);
  await ann.screenshot({ path: join(outDir, 'reel-desktop.png') });
  await bo.screenshot({ path: join(outDir, 'reel-phone.png') });
  assert.deepEqual([...ann.errors, ...bo.errors], []);
  await ann.context().close();
  await bo.context().close();
});

test('three guests play Sketch to the end of the game', async () => {
  const names = ['Cy', 'Di', 'Ed'];
  const pages = [];
  for (const [i, name] of names.entries()) pages.push(await guest(name, i === 1 ? phone : desktop));
  await openApp(pages[0], 'sketch');
  await pages[0].waitForSelector('.app-window .fz-lobby');
  const id = await pages[0].$eval('.app-window:has(.fz-lobby)', (w) => w.dataset.id);
  const win = `.app-window[data-id="${id}"]`;
  for (const page of pages) {
    if (await page.isHidden(win)) await page.click(`#tabs .tab[data-id="${id}"]`).catch(() => {});
    await page.waitForSelector(`${win} .fz-lobby`);
    await page.click(`${win} button:text("Join Sketch")`);
  }
  await waitFor(async () => (await pages[0].textContent(`${win} .fz-lobby`)).includes('Playing: Cy, Di, Ed'), 'three players');
  await pages[0].click(`${win} button:text("Start now")`);

  for (let turn = 0; turn < 6; turn += 1) {
    // The drawer's card names the word; everyone else sees the hint and guesses it.
    const drawer = await waitFor(async () => {
      for (const page of pages) {
        const big = await page.$eval(`${win} .fz-tr .fz-big`, (b) => b.textContent).catch(() => '');
        if (big.startsWith('Draw: ')) return { page, word: big.slice(6).toLowerCase() };
      }
      return null;
    }, `the drawer of turn ${turn + 1}`);
    await mouseStroke(drawer.page, win, [0.3, 0.3], [0.6, 0.5]).catch(() => {});
    for (const page of pages) {
      if (page === drawer.page) continue;
      const hint = await page.textContent(`${win} .fz-tr .fz-big`);
      assert.ok(!hint.toLowerCase().includes(drawer.word), 'a guesser never sees the word');
      await page.fill(`${win} .fz-tr input`, drawer.word);
      await page.press(`${win} .fz-tr input`, 'Enter');
    }
    if (turn === 0) {
      await pages[1].waitForSelector(`${win} :text("It was ${drawer.word}")`);
      await pages[1].screenshot({ path: join(outDir, 'sketch-phone.png') });
      await pages[0].screenshot({ path: join(outDir, 'sketch-desktop.png') });
    }
    await waitFor(async () => (await pages[0].textContent(`${win} .fz-tr`)).includes('Next turn soon'), 'the reveal');
    if (turn < 5) await waitFor(async () => (await pages[0].textContent(`${win} .fz-tr`)).includes('Next turn soon') === false, 'the next turn', 10000);
  }
  await waitFor(async () => (await pages[0].textContent(`${win} .fz-tr`)).includes('Game over'), 'game over', 10000);
  await pages[0].screenshot({ path: join(outDir, 'sketch-over.png') });
  // Every turn gives its two guessers 4 and 3 and its drawer 2.
  const total = await pages[0].$$eval(`${win} .fz-tr td.fz-score`, (cells) => cells.reduce((sum, c) => sum + Number(c.textContent), 0));
  assert.equal(total, 6 * (4 + 3 + 2));
  for (const page of pages) assert.deepEqual(page.errors, []);
});
