// The guest page's activity windows in Chromium, against a party played by the test
// (guest_desk_fixture.mjs): the picker, opening and closing for everyone, windows moved, sized,
// filled, hidden and faded for oneself, stacking, the script's hooks and context, late and
// failing scripts, hostile texts, the phone's tabs, and the end of the session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, waitFor } from '../support/chromium.mjs';
import { openParty, pollInfo, placeOf } from './guest_desk_fixture.mjs';

const outDir = process.env.FIZZMOOT_TEST_OUTPUT || join(tmpdir(), 'fizzmoot-web-output');
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
let browser;

// Records every hook call in window.probe.calls as [id, hook, ...arguments].
const PROBE = `
export default function start(ctx, view) {
  const probe = window.probe || (window.probe = { calls: [], ctx: {} });
  const id = ctx.send && ctx.layer.closest('.app-window').dataset.id;
  probe.ctx[id] = ctx;
  probe.calls.push([id, 'start', view]);
  ctx.layer.textContent = 'probe ' + id;
  const hook = (name) => (...args) => probe.calls.push([id, name, ...args]);
  return { view: hook('view'), message: hook('message'), said: hook('said'), resize: hook('resize'), stop: hook('stop') };
}`;
const BROKEN = 'export default function start() { throw new Error("the probe broke"); }';
const probeInfo = (id, extra = {}) => ({ id, name: 'probe', script: 'probe', title: 'Probe', icon: 'x', glass: false,
  size: 'big', by: '', view: { n: id }, ...extra });
const calls = (page, id, hook) => page.evaluate(([i, h]) => (window.probe ? window.probe.calls : [])
  .filter((c) => c[0] === String(i) && (!h || c[1] === h)), [id, hook]);

before(async () => {
  mkdirSync(outDir, { recursive: true });
  browser = await launchChromium();
});
after(async () => { await browser?.close(); });

test('a guest picks a poll, asks, votes and closes it through the window', async () => {
  const party = await openParty(browser, { viewport: DESKTOP });
  const { page } = party;
  await page.click('#chips .plus');
  assert.equal(await page.textContent('#picker-head'), 'Open an app for everyone');
  const entries = await page.$$eval('#picker-kinds button', (list) => list.map((b) => ({
    text: b.textContent, title: b.title, disabled: b.disabled })));
  assert.equal(entries.length, 21);
  assert.deepEqual(entries[10], { text: 'Spies 4+', title: 'Needs 4 players', disabled: false });
  assert.deepEqual(entries[12], { text: 'Polls', title: '', disabled: false });
  await waitFor(() => page.$('#picker-kinds button[data-kind="poll"] svg'), 'the icons');
  await page.click('#picker-kinds button[data-kind="poll"]');
  assert.deepEqual(party.sentOf('app_open'), [{ type: 'app_open', name: 'poll' }]);
  assert.ok(await page.isHidden('#picker'));

  party.send({ type: 'apps', op: 'open', app: pollInfo(1, { view: { canAsk: true } }) });
  const win = '.app-window[data-id="1"]';
  await page.waitForSelector(`${win} .poll-ask`);
  assert.equal(await page.getAttribute(`${win} .app-title`, 'title'), 'Polls, opened by Ann');
  const place = await placeOf(page, 1);
  assert.ok(Math.abs(place.x - 0.6) < 0.01 && Math.abs(place.w - 0.38) < 0.01, JSON.stringify(place));

  const inputs = await page.$$(`${win} .poll-ask input`);
  await inputs[0].fill('  Pizza or <b>tacos</b>?  ');
  await inputs[1].fill('Pizza');
  await inputs[3].fill('Tacos');
  await page.click(`${win} .poll-ask button`);
  assert.deepEqual(party.sentOf('app').at(-1), { kind: 'ask', question: 'Pizza or <b>tacos</b>?', options: ['Pizza', 'Tacos'], type: 'app', id: 1 });

  const poll = { question: 'Pizza or <b>tacos</b>?', options: ['Pizza', 'Tacos'], counts: [0, 0], by: 'Ann', open: true,
    left: 59, choice: -1, mine: true };
  party.send({ type: 'app', id: 1, kind: 'view', view: { canAsk: false, poll } });
  await page.waitForSelector(`${win} .poll-options`);
  assert.equal(await page.textContent(`${win} .fz-big`), 'Pizza or <b>tacos</b>?');
  assert.equal(await page.$$eval(`${win} b`, (found) => found.length), 0);
  assert.match(await page.textContent(`${win} .fz-content`), /Closes in 0:5\d/);
  await page.click(`${win} .poll-options li:nth-child(2) button`);
  assert.deepEqual(party.sentOf('app').at(-1), { kind: 'vote', i: 1, type: 'app', id: 1 });
  party.send({ type: 'app', id: 1, kind: 'view', view: { canAsk: false, poll: { ...poll, counts: [2, 1], choice: 1 } } });
  await waitFor(async () => (await page.$$eval(`${win} .poll-count`, (c) => c.map((x) => x.textContent))).join() === '2,1', 'the counts');
  assert.ok(await page.$eval(`${win} .poll-options li:nth-child(2) button`, (b) => b.classList.contains('fz-on')));
  await page.click(`${win} button:text("Close it")`);
  assert.deepEqual(party.sentOf('app').at(-1), { kind: 'close', type: 'app', id: 1 });
  party.send({ type: 'app', id: 1, kind: 'view', view: { canAsk: true, poll: { ...poll, counts: [2, 1], open: false, left: 0 } } });
  await page.waitForSelector(`${win} :text("Closed.")`);
  assert.ok(await page.$eval(`${win} .poll-options button`, (b) => b.disabled));
  await page.screenshot({ path: join(outDir, 'desk-poll-desktop.png') });

  // Closing is for everyone: the close button asks, the host's "close" removes the window.
  await page.click(`${win} .app-close`);
  assert.deepEqual(party.sentOf('app_close'), [{ type: 'app_close', id: 1 }]);
  party.send({ type: 'apps', op: 'close', id: 1 });
  await page.waitForSelector(win, { state: 'detached' });
  assert.deepEqual(party.errors, []);
  await page.context().close();
});

test('windows move, resize, fill, fade, hide and stack for this guest alone', async () => {
  const party = await openParty(browser, { viewport: DESKTOP, scripts: { probe: PROBE },
    init: () => localStorage.setItem('fizzmootGlass', '{"probe": 0.3, "poll": "thick"}') });
  const { page } = party;
  party.send({ type: 'apps', op: 'open', app: probeInfo(1) });
  party.send({ type: 'apps', op: 'open', app: pollInfo(2) });
  await page.waitForSelector('.app-window[data-id="1"] .app-body:text("probe 1")');
  await page.waitForSelector('.app-window[data-id="2"] .poll-ask');
  const first = await placeOf(page, 1);
  assert.ok(Math.abs(first.x - 0.08) < 0.01 && Math.abs(first.y - 0.06) < 0.01, JSON.stringify(first));
  assert.equal(await page.inputValue('.app-window[data-id="1"] .app-solid'), '30');
  assert.equal(await page.inputValue('.app-window[data-id="2"] .app-solid'), '60', 'an unreadable solidity gives 0.6');

  // The later window is in front; pressing the older one brings it forward.
  const z = (id) => page.$eval(`.app-window[data-id="${id}"]`, (w) => Number(w.style.zIndex));
  assert.ok(await z(2) > await z(1));
  await page.click('.app-window[data-id="1"] .app-body', { position: { x: 20, y: 200 } });
  assert.ok(await z(1) > await z(2));
  assert.ok(await z(1) > 100000);

  // Drag the bar: the window moves and stays inside the desk.
  const bar = await page.$('.app-window[data-id="1"] .app-title');
  const box = await bar.boundingBox();
  await page.mouse.move(box.x + 10, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x - 400, box.y + 2000, { steps: 4 });
  await page.mouse.up();
  const dragged = await placeOf(page, 1);
  assert.ok(dragged.x < 0.005 && Math.abs(dragged.y + dragged.h - 1) < 0.005, JSON.stringify(dragged));

  // The bottom-right corner resizes, down to 180 × 120 pixels.
  const grip = await (await page.$('.app-window[data-id="1"] .grip.se')).boundingBox();
  await page.mouse.move(grip.x + 8, grip.y + 8);
  await page.mouse.down();
  await page.mouse.move(grip.x - 2000, grip.y - 2000, { steps: 4 });
  await page.mouse.up();
  const small = await placeOf(page, 1);
  assert.ok(Math.abs(small.px - 180) < 1.5 && Math.abs(small.py - 120) < 1.5, JSON.stringify(small));
  await waitFor(async () => (await calls(page, 1, 'resize')).length > 0, 'the resize hook');

  // A double-click fills the desk; another gives the window its place back.
  await page.dblclick('.app-window[data-id="1"] .app-title');
  const filled = await placeOf(page, 1);
  assert.ok(filled.x === 0 && filled.y === 0 && Math.abs(filled.w - 1) < 0.001 && Math.abs(filled.h - 1) < 0.001);
  await page.dblclick('.app-window[data-id="1"] .app-title');
  assert.ok(Math.abs((await placeOf(page, 1)).px - 180) < 1.5);

  // The solidity slider is kept per activity name.
  await page.$eval('.app-window[data-id="2"] .app-solid', (s) => { s.value = '25'; s.dispatchEvent(new Event('input')); });
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('fizzmootGlass'))), { probe: 0.3, poll: 0.25 });
  assert.equal(await page.$eval('.app-window[data-id="2"]', (w) => w.style.getPropertyValue('--solid')), '0.25');

  // Hiding is for this guest: nothing is sent, the chip shows it again.
  const before = party.sent.length;
  await page.click('.app-window[data-id="2"] .app-hide');
  assert.ok(await page.isHidden('.app-window[data-id="2"]'));
  assert.ok(await page.$eval('#chips .chip[data-id="2"]', (c) => c.classList.contains('off')));
  await page.click('#chips .chip[data-id="2"]');
  assert.ok(await page.isVisible('.app-window[data-id="2"]'));
  assert.equal(party.sent.length, before);
  await page.context().close();
});

test('scripts get their context and hooks, late starts are dropped and failures stay in their window', async () => {
  let releaseSlow;
  const slowGate = new Promise((resolve) => { releaseSlow = resolve; });
  const party = await openParty(browser, { viewport: DESKTOP, scripts: {
    probe: PROBE, broken: BROKEN,
    slow: async (route) => { await slowGate; await route.fulfill({ status: 200, contentType: 'text/javascript', body: PROBE }); },
  } });
  const { page } = party;
  party.send({ type: 'apps', op: 'open', app: probeInfo(1) });
  party.send({ type: 'apps', op: 'open', app: probeInfo(2, { name: 'graffiti', script: 'probe', glass: true, size: 'full' }) });
  await waitFor(async () => (await calls(page, 2, 'start')).length === 1, 'both scripts started');
  assert.deepEqual((await calls(page, 1, 'start'))[0], ['1', 'start', { n: 1 }]);

  // The context.
  const ctx = await page.evaluate(() => {
    const c = window.probe.ctx[1];
    c.send({ kind: 'poke', id: 99, type: 'x' });
    c.open('poll');
    c.close();
    const inner = c.videoBox();
    const glass = window.probe.ctx[2].videoBox();
    const video = document.getElementById('video').getBoundingClientRect();
    const layer = window.probe.ctx[2].layer.getBoundingClientRect();
    return { base: c.base, me: c.me(), now: c.now(), inner, glass, layerW: c.layer.clientWidth, layerH: c.layer.clientHeight,
      videoLeft: video.left - layer.left, videoW: video.width };
  });
  assert.deepEqual(party.sent.slice(-3), [{ kind: 'poke', id: 1, type: 'app' }, { type: 'app_open', name: 'poll' },
    { type: 'app_close', id: 1 }]);
  assert.equal(ctx.base, '/k3yk3yk3yk3yk3yk3yk3yk');
  assert.deepEqual(ctx.me, { id: 7, name: '' });
  assert.deepEqual(ctx.now, { position: null, page: null });
  assert.ok(Math.abs(ctx.inner.w / ctx.inner.h - 16 / 9) < 0.01 && Math.abs(ctx.inner.w - Math.min(ctx.layerW, ctx.layerH * 16 / 9)) < 1);
  assert.ok(Math.abs(ctx.glass.w - Math.min(ctx.videoW, (ctx.glass.h * 16) / 9)) < 1);

  // Views, events and chat lines reach their own window's hooks.
  party.send({ type: 'app', id: 1, kind: 'view', view: { n: 'new' } });
  party.send({ type: 'app', id: 2, kind: 'stroke', n: 3 });
  party.send({ type: 'app', id: 9, kind: 'view', view: {} });
  party.send({ type: 'app', id: '1', kind: 'view', view: { n: 'text id' } });
  party.send({ type: 'msg', name: 'Ann', text: 'hi <i>all</i>', at: 1 });
  await waitFor(async () => (await calls(page, 2, 'said')).length === 1, 'the said hook');
  assert.deepEqual(await calls(page, 1, 'view'), [['1', 'view', { n: 'new' }]]);
  assert.deepEqual(await calls(page, 2, 'message'), [['2', 'message', { type: 'app', id: 2, kind: 'stroke', n: 3 }]]);
  assert.deepEqual(await calls(page, 1, 'said'), [['1', 'said', 'Ann', 'hi <i>all</i>']]);

  // A script that loads after its window closed never starts; one that throws or is missing
  // shows an error in its own window only.
  party.send({ type: 'apps', op: 'open', app: probeInfo(3, { script: 'slow' }) });
  party.send({ type: 'apps', op: 'open', app: probeInfo(4, { script: 'broken', title: 'Broken' }) });
  party.send({ type: 'apps', op: 'open', app: probeInfo(5, { script: 'missing', title: 'Missing' }) });
  party.send({ type: 'apps', op: 'open', app: probeInfo(6, { script: '../probe', title: 'Odd' }) });
  await page.waitForSelector('.app-window[data-id="4"] .app-error:text("Broken could not start: the probe broke")');
  await page.waitForSelector('.app-window[data-id="5"] .app-error:text("Missing could not load")');
  await page.waitForSelector('.app-window[data-id="6"] .app-error:text("Odd could not load: this app has no page")');
  party.send({ type: 'apps', op: 'close', id: 3 });
  await page.waitForSelector('.app-window[data-id="3"]', { state: 'detached' });
  releaseSlow();
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  party.send({ type: 'apps', op: 'open', app: probeInfo(7) });
  await waitFor(async () => (await calls(page, 7, 'start')).length === 1, 'a later script');
  assert.deepEqual(await calls(page, 3), []);
  assert.ok(await page.isHidden('.app-window[data-id="1"] .app-error'));

  // Closing calls stop before the window goes; a new hello closes the windows it leaves out.
  party.send({ type: 'apps', op: 'close', id: 1 });
  await page.waitForSelector('.app-window[data-id="1"]', { state: 'detached' });
  assert.deepEqual((await calls(page, 1)).map((c) => c[1]).slice(-1), ['stop']);
  party.send({ type: 'hello', history: [], online: [], you: 7, kinds: [], apps: [probeInfo(2, { name: 'graffiti', script: 'probe', glass: true, size: 'full', view: { n: 'again' } })] });
  await waitFor(async () => (await page.$$('.app-window')).length === 1, 'the windows of the hello');
  assert.deepEqual((await calls(page, 2, 'view')).at(-1), ['2', 'view', { n: 'again' }]);
  assert.deepEqual(await calls(page, 7, 'stop'), [['7', 'stop']]);
  assert.deepEqual(party.errors, []);
  await page.context().close();
});

test('hostile names and titles stay text, and eight open activities disable the picker', async () => {
  const markup = '<img src=x onerror="window.pwned=1">\u0007\u202e';
  const emoji = '😀'.repeat(10000);
  const party = await openParty(browser, { viewport: DESKTOP, scripts: { probe: PROBE } });
  const { page } = party;
  for (let id = 1; id <= 8; id += 1) {
    party.send({ type: 'apps', op: 'open', app: probeInfo(id, { title: id === 1 ? markup + emoji : `Probe ${id}`, by: markup, icon: markup }) });
  }
  await waitFor(async () => (await page.$$('.app-window')).length === 8, 'eight windows');
  assert.equal(await page.textContent('.app-window[data-id="1"] .app-title'), markup + emoji);
  assert.equal(await page.getAttribute('.app-window[data-id="2"] .app-title', 'title'), `Probe 2, opened by ${markup}`);
  assert.equal(await page.$$eval('#app img', (found) => found.length), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  const bar = await page.$eval('.app-window[data-id="1"] .app-bar', (b) => b.getBoundingClientRect().height);
  assert.ok(bar < 60, `the bar stays one line (${bar}px)`);

  await page.click('#chips .plus');
  assert.equal(await page.textContent('#picker-head'), '8 apps are open: close one first');
  assert.ok(await page.$$eval('#picker-kinds button', (list) => list.every((b) => b.disabled)));
  await page.click('#picker-kinds button[data-kind="poll"]', { force: true });
  assert.deepEqual(party.sentOf('app_open'), []);
  party.send({ type: 'apps', op: 'close', id: 8 });
  await waitFor(async () => (await page.textContent('#picker-head')) === 'Open an app for everyone', 'room again');
  assert.ok(await page.$$eval('#picker-kinds button', (list) => list.every((b) => !b.disabled)));
  await page.screenshot({ path: join(outDir, 'desk-eight-desktop.png') });
  assert.deepEqual(party.errors, []);
  await page.context().close();
});

test('on a phone, tabs put one window in the chat\'s place, and the end clears the desk', async () => {
  const party = await openParty(browser, { viewport: PHONE, scripts: { probe: PROBE } });
  const { page } = party;
  assert.equal(await page.getAttribute('#app', 'data-mode'), 'stacked');
  party.send({ type: 'apps', op: 'open', app: pollInfo(1) });
  party.send({ type: 'apps', op: 'open', app: probeInfo(2, { name: 'graffiti', glass: true, size: 'full' }) });
  await waitFor(async () => (await page.$$eval('#tabs button', (t) => t.map((b) => b.textContent || b.getAttribute('aria-label')))).join('|') ===
    'Chat|Polls|Probe|Open an app for everyone', 'the tabs');
  assert.ok(await page.isHidden('.app-window[data-id="1"]'));
  assert.ok(await page.isVisible('.app-window[data-id="2"]'), 'see-through windows stay over the video');
  assert.ok(await page.isVisible('#chat'));

  await page.click('#tabs .tab[data-id="1"]');
  await page.waitForSelector('.app-window[data-id="1"] .poll-ask');
  const [win, chat] = await page.evaluate(() => [document.querySelector('.app-window[data-id="1"]'), document.getElementById('chat')]
    .map((e) => { const r = e.getBoundingClientRect(); return { top: r.top, height: r.height, width: r.width }; }));
  assert.ok(Math.abs(win.top - chat.top) < 2 && Math.abs(win.height - chat.height) < 2 && Math.abs(win.width - 390) < 2,
    JSON.stringify({ win, chat }));
  await page.screenshot({ path: join(outDir, 'desk-poll-phone.png') });
  await page.click('.app-window[data-id="1"] .app-hide');
  assert.ok(await page.isHidden('.app-window[data-id="1"]'));
  assert.ok(await page.$eval('#tabs .tab:first-child', (t) => t.classList.contains('chosen')));
  await page.click('#tabs .plus');
  assert.ok(await page.isVisible('#picker'));
  await page.click('#picker-close');

  // The host leaves: every window stops and goes.
  party.close(1001);
  await page.waitForSelector('#ended:not([hidden])');
  assert.equal(await page.$$eval('.app-window', (w) => w.length), 0);
  assert.deepEqual(await calls(page, 2, 'stop'), [['2', 'stop']]);
  assert.equal(await page.$$eval('#tabs button, #chips button', (b) => b.length), 0);
  assert.deepEqual(party.errors, []);
  await page.context().close();
});
