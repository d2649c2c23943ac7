// The word games end to end: guests in Chromium, one at 1280 × 720 and one at 390 × 844 (a
// third for Blanks), open each game from the picker and play a round against the guest service
// with its activity host. Word Grid's page tracer is checked against the table the game's own
// tests use. Screenshots of each game in both sizes go to the test output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../support/chromium.mjs';
import { serviceSuite } from '../support/guest_service.mjs';
import { openGame, closeGame, noSidewaysScroll } from '../support/app_windows.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DESKTOP = { width: 1280, height: 720 };
const PHONE = { width: 390, height: 844 };

// The nouns the games draw from, read from their source so the test can solve an anagram.
const NOUNS = readFileSync(join(here, '../../src/apps/nouns.cpp'), 'utf8')
  .split('R"(')[1].split(')"')[0].split(/\s+/).filter(Boolean);
const TRACES = JSON.parse(readFileSync(join(here, '../apps/wordgrid/traces.json'), 'utf8'));

const suite = serviceSuite({ before, after }, ['--max', '8']);
const { guest } = suite;

// The element's text now, or '' when there is none (never waits for it to appear).
const text = (page, selector) => page.$eval(selector, (e) => e.textContent).catch(() => '');

async function shots(name, pages) {
  const sizes = ['desktop', 'phone', 'phone-2'];
  for (const [i, page] of pages.entries()) await page.screenshot({ path: join(suite.outDir, `${name}-${sizes[i]}.png`) });
}

async function closeAll(pages) {
  for (const page of pages) await page.context().close();
}

test('Anagrams: a wrong guess is answered, the right one scores', async () => {
  const ann = await guest(DESKTOP, 'Ann');
  const bo = await guest(PHONE, 'Bo');
  const win = await openGame('anagram', ann, [bo]);
  const letters = await waitFor(async () => (await ann.$$eval(`${win} .ana-tile`, (t) => t.map((x) => x.textContent).join(''))).toLowerCase(), 'the letters');
  const key = [...letters].sort().join('');
  const word = NOUNS.find((n) => [...n].sort().join('') === key);
  assert.ok(word, `a noun of the letters ${letters}`);
  await bo.fill(`${win} .ana-guess input`, 'zzzzz');
  await bo.press(`${win} .ana-guess input`, 'Enter');
  await waitFor(async () => (await text(bo, `${win} .fz-note`)) === 'Not zzzzz', 'the wrong banner');
  assert.ok(await ann.isHidden(`${win} .fz-note`), 'only the sender hears it was wrong');
  await noSidewaysScroll(bo, win);
  await shots('anagram', [ann, bo]);
  await bo.fill(`${win} .ana-guess input`, word.toUpperCase());
  await bo.press(`${win} .ana-guess input`, 'Enter');
  for (const page of [ann, bo]) {
    await waitFor(async () => (await text(page, `${win} .fz-big`)) === `Bo got it: ${word}`, 'the reveal');
  }
  assert.match(await ann.textContent(`${win} .fz-board`), /Bo\s*1/);
  await shots('anagram-reveal', [ann, bo]);
  await closeGame(ann, win);
  assert.deepEqual([...ann.errors, ...bo.errors], []);
  await closeAll([ann, bo]);
});

test('Word Grid: the page traces as the game does, and words are answered', async () => {
  const ann = await guest(DESKTOP, 'Ann');
  const bo = await guest(PHONE, 'Bo');
  const win = await openGame('wordgrid', ann, [bo]);
  const traced = await ann.evaluate(async ({ url, table }) => {
    const { trace } = await import(`${url}apps/wordgrid.js`);
    return table.cases.map((c) => trace(table.grid, c.word));
  }, { url: suite.host.url, table: TRACES });
  assert.deepEqual(traced, TRACES.cases.map((c) => c.path));

  // Clicking three dice in a row types them and lights the path.
  const dice = `${win} .wg-die`;
  await waitFor(async () => (await ann.$$(dice)).length === 16, 'the dice');
  for (const at of [0, 1, 2]) await ann.click(`${dice} >> nth=${at}`);
  await waitFor(async () => (await ann.$$eval(`${win} .wg-lit .wg-step`, (s) => s.map((x) => x.textContent).join())) === '1,2,3', 'the lit path');
  await ann.press(`${win} p > input`, 'Enter');
  await waitFor(async () => /: (not a word|got it already)$|^✓ /.test(await text(ann, `${win} .fz-note`)), 'the answer');
  await bo.fill(`${win} p > input`, 'qqqq');
  await waitFor(() => bo.isVisible(`${win} .wg-miss`), 'Not in the grid');
  assert.equal(await bo.textContent(`${win} .wg-miss`), 'Not in the grid');
  await noSidewaysScroll(bo, win);
  const { w, h } = await ann.$eval(`${win} .wg-grid`, (g) => ({ w: g.clientWidth, h: g.clientHeight }));
  assert.ok(Math.abs(w - h) <= 1, 'the grid stays square');
  await shots('wordgrid', [ann, bo]);
  await closeGame(bo, win);
  assert.deepEqual([...ann.errors, ...bo.errors], []);
  await closeAll([ann, bo]);
});

test('Blanks: three guests answer, vote and see the stars', async () => {
  const ann = await guest(DESKTOP, 'Ann');
  const bo = await guest(PHONE, 'Bo');
  const cy = await guest(PHONE, 'Cy');
  const win = await openGame('blanks', ann, [bo, cy]);
  const answers = { Ann: 'a <b>nap</b>', Bo: 'popcorn ‮lol', Cy: 'soup' };
  for (const [page, name] of [[ann, 'Ann'], [bo, 'Bo'], [cy, 'Cy']]) {
    await page.fill(`${win} p > input`, answers[name]);
    await page.press(`${win} p > input`, 'Enter');
    await waitFor(async () => (await text(page, `${win} .bl-mine span`)) === answers[name], `${name}'s answer`);
  }
  await shots('blanks-write', [ann, bo, cy]);
  for (const page of [ann, bo, cy]) await page.waitForSelector(`${win} .bl-entries button`, { timeout: 15000 });
  // Everyone votes for Ann's answer, Ann for Bo's; one's own button is disabled.
  for (const [page, target] of [[ann, answers.Bo], [bo, answers.Ann], [cy, answers.Ann]]) {
    const own = await page.$$eval(`${win} .bl-entries button:disabled`, (b) => b.length);
    assert.equal(own, 1);
    await page.click(`${win} .bl-entries button:text-is("${target}")`);
  }
  await shots('blanks-vote', [ann, bo, cy]);
  await waitFor(async () => (await ann.$$(`${win} .bl-stars`)).length === 3, 'the results', 20000);
  const stars = await ann.$$eval(`${win} .bl-entries li`, (items) => items.map((li) => li.textContent));
  assert.ok(stars.some((s) => s.startsWith(answers.Ann) && s.includes('— Ann') && s.endsWith('★★')), stars.join(' | '));
  assert.ok(await ann.$(`${win} b`) === null, 'answers land as text');
  await noSidewaysScroll(bo, win);
  await shots('blanks-results', [ann, bo, cy]);
  await closeGame(ann, win);
  assert.deepEqual([...ann.errors, ...bo.errors, ...cy.errors], []);
  await closeAll([ann, bo, cy]);
});

test('Bingo: every guest gets a card and hears the calls', async () => {
  const ann = await guest(DESKTOP, 'Ann');
  const bo = await guest(PHONE, 'Bo');
  const win = await openGame('bingo', ann, [bo]);
  for (const page of [ann, bo]) {
    await waitFor(async () => (await page.$$(`${win} .bg-square`)).length === 25, 'a card');
    assert.equal(await page.textContent(`${win} .bg-free`), '★');
  }
  await waitFor(async () => /^Heard: \w+/.test(await text(ann, `${win} .bg-heard`)), 'the first call', 12000);
  await noSidewaysScroll(bo, win);
  const { w, h } = await ann.$eval(`${win} .bg-card`, (g) => ({ w: g.clientWidth, h: g.clientHeight }));
  assert.ok(Math.abs(w - h) <= 1, 'the card stays square');
  await shots('bingo', [ann, bo]);
  await closeGame(ann, win);
  assert.deepEqual([...ann.errors, ...bo.errors], []);
  await closeAll([ann, bo]);
});

test('Tiles: two players join, lay tiles, pass to the end; nobody sees a rack not theirs', async () => {
  const ann = await guest(DESKTOP, 'Ann');
  const bo = await guest(PHONE, 'Bo');
  const win = await openGame('tiles', ann, [bo]);
  for (const page of [ann, bo]) {
    await page.click(`${win} button:text("Join Tiles")`);
    await page.waitForSelector(`${win} :text("You're in.")`);
  }
  await shots('tiles-lobby', [ann, bo]);
  await ann.click(`${win} button:text("Start now")`);
  for (const page of [ann, bo]) await waitFor(async () => (await page.$$(`${win} .tl-tile`)).length === 7, 'a rack');
  const racks = await Promise.all([ann, bo].map((p) => p.$$eval(`${win} .tl-tile`, (t) => t.map((x) => x.firstChild.textContent).join(''))));
  assert.equal((await ann.$$(`${win} .tl-square`)).length, 225);
  assert.equal(await ann.textContent(`${win} .tl-square[data-r="7"][data-c="7"]`), '★');
  const tileSize = await bo.$eval(`${win} .tl-tile`, (t) => Math.min(t.clientWidth, t.clientHeight));
  assert.ok(tileSize >= 40, `rack tiles are ${tileSize} px`);

  const mover = async () => ((await ann.$(`${win} button:text("Pass")`)) ? ann : bo);
  const first = await mover();
  // Two tiles across the centre: the game answers with a score or a reason.
  await first.click(`${win} .tl-tile >> nth=0`);
  await first.click(`${win} .tl-square[data-r="7"][data-c="7"]`);
  await first.click(`${win} .tl-tile >> nth=1`);
  await first.click(`${win} .tl-square[data-r="7"][data-c="8"]`);
  assert.equal(await first.$$eval(`${win} .tl-placed`, (s) => s.length), 2);
  await first.click(`${win} .tl-square[data-r="7"][data-c="8"]`);  // taken back
  assert.equal(await first.$$eval(`${win} .tl-placed`, (s) => s.length), 1);
  await first.click(`${win} .tl-tile >> nth=1`);
  await first.click(`${win} .tl-square[data-r="7"][data-c="8"]`);
  await first.click(`${win} button:text("Play")`);
  await waitFor(async () => (await text(first, `${win} .fz-note:not([hidden])`)) || (await text(first, `${win} .tl-last`)), 'an answer to the play');
  await shots('tiles-play', [ann, bo]);
  // Pass until the game ends: four passes in a row for two players.
  for (let i = 0; i < 6 && !(await ann.$(`${win} .tl-last:text("Game over")`)); i += 1) {
    const page = await mover();
    await page.click(`${win} button:text("Pass")`);
    await waitFor(async () => (await ann.$(`${win} .tl-last:text("Game over")`)) || (await mover()) !== page, 'the next turn');
  }
  await waitFor(() => ann.$(`${win} .tl-last:text("Game over")`), 'the end');
  await noSidewaysScroll(bo, win);
  await shots('tiles-over', [ann, bo]);
  // Each page shows its own rack, and the two differ.
  assert.notEqual(racks[0], racks[1]);
  const after = await Promise.all([ann, bo].map((p) => p.$$eval(`${win} .tl-tile`, (t) => t.map((x) => x.firstChild.textContent).join(''))));
  assert.notEqual(after[0], after[1]);
  await closeGame(ann, win);
  assert.deepEqual([...ann.errors, ...bo.errors], []);
  await closeAll([ann, bo]);
});
