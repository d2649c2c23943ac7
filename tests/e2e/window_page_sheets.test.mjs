// The window page's sheets in Chromium: the settings with their checks, sheets opened
// from the settings that lead back there, the passcode and link checks, answers of
// operations this build lacks, the log that follows new lines, and the page's menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startWindow, makeMovie, waitFor } from './window_page_fixture.mjs';

let w, page, movie;

before(async () => {
  w = await startWindow();
  page = w.page;
  movie = makeMovie(w.home, 'gamma.mp4', 2);
  await w.dismissWelcome();
  const prefs = await w.call('Prefs');
  assert.equal(await w.call('SetPrefs', { ...prefs, openRouterPorts: false }), '');
});

after(async () => {
  assert.deepEqual(w?.pageErrors ?? [], [], 'the page ran without errors');
  await w?.close();
});

const status = () => page.textContent('#sheets .settings-status');
const sheetError = () => page.textContent('#sheets .sheet-error');
const tab = (name) => page.click(`#sheets .settings-tabs button:has-text("${name}")`);
const numberIn = (label) => `#sheets .settings-row:has(.settings-label:text-is("${label}")) input[type=number]`;

async function typeNumber(label, text) {
  await page.fill(numberIn(label), text);
  await page.press(numberIn(label), 'Tab');
}

test('the menu has the items, shortcuts and enabled states of an open, unsealed party', async () => {
  assert.deepEqual(await w.menuItems('Party'), [
    ['Add Download Link…', 'Ctrl+L', true],
    ['Clear Played Files', 'Ctrl+R', true],
    ['Clear Download Cache…', '', true],
    ['Erase All Data…', '', true],
    ['Use Encryption…', '', true],
  ]);
  const app = await w.menuItems('Fizzmoot');
  assert.deepEqual(app.find(([label]) => label === 'Settings…'), ['Settings…', 'Ctrl+,', true]);
  const help = await w.menuItems('Help');
  assert.deepEqual(help.find(([label]) => label === 'Show Log'), ['Show Log', 'Ctrl+Alt+L', true]);
});

test('a locked view shows the passcode sheet, its way to start over and back', async () => {
  // The party cannot be sealed in this build: the page is handed a locked view itself,
  // while the queue is empty and no other view comes.
  await page.evaluate(async () => (await import('./lock.js')).renderLock({ locked: true }));
  await waitFor(async () => (await w.sheetTitle()) === 'Fizzmoot', 'the passcode sheet');
  assert.equal(await page.isVisible('#sheets button:text-is("Cancel")'), false, 'not cancellable');
  await page.keyboard.press('Escape');
  assert.equal(await w.sheetTitle(), 'Fizzmoot', 'Escape leaves it open');
  await page.click('#sheets button:text-is("Forgot the passcode?")');
  assert.equal(await w.sheetTitle(), 'Start a New Party?');
  assert.equal(await page.textContent('#sheets .sheet-words'), 'The locked party is set aside, not deleted.');
  await page.click('#sheets button:text-is("Back")');
  assert.equal(await w.sheetTitle(), 'Fizzmoot');

  // The party is open, so a passcode changes nothing and the sheet goes.
  await page.fill('#sheets input[type=password]', 'guess');
  await page.click('#sheets button.main:text-is("Open")');
  await waitFor(async () => (await w.sheetTitle()) === null, 'the sheet gone after Unlock');
  await page.evaluate(async () => (await import('./lock.js')).renderLock({ locked: false }));
  assert.equal(await w.sheetTitle(), null);
});

test('settings out of range show their messages and keep the saved values', async () => {
  await page.keyboard.press('Control+,');
  await waitFor(async () => (await w.sheetTitle()) === 'General', 'the settings on General');
  const cases = [
    ['General', 'Countdown', '700', 'The countdown is from 0 to 600 seconds', 'countdown', 10],
    ['General', 'Skip', '601', 'The first movie starts from 0 to 600 minutes in', 'skip', 0],
    ['Network', 'Guests', '-1', 'Guests are from 0 (no limit) to 1000', 'maxViewers', 10],
    ['Network', 'Guests', '1001', 'Guests are from 0 (no limit) to 1000', 'maxViewers', 10],
    ['Downloads', 'Keep up to', '100001', 'The cache is from 0 (no limit) to 100,000 GB', 'cacheGB', 20],
  ];
  for (const [tabName, label, typed, message, key, kept] of cases) {
    await tab(tabName);
    await typeNumber(label, typed);
    await waitFor(async () => (await status()) === message, `the message for ${label} ${typed}`);
    assert.equal(await page.inputValue(numberIn(label)), String(kept), `${label} shows the saved value again`);
    assert.equal((await w.call('Prefs'))[key], kept);
  }
  await tab('General');
  await typeNumber('Countdown', '5');
  await waitFor(async () => (await w.call('Prefs')).countdown === 5, 'the new countdown saved');
  assert.equal(await status(), '');
  await typeNumber('Countdown', '');
  assert.equal(await page.inputValue(numberIn('Countdown')), '5', 'an empty field goes back to its value');
  await page.keyboard.press('Escape');
  assert.equal(await w.sheetTitle(), null);
});

test('lists send their choices; the upload note follows the bandwidth', async () => {
  await page.keyboard.press('Control+,');
  await waitFor(async () => (await w.sheetTitle()) === 'General', 'the settings opened again on their last tab');
  await tab('Streaming');
  const note = () => page.textContent('#sheets .settings-row:has(.settings-label:text-is("Bandwidth")) .settings-note');
  assert.equal(await note(), 'Lower this if the video stutters. 4 friends need 10.5 Mbit/s of upload.');
  await page.selectOption('#sheets select[aria-label=Bandwidth]', { label: 'Best: 6 Mbit/s' });
  await waitFor(async () => (await note()).includes('24.5 Mbit/s'), 'the note for the best bandwidth');
  await page.selectOption('#sheets select[aria-label="Encoding effort"]', { label: 'Most' });
  await waitFor(async () => (await w.call('Prefs')).preset === 'medium', 'the preset saved');
  assert.equal((await w.call('Prefs')).bitrate, 6000);
  assert.match(await page.textContent('#sheets .settings-row:has(.settings-label:text-is("Sound sync"))'),
    /Play a movie to use this\./);
  await page.click('#sheets .settings-head button:text-is("Done")');
  assert.equal(await w.sheetTitle(), null);
});

test('the passcode sheets check their fields, and sheets opened from the settings lead back', async () => {
  await page.keyboard.press('Control+,');
  await waitFor(async () => (await w.sheetTitle()) === 'Streaming', 'the settings on their last tab');
  await tab('Security');
  assert.match(await page.textContent('#sheets .settings-row:has(.settings-label:text-is("Party file"))'), /Not encrypted/);
  await page.click('#sheets button:text-is("Use Encryption…")');
  assert.equal(await w.sheetTitle(), 'Use Encryption');
  assert.equal(await page.textContent('#sheets .sheet-words'), 'A forgotten passcode can’t be recovered.');
  const passcodes = [
    ['', '', 'Type a passcode'],
    ['secret one', 'secret two', "The two passcodes aren't the same"],
  ];
  for (const [first, again, message] of passcodes) {
    await page.fill('#sheets input >> nth=0', first);
    await page.fill('#sheets input >> nth=1', again);
    await page.click('#sheets button.main');
    await waitFor(async () => (await sheetError()) === message, message);
  }
  await page.click('#sheets button:text-is("Cancel")');
  await waitFor(async () => (await w.sheetTitle()) === 'Security', 'back on the Security tab');

  await page.click('#sheets button:text-is("Edit as Text…")');
  await waitFor(async () => (await w.sheetTitle()) === 'Edit as Text', 'the settings as text');
  const text = await page.inputValue('#sheets textarea');
  assert.equal(JSON.parse(text).countdown, 5);
  await page.fill('#sheets textarea', '{ "countdown": ');
  await page.click('#sheets button.main');
  await waitFor(async () => (await sheetError()).startsWith("That isn't JSON the settings can read: "), 'the JSON error');
  await page.fill('#sheets textarea', text.replace('"countdown": 5', '"countdown": 8'));
  await page.click('#sheets button.main');
  await waitFor(async () => (await w.sheetTitle()) === 'Security', 'back on the Security tab after saving');
  assert.equal((await w.call('Prefs')).countdown, 8);
  await page.keyboard.press('Escape');
});

test('the link sheet checks its fields and shows the answer', async () => {
  await w.chooseMenu('Party', 'Add Download Link…');
  await waitFor(async () => (await w.sheetTitle()) === 'Add Download Link', 'the link sheet');
  assert.equal(await page.isVisible('#sheets .sheet-field.check'), false, 'the save check box starts hidden');
  const links = [
    ['  ', '', '', 'Paste a link'],
    ['https://example.com/a.mp4', '', 'pw', 'The password needs its username'],
    ['https://example.com/a.mp4', 'me', 'pw', "That isn't in this build of Fizzmoot yet"],
  ];
  for (const [link, user, password, message] of links) {
    await page.fill('#sheets input >> nth=0', link);
    await page.fill('#sheets input >> nth=1', user);
    await page.fill('#sheets input >> nth=2', password);
    await page.click('#sheets button.main');
    await waitFor(async () => (await sheetError()) === message, message);
  }
  await page.keyboard.press('Escape');
});

test('the cache and erase sheets say what they would do', async () => {
  await w.chooseMenu('Party', 'Clear Download Cache…');
  await waitFor(async () => (await w.sheetTitle()) === 'Clear Download Cache', 'the cache sheet');
  assert.equal(await page.textContent('#sheets .sheet-words'), 'There are no downloads.');
  await page.click('#sheets button.main:text-is("OK")');
  assert.equal(await w.sheetTitle(), null);

  await w.chooseMenu('Party', 'Erase All Data…');
  await waitFor(async () => (await w.sheetTitle()) === 'Erase All Data', 'the erase sheet');
  assert.equal(await page.textContent('#sheets .sheet-words'),
    'Delete the list, the settings and everything saved. Your own files stay. This can’t be undone.');
  // Erasing for real ends the program: the sealing suite does that.
  await page.click('#sheets button:text-is("Cancel")');
  assert.equal(await w.sheetTitle(), null);
});

test('the log sheet follows new lines every second and copies the log', async () => {
  await page.keyboard.press('Control+Alt+l');
  await waitFor(async () => (await w.sheetTitle()) === 'Log', 'the log sheet');
  const logText = () => page.textContent('#sheets .log-box');
  assert.doesNotMatch(await logText(), /Queued gamma\.mp4/);
  await w.call('AddPaths', [movie], -1, -1);
  await waitFor(async () => /^\d\d:\d\d:\d\d  Queued gamma\.mp4 \(0:00:02\)$/m.test(await logText()),
    'the new line in the open sheet', 5000);
  await page.click('#sheets button:text-is("Copy Log")');
  // The copy is the log as the sheet last read it: later lines may follow it in the log.
  await waitFor(async () => {
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    return /Queued gamma\.mp4/.test(copied) && (await w.call('LogText')).startsWith(copied);
  }, 'the log on the clipboard');
  await page.click('#sheets button.main:text-is("Done")');
  assert.equal(await w.sheetTitle(), null);
});

test('the accounts tab lists no logins and shows the answer to saving one', async () => {
  await page.keyboard.press('Control+,');
  await waitFor(async () => (await w.sheetTitle()) !== null, 'the settings');
  await tab('Accounts');
  assert.match(await page.textContent('#sheets .settings-rows'), /No saved logins\./);
  await page.fill('#sheets input[aria-label=Site]', 'example.com');
  await page.fill('#sheets input[aria-label=Username]', 'me');
  await page.fill('#sheets input[aria-label=Password]', 'pw');
  await page.click('#sheets button:text-is("Save")');
  await waitFor(async () => (await status()) === "That isn't in this build of Fizzmoot yet", 'the answer in the status line');
  await page.keyboard.press('Escape');
  assert.equal(await w.sheetTitle(), null);
});
