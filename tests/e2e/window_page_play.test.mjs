// Playing from the window page in Chromium over a real host: a double press on a row
// plays it (two presses too far apart only select), Return plays the selected row, the
// slider seeks the playing movie, and the stop tile stops.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWindow, makeMovie, waitFor } from './window_page_fixture.mjs';

let w, page;

before(async () => {
  w = await startWindow();
  page = w.page;
  const long = makeMovie(w.home, 'long.mp4', 40);
  const short = makeMovie(w.home, 'short.mp4', 2);
  await w.dismissWelcome();
  const prefs = await w.call('Prefs');
  assert.equal(await w.call('SetPrefs', { ...prefs, openRouterPorts: false, countdown: 0 }), '');
  await w.call('AddPaths', [long, short], -1, -1);
  await w.waitForView((v) => v.rows.length === 2 && v.playOn, 'the host ready to play', 90000);
});

after(async () => {
  assert.deepEqual(w?.pageErrors ?? [], [], 'the page ran without errors');
  await w?.close();
});

async function pressRow(index) {
  const box = await w.rowBox(index);
  await page.mouse.click(box.x + 100, box.y + 16);
}

async function stop() {
  await w.waitForView((v) => v.play === 'stop' && v.playOn, 'the stop tile');
  assert.equal(await page.getAttribute('#play', 'aria-label'), 'Stop');
  await page.click('#play');
  await w.waitForView((v) => v.play === 'play' && v.playOn, 'stopped and ready again', 20000);
}

test('two presses on a row far apart only select it; close together they play it', async () => {
  await pressRow(1);
  await page.waitForTimeout(650);
  await pressRow(1);
  await page.waitForTimeout(300);
  let view = await w.view();
  assert.equal(view.selected, 1);
  assert.equal(view.play, 'play', 'nothing plays');

  const first = await w.rowBox(0);
  await page.mouse.dblclick(first.x + 100, first.y + 16);
  view = await w.waitForView((v) => v.rows[0].now, 'the first row playing');
  assert.equal(await page.textContent('#list .row >> nth=0 >> .mark'), '▶');
  assert.match(await page.getAttribute('#list .row >> nth=0', 'aria-label'), /, playing$/);
  await stop();
});

test('the slider seeks the playing movie, and Return plays the selected row', async () => {
  await page.click('#list .row >> nth=0');
  await w.waitForView((v) => v.selected === 0, 'the first row selected');
  await page.keyboard.press('Enter');
  await w.waitForView((v) => v.slider.on && v.slider.max === 40, 'the movie playing with a movable slider', 30000);
  assert.equal(await page.isDisabled('#slider'), false);

  // Held at three quarters of its track, the slider stays there while views move the
  // playhead on; letting go asks for about 30 s.
  const box = await page.$('#slider').then((el) => el.boundingBox());
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
  await page.mouse.down();
  const held = Number(await page.inputValue('#slider'));
  assert.ok(held > 25 && held < 35, `held at ${held}`);
  const heldLabel = await page.textContent('#time');
  assert.match(heldLabel, /^0:00:(2[5-9]|3\d)$/);
  await page.waitForTimeout(1200);
  assert.ok((await w.view()).slider.value < 20, 'the playhead itself is elsewhere');
  assert.equal(Number(await page.inputValue('#slider')), held);
  assert.equal(await page.textContent('#time'), heldLabel);
  await page.mouse.up();
  const view = await w.waitForView((v) => v.slider.value >= 25, 'the playhead moved by the seek', 20000);
  assert.ok(view.slider.value <= 40);
  await waitFor(async () => /^0:00:(2[5-9]|3\d)$/.test(await page.textContent('#time')), 'the time label after the seek');
  await stop();
  assert.equal(await page.isDisabled('#slider'), true);
});

test('the sound sync of the settings shifts the playing movie and resets', async () => {
  await page.click('#list .row >> nth=0');
  await page.keyboard.press('Enter');
  await w.waitForView((v) => v.slider.on && v.slider.max === 40, 'the movie playing', 30000);
  await page.keyboard.press('Control+,');
  await waitFor(async () => (await w.sheetTitle()) !== null, 'the settings');
  await page.click('#sheets .settings-tabs button:has-text("Streaming")');
  const sync = '#sheets .settings-row:has(.settings-label:text-is("Sound sync"))';
  await waitFor(async () => (await page.isVisible(`${sync} input[type=range]`)), 'the sound slider for the playing movie');
  assert.equal(await page.textContent(`${sync} .sound-shift`), '0 s');
  await page.fill(`${sync} input[type=range]`, '0.25');
  await waitFor(async () => /The sound of Long is 0\.25 seconds later\./.test(await w.call('LogText')), 'the shift logged');
  assert.equal(await page.textContent(`${sync} .sound-shift`), '0.25 s later');
  assert.equal(await page.textContent('#sheets .settings-status'), '');
  // The shift restarts the encoder at the same place; the sound moves only while a movie plays.
  await w.waitForView((v) => v.slider.on, 'the movie playing again', 30000);
  await page.click(`${sync} button:text-is("Reset")`);
  await waitFor(async () => /The sound of Long is as the file has it\./.test(await w.call('LogText')), 'the reset logged');
  assert.equal(await page.textContent(`${sync} .sound-shift`), '0 s');
  await page.keyboard.press('Escape');
  await stop();
});
