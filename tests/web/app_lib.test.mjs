// The activity pages' toolkit (host_web/apps/lib.js) on a test page with a made-up context:
// elements, the mounted panel that keeps typed text and focus across redraws, notes,
// countdowns, confetti, inputs that keep their keys, the score board and the lobby card.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, waitFor } from '../support/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
let browser, page;

before(async () => {
  browser = await launchChromium();
  page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
  await page.route('http://lib.test/**', (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/apps/lib.js') {
      return route.fulfill({ contentType: 'text/javascript', body: readFileSync(join(root, 'host_web/apps/lib.js'), 'utf8') });
    }
    return route.fulfill({ contentType: 'text/html', body: '<!doctype html><div id="layer" style="position:relative;width:600px;height:400px"></div>' });
  });
  await page.goto('http://lib.test/');
  // The made-up context: what the page would send is kept in window.sent.
  await page.evaluate(async () => {
    window.lib = await import('/apps/lib.js');
    window.sent = [];
    window.me = { id: 3, name: 'Ann' };
    window.ctx = { layer: document.getElementById('layer'), send: (m) => window.sent.push(m), me: () => window.me };
    window.keys = [];
    document.addEventListener('keydown', (e) => window.keys.push(e.key));
  });
});
after(async () => { await browser?.close(); });

const fresh = () => page.evaluate(() => { window.ctx.layer.replaceChildren(); window.sent.length = 0; window.keys.length = 0; });

test('h builds elements with handlers, styles, classes and flattened text children', async () => {
  const built = await page.evaluate(() => {
    let clicks = 0;
    const node = window.lib.h('div', { class: ['a', null, 'b'], style: { color: 'red' }, title: '<i>x</i>', hidden: false,
      'data-n': 5, disabled: true, onclick: 'window.bad = 1', on: { click: () => { clicks += 1; } } },
    'one', ['<b>two</b>', [null, undefined, false, '', 3]], window.lib.h('span', null, 'four'));
    node.click();
    return { html: node.outerHTML, clicks, bad: window.bad };
  });
  assert.equal(built.html, '<div class="a b" title="&lt;i&gt;x&lt;/i&gt;" data-n="5" disabled="" style="color: red;">one&lt;b&gt;two&lt;/b&gt;3<span>four</span></div>');
  assert.equal(built.clicks, 1);
  assert.equal(built.bad, undefined);
});

test('a mounted panel redraws from views and keeps what is typed and the focus', async () => {
  await fresh();
  await page.evaluate(() => {
    const { h, mount, input } = window.lib;
    window.panel = mount(window.ctx, 'tr', (view, kit) => [h('p', { class: 'count' }, `count ${view.n}`),
      input(kit, 'guess', 'Guess', (text) => kit.send({ kind: 'guess', text }), { max: 10 })]);
    window.panel.draw({ n: 1 });
  });
  assert.ok(await page.$eval('#layer .fz-panel', (p) => p.classList.contains('fz-tr')));
  await page.click('#layer input');
  await page.keyboard.type('hel');
  await page.evaluate(() => window.panel.draw({ n: 2 }));
  assert.equal(await page.textContent('#layer .count'), 'count 2');
  assert.equal(await page.inputValue('#layer input'), 'hel');
  assert.ok(await page.$eval('#layer input', (i) => document.activeElement === i));
  await page.keyboard.type('lo world');
  assert.equal(await page.inputValue('#layer input'), 'hello worl', 'at most 10 characters');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.sent), [{ kind: 'guess', text: 'hello worl' }]);
  assert.equal(await page.inputValue('#layer input'), '');
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.sent.length), 1, 'blank text is not sent');
  assert.deepEqual(await page.evaluate(() => window.keys), [], "the page's shortcuts never see the field's keys");

  await page.evaluate(() => window.panel.kit.note('Not <b>that</b>'));
  assert.equal(await page.textContent('#layer .fz-note'), 'Not <b>that</b>');
  assert.ok(await page.isVisible('#layer .fz-note'));
  await waitFor(() => page.isHidden('#layer .fz-note'), 'the note to go', 4000);
});

test('countdowns show minutes and seconds and count down; confetti falls and goes', async () => {
  await fresh();
  const shown = await page.evaluate(() => {
    const { timer } = window.lib;
    const spans = [timer(65), timer(3725), timer(-4), timer('soon'), timer(2.2)];
    window.ctx.layer.append(...spans);
    window.spans = spans;
    return spans.map((s) => s.textContent);
  });
  assert.deepEqual(shown, ['1:05', '62:05', '0:00', '0:00', '0:03']);
  await waitFor(async () => (await page.evaluate(() => window.spans[4].textContent)) === '0:02', 'the countdown to move', 3000);
  await waitFor(async () => (await page.evaluate(() => window.spans[4].textContent)) === '0:00', 'the countdown to end', 4000);

  assert.equal(await page.evaluate(() => window.lib.confetti(window.ctx, 12).children.length), 12);
  assert.equal(await page.$$eval('#layer .fz-confetti i', (p) => p.length), 12);
  await waitFor(async () => (await page.$$('#layer .fz-confetti')).length === 0, 'the confetti to go', 5000);
});

test('buttons, fields and the score board', async () => {
  await fresh();
  const result = await page.evaluate(() => {
    const { button, field, board, mount } = window.lib;
    let pressed = 0;
    const on = button('Pick', () => { pressed += 1; }, { on: true });
    const off = button('Nope', () => { pressed += 10; }, { disabled: true });
    window.ctx.layer.append(on, off);
    on.click();
    off.click();
    const { kit } = mount(window.ctx, 'cover', () => null);
    const a = field(kit, 'k', 'Type', { max: 5, size: 8 });
    const b = field(kit, 'k', 'Type');
    const table = board([{ name: '<b>Bo</b>', score: 3 }, { name: 'Al', score: -1 }]);
    return { pressed, onClass: on.className, same: a === b, max: a.maxLength, size: a.size,
      rows: [...table.querySelectorAll('tr')].map((tr) => tr.textContent), caption: table.caption.textContent,
      titled: board([{ name: 'X', score: 1 }], 'Points').caption.textContent, empty: [board([]), board(null)] };
  });
  assert.deepEqual(result, { pressed: 1, onClass: 'fz-on', same: true, max: 5, size: 8, rows: ['<b>Bo</b>3', 'Al-1'],
    caption: 'Scores', titled: 'Points', empty: [null, null] });
});

test('the lobby card for each kind of guest', async () => {
  await fresh();
  const players = [{ id: 1, name: 'Bo', score: 0 }, { id: 3, name: 'Ann', score: 0 }];
  const cases = [
    { name: 'unnamed', view: { players: [], min: 2, max: 4, left: 0, in: false, named: false },
      want: ['Spies', 'Find them.', 'Type your name in the chat to play.', 'Nobody has joined yet.', 'Waiting for 2 more players (up to 4).'] },
    { name: 'joined, waiting', view: { players: players.slice(1), min: 2, max: 0, left: 0, in: true, named: true },
      want: ['Spies', 'Find them.', "You're in. Start now Leave", 'Playing: Ann', 'Waiting for 1 more player.'], buttons: { 'Start now': true, Leave: false } },
    { name: 'joined, counting down', view: { players, min: 2, max: 4, left: 9, in: true, named: true },
      want: ['Spies', 'Find them.', "You're in. Start now Leave", 'Playing: Bo, Ann', 'Starting in 0:09 (or press Start now)'], buttons: { 'Start now': false } },
    { name: 'full', view: { players, min: 2, max: 2, left: 0, in: false, named: true },
      want: ['Spies', 'Find them.', 'The game is full; you can watch.', 'Playing: Bo, Ann'] },
    { name: 'anyone else', view: { players: players.slice(0, 1), min: 2, max: 4, left: 0, in: false, named: true },
      want: ['Spies', 'Find them.', 'Join Spies', 'Playing: Bo', 'Waiting for 1 more player (up to 4).'] },
  ];
  for (const c of cases) {
    const got = await page.evaluate((view) => {
      const { kit } = window.lib.mount(window.ctx, 'cover', () => null);
      const card = window.lib.lobby(view, kit, 'Spies', 'Find them.');
      const buttons = Object.fromEntries([...card.querySelectorAll('button')].map((b) => [b.textContent, b.disabled]));
      return { lines: [...card.children].map((child) => child.textContent), buttons };
    }, c.view);
    assert.deepEqual(got.lines, c.want, c.name);
    for (const [label, disabled] of Object.entries(c.buttons || {})) assert.equal(got.buttons[label], disabled, `${c.name}: ${label}`);
  }
  await fresh();
  await page.evaluate(() => {
    const kit = { send: (m) => window.ctx.send(m), me: () => window.ctx.me() };
    window.ctx.layer.append(window.lib.lobby({ players: [], min: 1, named: true }, kit, 'Tiles', ''));
  });
  await page.click('#layer button:text("Join Tiles")');
  assert.deepEqual(await page.evaluate(() => window.sent), [{ kind: 'join' }]);
});
