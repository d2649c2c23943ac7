// Werewolf, Spies, Room and Stickies end to end: four guests in Chromium, two at 1280 × 800 and two on a
// 390 × 844 phone, against the guest service with its activity host. Werewolf runs a real
// night; Spies is played to a win; Room walks two guests in; a sticky note is stuck to the
// showing document, moved by its author and taken off. Each page shows only what its own
// view carries: no wolf's counts and no hidden colours reach another guest's page.
// Screenshots go to the test output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { waitFor } from '../support/chromium.mjs';
import { serviceSuite } from '../support/guest_service.mjs';
import { openGame, closeGame, noSidewaysScroll } from '../support/app_windows.mjs';

const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, touch: true };
const NIGHT_MS = 50000;

const suite = serviceSuite({ before, after }, ['--max', '12']);
const { guest } = suite;

const text = (page, selector) => page.$eval(selector, (e) => e.textContent).catch(() => '');

// A finger on the page at (x, y), moved through `path` (pairs of pixels), then lifted.
async function finger(page, x, y, path = []) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  for (const [px, py] of path) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: px, y: py }] });
    await new Promise((resolve) => setTimeout(resolve, 15));
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

let pages = [];
const names = ['Ann', 'Bo', 'Cy', 'Di'];

async function everyone() {
  if (pages.length) return pages;
  pages = [
    await guest(DESKTOP, 'Ann'),
    await guest(PHONE, 'Bo'),
    await guest(DESKTOP, 'Cy'),
    await guest(PHONE, 'Di'),
  ];
  return pages;
}

async function joinAndStart(win, title) {
  for (const page of pages) await page.click(`${win} button:text("Join ${title}")`);
  await waitFor(async () => !(await pages[0].$eval(`${win} button:text("Start now")`, (b) => b.disabled)), 'four in');
  await pages[0].click(`${win} button:text("Start now")`);
}

async function shots(name) {
  const sizes = ['desktop', 'phone', 'desktop-2', 'phone-2'];
  for (const [i, page] of pages.entries()) await page.screenshot({ path: join(suite.outDir, `${name}-${sizes[i]}.png`) });
}

test('Werewolf: roles, a wolf\'s ballot seen by the wolf alone, and a real night to dawn', async () => {
  await everyone();
  const win = await openGame('werewolf', pages[0], pages.slice(1));
  await joinAndStart(win, 'Werewolf');
  const roles = [];
  for (const page of pages) {
    roles.push(await waitFor(async () => (await text(page, `${win} .ww-role`)) || null, 'a role'));
    assert.match(await text(page, `${win} .fz-big`), /^☾ Night \d+:\d\d$/);
  }
  const wolf = roles.findIndex((r) => r.startsWith('You are a WEREWOLF.'));
  assert.ok(wolf >= 0, roles.join(' | '));
  assert.equal(roles.filter((r) => r === 'You are a VILLAGER. Find the wolves and vote them out by day.').length, 3);
  const victim = (wolf + 1) % 4;
  await pages[wolf].click(`${win} .ww-choices button:text-is("${names[victim]}")`);
  await waitFor(async () => (await text(pages[wolf], `${win} .ww-choices`)).includes(`${names[victim]} · 1`), 'the wolf\'s count');
  await shots('werewolf-night');
  for (const [i, page] of pages.entries()) {
    if (i === wolf) continue;
    assert.ok(!(await text(page, `${win} .ww-choices`)).includes('·'), `${names[i]} sees no night counts`);
    assert.ok(!(await text(page, `${win} .ww-village`)).includes('(wolf)'), `${names[i]} sees no wolf`);
    assert.ok(await page.$$eval(`${win} .ww-choices button`, (b) => b.every((x) => x.disabled)));
  }
  for (const page of pages) {
    await waitFor(async () => (await text(page, `${win} .fz-big`)).startsWith('☀ Day 1'), 'dawn', NIGHT_MS);
    await waitFor(async () => (await text(page, `${win} .ww-news`)).includes(`Day 1: ${names[victim]} was eaten in the night. They were a villager.`), 'the news');
  }
  assert.ok((await text(pages[(victim + 1) % 4], `${win} .ww-village`)).includes(`${names[victim]} (villager)`));
  assert.equal(await pages[victim].$eval(`${win} .ww-village s`, (s) => s.textContent), `${names[victim]} (villager)`);
  await pages[(wolf + 2) % 4 === victim ? (wolf + 3) % 4 : (wolf + 2) % 4].waitForSelector(`${win} .ww-choices button:text-is("Nobody")`);
  await noSidewaysScroll(pages[1], win);
  await shots('werewolf-day');
  await closeGame(pages[0], win);
  for (const page of pages) assert.deepEqual(page.errors, []);
});

test('Spies: colours only on the spymasters\' pages, a clue, and the assassin to a win', async () => {
  await everyone();
  const win = await openGame('spies', pages[0], pages.slice(1));
  await joinAndStart(win, 'Spies');
  const who = [];
  for (const page of pages) {
    await page.waitForSelector(`${win} .spies-card`);
    who.push(await text(page, `${win} .fz-content > p.fz-dim`));
  }
  const redMaster = who.indexOf('You are on Red, the spymaster.');
  const redGuesser = who.indexOf('You are on Red.');
  assert.ok(redMaster >= 0 && redGuesser >= 0, who.join(' | '));
  for (const [i, page] of pages.entries()) {
    const edges = await page.$$eval(`${win} .spies-card`, (cards) => cards.filter((c) => /spies-edge-/.test(c.className)).length);
    assert.equal(edges, who[i].includes('spymaster') ? 25 : 0, `${names[i]}'s colours`);
  }
  // The grid fits the phone with no sideways scroll, with tap targets of about 44 px.
  await noSidewaysScroll(pages[1], win);
  const heights = await pages[1].$$eval(`${win} .spies-card`, (cards) => cards.map((c) => c.getBoundingClientRect().height));
  assert.ok(heights.every((hgt) => hgt >= 43), heights.join());
  await shots('spies-clue');

  const assassin = await pages[redMaster].$$eval(`${win} .spies-card`, (cards) => cards.findIndex((c) => c.classList.contains('spies-edge-assassin')));
  const fields = await pages[redMaster].$$(`${win} .spies-clue input`);
  await fields[0].fill('qwerty');
  await fields[1].fill('1');
  await pages[redMaster].click(`${win} .spies-clue button:text("Give")`);
  await waitFor(async () => (await text(pages[redGuesser], `${win} .fz-content`)).includes('QWERTY 1 · 2 left'), 'the clue');
  await pages[redGuesser].click(`${win} .spies-card >> nth=${assassin}`);
  for (const page of pages) {
    await waitFor(async () => (await text(page, `${win} .fz-big`)) === 'Blue wins.', 'the end');
    assert.equal(await text(page, `${win} .fz-big + p`), `${names[redGuesser]} found the assassin.`);
  }
  await shots('spies-over');
  await closeGame(pages[0], win);
  for (const page of pages) assert.deepEqual(page.errors, []);
});

test('Room: two guests walk in by clicking and tapping', async () => {
  await everyone();
  const win = await openGame('room', pages[0], [pages[1]], '.room-canvas');
  for (const page of [pages[0], pages[1]]) {
    await waitFor(async () => (await text(page, `${win} .room-hint`)) === 'Click to walk in', 'the hint');
    const box = await page.$eval(`${win} canvas`, (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
    // Ann clicks; Bo, on the phone, taps.
    if (page === pages[0]) await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
    else await finger(page, box.x + box.w / 2, box.y + box.h / 2);
    await waitFor(async () => (await text(page, `${win} .room-hint`)) === '', 'walked in');
  }
  await shots('room');
  await closeGame(pages[0], win);
  for (const page of pages) assert.deepEqual(page.errors, []);
});

test('Stickies: a note on the showing document, shown to both, dragged by its author alone', async () => {
  await everyone();
  const [ann, bo] = pages;
  suite.host.process.stdin.write(`${JSON.stringify({ do: 'playing', key: '0123456789abcdef', title: 'Doc', paged: true })}\n`);
  const win = await openGame('stickies', ann, [bo], '.st-bar');
  await waitFor(async () => !(await ann.$eval(`${win} .st-bar button:text("+ Note")`, (b) => b.disabled)), 'something showing');
  await ann.click(`${win} .st-bar button:text("+ Note")`);
  const board = await ann.$eval(`${win} .st-board`, (b) => { const r = b.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  await ann.mouse.click(board.x + board.w / 2, board.y + board.h / 2);
  await ann.fill(`${win} .st-input`, 'Look <b>here</b>');
  await ann.press(`${win} .st-input`, 'Enter');
  for (const page of [ann, bo]) {
    await waitFor(async () => (await text(page, `${win} .st-note .st-text`)) === 'Look <b>here</b>', 'the note as text');
    assert.equal(await page.$$eval(`${win} .st-note b`, (b) => b.length), 0);
  }
  await waitFor(() => ann.$$eval('#log li', (items) => items.some((li) => li.textContent.includes('Ann left a note on page 1: “Look <b>here</b>”'))), 'the chat line');
  assert.equal(await bo.$$eval(`${win} .st-own`, (n) => n.length), 0, 'not Bo\'s to move');
  const before = await bo.$eval(`${win} .st-note`, (n) => n.style.left);
  const note = await ann.$eval(`${win} .st-note`, (n) => { const r = n.getBoundingClientRect(); return { x: r.x + 10, y: r.y + 10 }; });
  await ann.mouse.move(note.x, note.y);
  await ann.mouse.down();
  for (let i = 1; i <= 8; i += 1) await ann.mouse.move(note.x - 15 * i, note.y - 5 * i);
  await ann.mouse.up();
  await waitFor(async () => (await bo.$eval(`${win} .st-note`, (n) => n.style.left)) !== before, 'the note moved for Bo');
  // Bo's own note, stuck and dragged by finger.
  await bo.click(`${win} .st-bar button:text("+ Note")`);
  const boBoard = await bo.$eval(`${win} .st-board`, (b) => { const r = b.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  await finger(bo, boBoard.x + boBoard.w * 0.7, boBoard.y + boBoard.h * 0.7);
  await bo.fill(`${win} .st-input`, 'Mine');
  await bo.press(`${win} .st-input`, 'Enter');
  const mine = `${win} .st-note:has-text("Mine")`;
  await ann.waitForSelector(mine);
  await bo.waitForSelector(`${mine}.st-own`);
  const annSees = await ann.$eval(mine, (n) => n.style.top);
  const start = await bo.$eval(mine, (n) => { const r = n.getBoundingClientRect(); return { x: r.x + 8, y: r.y + 8 }; });
  await finger(bo, start.x, start.y, [1, 2, 3, 4, 5, 6].map((i) => [start.x - 6 * i, start.y + 6 * i]));
  await waitFor(async () => (await ann.$eval(mine, (n) => n.style.top)) !== annSees, 'Bo\'s note moved for Ann');
  await shots('stickies');
  await ann.click(`${win} .st-note:has-text("Look") .st-x`);
  await bo.click(`${mine} .st-x`);
  for (const page of [ann, bo]) await page.waitForSelector(`${win} .st-note`, { state: 'detached' });
  // The glass window closes from its own bar (opening and closing pass once a second).
  await waitFor(async () => {
    if (!(await ann.$(win))) return true;
    await ann.click(`${win} .st-bar button:text-is("✕")`).catch(() => {});
    return false;
  }, 'stickies closed for everyone', 15000, 1100);
  await bo.waitForSelector(win, { state: 'detached' });
  for (const page of pages) assert.deepEqual(page.errors, []);
});

after(async () => {
  for (const page of pages) await page.context().close().catch(() => {});
});
