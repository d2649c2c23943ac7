// Sealing the party from the window page in Chromium, across restarts of the program: turning
// it on, a wrong and a right passcode, the queue coming back, turning it off, starting over
// beside a locked party, and erasing everything (the program ends, its folders go).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../support/chromium.mjs';
import { startWindow, makeMovie, waitFor } from './window_page_fixture.mjs';

let browser, home, movie, w;
const dataDir = () => join(home, 'config', 'Fizzmoot');
const partyFile = () => join(dataDir(), 'party.sqlite');
const sealedOnDisk = () => !readFileSync(partyFile()).subarray(0, 16).equals(Buffer.from('SQLite format 3\0'));
const sheetError = () => w.page.textContent('#sheets .sheet-error');
const shots = process.env.FIZZMOOT_SHOTS ?? join(tmpdir(), 'fizzmoot-shots');

async function restart() {
  await w?.close();
  w = await startWindow({ home, browser });
}

// Fills the open sheet's password fields in order and presses its main button.
async function answerSheet(...passcodes) {
  for (const [i, passcode] of passcodes.entries())
    await w.page.fill(`#sheets input[type=password] >> nth=${i}`, passcode);
  await w.page.click('#sheets button.main');
}

before(async () => {
  browser = await launchChromium();
  home = mkdtempSync(join(tmpdir(), 'fz-sealing-'));
  movie = makeMovie(home, 'delta.mp4', 1);
  mkdirSync(shots, { recursive: true });
  w = await startWindow({ home, browser });
  await w.dismissWelcome();
});

after(async () => {
  await w?.close();
  await browser?.close();
  rmSync(home, { recursive: true, force: true });
});

test('sealing from the sheet survives a restart; a wrong passcode is refused, the right one brings the queue back', async () => {
  await w.call('AddPaths', [movie], -1, -1);
  await waitFor(async () => (await w.titles()).includes('Delta'), 'the movie queued');
  await w.chooseMenu('Party', 'Use Encryption…');
  await waitFor(async () => (await w.sheetTitle()) === 'Use Encryption', 'the sealing sheet');
  await answerSheet('it\'s "ours" &vfs=unix', 'it\'s "ours" &vfs=unix');
  await w.waitForView((v) => v.sealed, 'the party sealed');
  assert.equal(await w.sheetTitle(), null);
  assert.ok(sealedOnDisk(), 'the file no longer starts with the SQLite header');
  assert.deepEqual((await w.menuItems('Party')).slice(4), [
    ['Encryption Is On', '', false], ['Change Passcode…', '', true], ['Stop Using Encryption…', '', true],
  ]);

  await restart();
  await waitFor(async () => (await w.sheetTitle()) === 'Fizzmoot', 'the passcode sheet');
  assert.deepEqual(await w.titles(), [], 'nothing of the party shows while locked');
  for (const [width, height] of [[380, 400], [520, 620]]) {
    await w.page.setViewportSize({ width, height });
    await w.page.screenshot({ path: join(shots, `passcode-${width}x${height}.png`) });
    const box = await w.page.locator('#sheets .sheet').boundingBox();
    assert.ok(box && box.width <= width && box.height <= height, `the sheet fits ${width}×${height}`);
    assert.ok(await w.page.isVisible('#sheets button.main:text-is("Open")'), 'its button in view');
  }
  await answerSheet('wrong');
  await waitFor(async () => (await sheetError()) === "that's not the passcode", 'the wrong passcode refused');
  await answerSheet('it\'s "ours" &vfs=unix');
  await waitFor(async () => (await w.sheetTitle()) === null, 'the sheet gone');
  await waitFor(async () => (await w.titles()).includes('Delta'), 'the queue back');
  assert.equal((await w.view()).sealed, true);
});

test('stopping the encryption with the wrong and then the right passcode', async () => {
  await w.chooseMenu('Party', 'Stop Using Encryption…');
  await waitFor(async () => (await w.sheetTitle()) === 'Stop Using Encryption', 'the sheet');
  await answerSheet('not it');
  await waitFor(async () => (await sheetError()) === "that's not the passcode", 'the refusal');
  assert.ok(sealedOnDisk());
  await answerSheet('it\'s "ours" &vfs=unix');
  await w.waitForView((v) => !v.sealed, 'the party unsealed');
  assert.ok(!sealedOnDisk(), 'the file is plain SQLite again');
  assert.deepEqual(await w.titles(), ['Delta']);
});

test('starting over sets the locked party aside and opens an empty one', async () => {
  assert.equal(await w.call('SetPasscode', '', 'forgotten'), '');
  await restart();
  await waitFor(async () => (await w.sheetTitle()) === 'Fizzmoot', 'the passcode sheet');
  await w.page.click('#sheets button:text-is("Forgot the passcode?")');
  await w.page.click('#sheets button.main:text-is("Start Over")');
  await waitFor(async () => (await w.sheetTitle()) !== 'Start a New Party?', 'the sheet gone');
  await w.waitForView((v) => !v.locked && !v.sealed, 'a fresh party');
  assert.deepEqual(await w.titles(), []);
  const aside = readdirSync(dataDir()).filter((name) => name.startsWith('party (locked '));
  assert.equal(aside.length, 1, `one set-aside party in ${readdirSync(dataDir())}`);
  assert.match(w.log(), /The locked party is kept as .*party \(locked \d{4}-\d\d-\d\d \d\d\.\d\d\)\.sqlite/);
});

test('erasing everything ends the program and removes its folders', async () => {
  const cache = join(home, 'cache', 'Fizzmoot');
  mkdirSync(join(cache, 'downloads'), { recursive: true });
  await w.page.keyboard.press('Escape');
  await w.chooseMenu('Party', 'Erase All Data…');
  await waitFor(async () => (await w.sheetTitle()) === 'Erase All Data', 'the erase sheet');
  const exited = new Promise((resolve) => w.child.on('exit', (code) => resolve(code)));
  await w.page.click('#sheets button.main:text-is("Erase Everything")');
  assert.equal(await exited, 0, 'the program quit by itself');
  await waitFor(() => !existsSync(dataDir()) && !existsSync(cache), 'the folders gone', 20000);
  assert.match(w.log(), /Everything Fizzmoot kept is erased\./);
  assert.ok(existsSync(movie), 'the host\'s own files stay');
});
