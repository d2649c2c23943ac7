// Activity windows in browser suites: opening a kind from the picker for everyone, closing it
// again, and checking that a window never scrolls sideways.
import assert from 'node:assert/strict';
import { waitFor } from './chromium.mjs';

// The first guest opens the kind from the picker; everyone shows its window. Returns its
// window's selector once `ready` shows inside it at everyone's. (The chat passes one
// "app_open" a second: a dropped one is asked again.)
export async function openGame(kind, opener, others, ready = '.fz-panel') {
  let asked = 0;
  await waitFor(async () => {
    if (await opener.$(`.app-window[data-name="${kind}"]`)) return true;
    if (Date.now() - asked > 1500) {
      asked = Date.now();
      if (await opener.isHidden('#picker')) await opener.click('#chips .plus');
      await opener.click(`#picker-kinds button[data-kind="${kind}"]`);
    }
    return false;
  }, `the ${kind} window`);
  const id = await opener.$eval(`.app-window[data-name="${kind}"]`, (w) => w.dataset.id);
  const win = `.app-window[data-id="${id}"]`;
  await opener.waitForSelector(`${win} ${ready}`);
  for (const page of others) {
    await waitFor(() => page.$(`#tabs .tab[data-id="${id}"]`), `${kind} for the others`);
    if (await page.isHidden(`${win} ${ready}`)) {
      const tab = await page.$(`#tabs .tab[data-id="${id}"]`);
      if (tab && await tab.isVisible()) await tab.click(); else await page.click(`#chips .chip[data-id="${id}"]`);
    }
    await page.waitForSelector(`${win} ${ready}`);
  }
  return win;
}

// A guest opens or closes at most once a second; a close right after the open is dropped, so
// the button is pressed again until the window goes.
export async function closeGame(page, win) {
  await waitFor(async () => {
    if (!(await page.$(win))) return true;
    await page.click(`${win} .app-close`);
    return false;
  }, 'the window closed for everyone', 15000, 1100);
}

// Nothing on the page is wider than the window: a phone never scrolls sideways.
export async function noSidewaysScroll(page, win) {
  const { scroll, client } = await page.$eval(`${win} .fz-panel`, (p) => ({ scroll: p.scrollWidth, client: p.clientWidth }));
  assert.ok(scroll <= client + 1, `the panel scrolls sideways (${scroll} > ${client})`);
}

