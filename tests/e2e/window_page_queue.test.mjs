// The window page's queue in Chromium: rows built by AddPaths, selecting with the mouse
// and the keys, moving by dragging, removing and undoing from the keyboard and the
// page's menu, and files dropped between rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { renameSync } from 'node:fs';
import { startWindow, makeMovie, fileUri, waitFor } from './window_page_fixture.mjs';

let w, page, movies;

before(async () => {
  w = await startWindow();
  page = w.page;
  movies = ['alpha.mp4', 'bravo.mp4', 'charlie.mp4', 'delta.mp4'].map((name) => makeMovie(w.home, name, 2));
  // No router is asked for ports from a test.
  const prefs = await w.call('Prefs');
  assert.equal(await w.call('SetPrefs', { ...prefs, openRouterPorts: false }), '');
});

after(async () => {
  assert.deepEqual(w?.pageErrors ?? [], [], 'the page ran without errors');
  await w?.close();
});

const selectedIndex = () => page.$$eval('#list .row', (rows) => rows.findIndex((r) => r.getAttribute('aria-selected') === 'true'));

test('a first run with an empty queue welcomes, and the list hints where to drop', async () => {
  await waitFor(w.sheetTitle, 'the welcome sheet');
  assert.equal(await w.sheetTitle(), 'Welcome to Fizzmoot');
  assert.deepEqual(await page.$$eval('#sheets li', (els) => els.map((el) => el.textContent)),
    ['Drag in a movie', 'Copy the link and send it to friends', 'Press Play']);
  await page.keyboard.press('Escape');
  assert.equal(await w.sheetTitle(), null);
  assert.equal(await page.isVisible('#hint'), true);
  assert.equal(await page.textContent('#hint'), 'Drag movies here');
});

test('rows added by AddPaths show their titles, lengths and labels', async () => {
  await w.call('AddPaths', movies.slice(0, 3), -1, -1);
  await waitFor(async () => (await w.titles()).length === 3, 'three rows');
  assert.deepEqual(await w.titles(), ['Alpha', 'Bravo', 'Charlie']);
  assert.deepEqual(await page.$$eval('#list .row .length', (els) => els.map((el) => el.textContent)),
    ['0:00:02', '0:00:02', '0:00:02']);
  assert.equal(await page.getAttribute('#list .row >> nth=0', 'aria-label'), 'Alpha, 0:00:02');
  assert.equal(await page.getAttribute('#list .row >> nth=0', 'title'), null);
  assert.equal(await page.isVisible('#hint'), false);
});

test('a click selects a row, empty space selects none, and the arrow keys move the selection', async () => {
  const second = await w.rowBox(1);
  await page.mouse.click(second.x + 100, second.y + 10);
  await waitFor(async () => (await selectedIndex()) === 1, 'the clicked row selected');
  assert.match(await page.getAttribute('#list .row >> nth=1', 'class'), /\bselected\b/);

  // From a selection, and from none: ↓ from none takes the first row, ↑ from none the last.
  const steps = [
    ['ArrowDown', 2], ['ArrowDown', 2], ['ArrowUp', 1], ['ArrowUp', 0], ['ArrowUp', 0],
    ['none', -1], ['ArrowUp', 2], ['none', -1], ['ArrowDown', 0],
  ];
  for (const [key, expected] of steps) {
    if (key === 'none') {
      const list = await page.$('#list').then((el) => el.boundingBox());
      await page.mouse.click(list.x + 100, list.y + list.height - 10);
    } else {
      await page.keyboard.press(key);
    }
    await w.waitForView((v) => v.selected === expected, `${key} selecting ${expected}`);
    await waitFor(async () => (await selectedIndex()) === expected, `row ${expected} drawn selected`);
  }
});

test('while a sheet is open the list keys do nothing', async () => {
  await w.chooseMenu('Help', 'Keyboard Shortcuts');
  await waitFor(async () => (await w.sheetTitle()) === 'Keyboard Shortcuts', 'the shortcuts sheet');
  // The shortcuts as the menu writes them, so that they can be checked against it.
  const shown = Object.fromEntries(await page.$$eval('#sheets tr', (rows) => rows.map((r) => [r.children[1].textContent, r.children[0].textContent])));
  assert.equal(shown['Select a row'], '↑ ↓');
  assert.equal(shown['Remove it'], '⌫');
  assert.equal(shown['Undo, redo'], 'Ctrl+Z  Ctrl+Shift+Z');
  for (const key of ['ArrowDown', 'Backspace', 'Delete'])
    await page.keyboard.press(key);
  await page.waitForTimeout(300);
  const view = await w.view();
  assert.equal(view.selected, 0);
  assert.equal(view.rows.length, 3);
  await page.keyboard.press('Escape');
  assert.equal(await w.sheetTitle(), null);
  const menu = new Map([...await w.menuItems('Fizzmoot'), ...await w.menuItems('Party'), ...await w.menuItems('Help')]
    .map(([label, shortcut]) => [label, shortcut]));
  for (const [meaning, item] of [['Add a download link', 'Add Download Link…'], ['Clear played files', 'Clear Played Files'],
    ['Settings', 'Settings…'], ['Show the log', 'Show Log'], ['Help', 'Fizzmoot Help']])
    assert.equal(shown[meaning], menu.get(item), meaning);
});

test('dragging a row down over the next rows moves it step by step', async () => {
  const first = await w.rowBox(0);
  await page.mouse.move(first.x + 100, first.y + 16);
  await page.mouse.down();
  for (const [over, order] of [[1, ['Bravo', 'Alpha', 'Charlie']], [2, ['Bravo', 'Charlie', 'Alpha']]]) {
    const box = await w.rowBox(over);
    await page.mouse.move(box.x + 100, box.y + 16, { steps: 4 });
    await waitFor(async () => JSON.stringify(await w.titles()) === JSON.stringify(order), `the order ${order}`);
  }
  await page.mouse.up();
  const view = await w.view();
  assert.deepEqual(view.rows.map((r) => r.title), ['Bravo', 'Charlie', 'Alpha']);
  assert.equal(view.selected, 2, 'the dragged row stays selected');
});

test('Backspace and Delete remove; Ctrl+Z and the Edit menu undo and redo', async () => {
  await page.waitForTimeout(500); // not a double press with the drag's
  await page.click('#list .row >> nth=0');
  await w.waitForView((v) => v.selected === 0, 'Bravo selected');
  await page.keyboard.press('Backspace');
  await waitFor(async () => (await w.titles()).length === 2, 'Bravo removed');
  assert.deepEqual(await w.titles(), ['Charlie', 'Alpha']);
  const edit = async () => (await w.menuItems('Edit')).slice(0, 2).map(([label, shortcut]) => [label, shortcut]);
  await waitFor(async () => (await edit())[0][0] === 'Undo Remove', 'the menu naming the removal');
  assert.deepEqual(await edit(), [['Undo Remove', 'Ctrl+Z'], ['Redo', 'Ctrl+Shift+Z']]);

  await page.keyboard.press('Control+z');
  await waitFor(async () => (await w.titles()).length === 3, 'the removal undone');
  assert.deepEqual(await w.titles(), ['Bravo', 'Charlie', 'Alpha']);
  await waitFor(async () => (await edit())[1][0] === 'Redo Remove', 'the menu offering the redo');
  assert.deepEqual(await edit(), [['Undo', 'Ctrl+Z'], ['Redo Remove', 'Ctrl+Shift+Z']]);

  await w.chooseMenu('Edit', 'Redo Remove');
  await waitFor(async () => (await w.titles()).length === 2, 'the removal redone');
  await w.chooseMenu('Edit', 'Undo Remove');
  await waitFor(async () => (await w.titles()).length === 3, 'undone from the menu');

  await page.click('#list .row >> nth=2');
  await w.waitForView((v) => v.selected === 2, 'Alpha selected');
  await page.keyboard.press('Delete');
  await waitFor(async () => (await w.titles()).length === 2, 'Alpha removed with Delete');
  assert.deepEqual(await w.titles(), ['Bravo', 'Charlie']);
  await page.keyboard.press('Control+Shift+z'); // nothing to redo: nothing changes
  await page.keyboard.press('Control+z');
  await waitFor(async () => (await w.titles()).length === 3, 'Alpha back');
});

test('Ctrl+Z while typing in the link sheet undoes the typing, not a removal', async () => {
  await page.click('#list .row >> nth=0');
  await page.keyboard.press('Backspace');
  await waitFor(async () => (await w.titles()).length === 2, 'a row removed');
  await page.keyboard.press('Control+l');
  await waitFor(async () => (await w.sheetTitle()) === 'Add Download Link', 'the link sheet');
  await page.keyboard.type('https://example.com/film.mp4');
  await page.keyboard.press('Control+z');
  await waitFor(() => page.inputValue('#sheets input >> nth=0').then((v) => v === ''), 'the typing undone');
  assert.equal((await w.view()).rows.length, 2, 'the removal stays');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+z');
  await waitFor(async () => (await w.titles()).length === 3, 'the removal undone once the sheet is closed');
});

test('a drop marks the insertion line and adds the files at that index', async () => {
  const before = await w.titles();
  const rows = await Promise.all([0, 1, 2].map((i) => w.rowBox(i)));
  // Dispatches a drag event at a point of the window carrying the file's URI.
  const drag = (type, x, y) => page.evaluate(([type, x, y, uri]) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', uri);
    const target = document.elementFromPoint(x, y) || document.body;
    target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }));
  }, [type, x, y, fileUri(movies[3])]);
  const line = () => page.evaluate(() => {
    const el = document.getElementById('drop-line');
    return el.hidden ? null : el.getBoundingClientRect().top + 1;
  });

  // Over the lower half of the first row: the line sits above the second row.
  await drag('dragover', rows[0].x + 50, rows[0].y + 24);
  assert.ok(Math.abs((await line()) - rows[1].y) < 1.5, 'the line above the second row');
  // Below the last row: the line sits under it.
  await drag('dragover', rows[2].x + 50, rows[2].y + 60);
  assert.ok(Math.abs((await line()) - (rows[2].y + rows[2].height)) < 1.5, 'the line under the last row');
  await page.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { relatedTarget: null })));
  assert.equal(await line(), null, 'leaving the window takes the line away');

  await drag('dragover', rows[1].x + 50, rows[1].y + 4);
  await drag('drop', rows[1].x + 50, rows[1].y + 4);
  assert.equal(await line(), null);
  await waitFor(async () => (await w.titles()).length === 4, 'the dropped movie');
  assert.deepEqual(await w.titles(), [before[0], 'Delta', before[1], before[2]]);
});

test('a row whose file goes away is drawn off, with its tooltip, until the file is back', async () => {
  const index = (await w.titles()).indexOf('Alpha');
  assert.ok(index >= 0);
  const row = `#list .row >> nth=${index}`;
  assert.doesNotMatch(await page.getAttribute(row, 'class'), /\boff\b/);
  const path = movies[0];
  renameSync(path, `${path}.away`);
  try {
    await waitFor(async () => /\boff\b/.test(await page.getAttribute(row, 'class')), 'the row drawn off', 10000);
    assert.equal(await page.getAttribute(row, 'title'), "Can't play this now: its file isn't there, or can't be read");
    assert.equal(await page.getAttribute(row, 'aria-label'), 'Alpha, 0:00:02, unavailable');
  } finally {
    renameSync(`${path}.away`, path);
  }
  await waitFor(async () => !/\boff\b/.test(await page.getAttribute(row, 'class')), 'the row back', 10000);
  assert.equal(await page.getAttribute(row, 'title'), null);
});
