// Polls end to end: two guests in Chromium, one at 1280 × 800 and one at 390 × 844, against the
// guest service with its activity host (tests/web/web_test_host.cpp): the picker, both windows,
// asking, voting, the counts, "Close it", hiding for one guest only, closing for everyone, and
// eight polls that fill the picker. With FIZZMOOT_SITE set, the service runs in a boxed site.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { waitFor } from '../support/chromium.mjs';
import { serviceSuite } from '../support/guest_service.mjs';


const suite = serviceSuite({ before, after }, ['--max', '8']);
const { guest } = suite;

const logHas = (page, text) => page.$$eval('#log li', (items, t) => items.some((li) => li.textContent.includes(t)), text);
const counts = (page) => page.$$eval('.app-window .poll-count', (c) => c.map((x) => x.textContent).join());

test('two guests open a poll, ask, vote, close it and fill the desk with polls', async () => {
  const ann = await guest({ width: 1280, height: 800 }, 'Ann');
  const bo = await guest({ width: 390, height: 844 }, 'Bo');

  // The picker lists the host's kinds; picking one opens it for everyone.
  await ann.click('#chips .plus');
  assert.equal(await ann.textContent('#picker-head'), 'Open an app for everyone');
  await ann.click('#picker-kinds button[data-kind="poll"]');
  await ann.waitForSelector('.app-window .poll-ask');
  await waitFor(() => logHas(bo, 'Ann opened Polls'), 'the opening line');
  const id = await ann.$eval('.app-window', (w) => w.dataset.id);
  const win = `.app-window[data-id="${id}"]`;
  assert.equal(await ann.getAttribute(`${win} .app-title`, 'title'), 'Polls, opened by Ann');
  await bo.click(`#tabs .tab[data-id="${id}"]`);
  await bo.waitForSelector(`${win} .poll-ask`);

  // Ann asks; both see the question.
  const fields = await ann.$$(`${win} .poll-ask input`);
  await fields[0].fill('Pizza or <i>tacos</i>?');
  await fields[1].fill('Pizza');
  await fields[2].fill('Tacos');
  await ann.click(`${win} .poll-ask button`);
  for (const page of [ann, bo]) {
    await waitFor(async () => (await page.textContent(`${win} .fz-big`)) === 'Pizza or <i>tacos</i>?', 'the question');
  }
  assert.ok(await ann.isVisible(`${win} button:text("Close it")`));
  assert.equal(await bo.$$eval(`${win} button:text("Close it")`, (b) => b.length), 0);
  assert.ok(await ann.isHidden(`${win} .poll-ask`), 'no second question while one is open');

  // Votes and counts.
  await bo.click(`${win} .poll-options li:nth-child(2) button`);
  await ann.click(`${win} .poll-options li:nth-child(1) button`);
  for (const page of [ann, bo]) await waitFor(async () => (await counts(page)) === '1,1', 'the counts');
  await bo.click(`${win} .poll-options li:nth-child(1) button`);
  for (const page of [ann, bo]) await waitFor(async () => (await counts(page)) === '2,0', 'a changed vote');
  assert.ok(await bo.$eval(`${win} .poll-options li:nth-child(1) button`, (b) => b.classList.contains('fz-on')));
  await ann.screenshot({ path: join(suite.outDir, 'poll-desktop.png') });
  await bo.screenshot({ path: join(suite.outDir, 'poll-phone.png') });

  await ann.click(`${win} button:text("Close it")`);
  for (const page of [ann, bo]) await page.waitForSelector(`${win} :text("Closed.")`);

  // Hiding is for one guest only.
  await ann.click(`${win} .app-hide`);
  assert.ok(await ann.isHidden(win));
  assert.ok(await bo.isVisible(win));
  await ann.click(`#chips .chip[data-id="${id}"]`);
  assert.ok(await ann.isVisible(win));

  // Closing is for everyone.
  await bo.click(`${win} .app-close`);
  for (const page of [ann, bo]) await page.waitForSelector(win, { state: 'detached' });
  await waitFor(() => logHas(ann, 'Bo closed Polls'), 'the closing line');

  // Eight polls fill the desk: the picker says so and offers nothing.
  // (The chat passes one "app_open" a second from each guest: a dropped one is asked again.)
  const plus = (page) => (page === ann ? '#chips .plus' : '#tabs .plus');
  for (let opened = 0; opened < 8; opened += 1) {
    const page = opened % 2 ? bo : ann;
    const before = await page.$$eval('.app-window', (w) => w.length);
    let asked = 0;
    await waitFor(async () => {
      if ((await page.$$eval('.app-window', (w) => w.length)) === before + 1) return true;
      if (Date.now() - asked > 1200) {
        asked = Date.now();
        if (await page.isHidden('#picker')) await page.click(plus(page));
        await page.click('#picker-kinds button[data-kind="poll"]');
      }
      return false;
    }, `poll ${opened + 1}`);
  }
  for (const page of [ann, bo]) {
    await waitFor(async () => (await page.$$eval('.app-window', (w) => w.length)) === 8, 'eight windows');
    if (await page.isHidden('#picker')) await page.click(plus(page));
    assert.equal(await page.textContent('#picker-head'), '8 apps are open: close one first');
    assert.ok(await page.$$eval('#picker-kinds button', (list) => list.length > 0 && list.every((b) => b.disabled)));
  }
  await ann.screenshot({ path: join(suite.outDir, 'poll-eight-desktop.png') });
  await bo.screenshot({ path: join(suite.outDir, 'poll-eight-phone.png') });
  assert.deepEqual([...ann.errors, ...bo.errors], []);
});
