// Starts `fizzmoot --browser`, calls the window page's operations over HTTP and checks
// the views that arrive on the events socket.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';

const bin = process.env.FIZZMOOT_BIN;
let home, child, base, port, events, views = [];

function waitFor(predicate, what, ms = 15000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const tick = () => {
      const found = predicate();
      if (found) return resolve(found);
      if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 20);
    };
    tick();
  });
}

async function call(name, ...args) {
  const res = await fetch(`${base}call/${name}`, { method: 'POST', body: JSON.stringify(args) });
  assert.equal(res.status, 200, `${name} answered ${res.status}`);
  return res.json();
}

before(async () => {
  assert.ok(bin, 'FIZZMOOT_BIN names the program under test');
  home = mkdtempSync(join(tmpdir(), 'fz-e2e-'));
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i',
    'testsrc2=size=160x120:rate=10:duration=2', '-f', 'lavfi', '-i', 'sine=duration=2',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest',
    join(home, 'first.movie.mp4')]);
  writeFileSync(join(home, 'notes.md'), '# Notes\n');
  child = spawn(bin, ['--browser', '--port', '0', join(home, 'notes.md')], {
    env: { ...process.env, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { if (process.env.FZ_DEBUG) process.stderr.write(d); });
  const line = await waitFor(() => out.match(/^Window: (http:\/\/127\.0\.0\.1:(\d+)\/[A-Za-z0-9_-]{22}\/)$/m), 'the window line');
  base = line[1];
  port = line[2];
  events = new WebSocket(`${base.replace('http:', 'ws:')}events`);
  events.on('message', (data) => {
    const msg = JSON.parse(data.toString());
    if (msg.event === 'view') views.push(msg.data);
  });
  await new Promise((resolve, reject) => { events.on('open', resolve); events.on('error', reject); });
});

after(() => {
  events?.close();
  if (child && child.exitCode === null) child.kill('SIGTERM');
  rmSync(home, { recursive: true, force: true });
});

test('a file named on the command line arrives as a row', async () => {
  const view = await waitFor(() => views.find((v) => v.rows.length === 1), 'the opened file');
  assert.deepEqual(view.rows[0], { title: 'Notes', icon: 'text', length: 'MD', now: false, played: false, off: false });
});

test('added movies, selection, removal and undo reach the page as views', async () => {
  await call('AddPaths', [join(home, 'first.movie.mp4')], -1, 0);
  let view = await waitFor(() => views.findLast((v) => v.rows.length === 2), 'the added movie');
  assert.equal(view.rows[0].title, 'First Movie');
  assert.equal(view.rows[0].length, '0:00:02');
  assert.equal(view.rows[1].title, 'Notes');

  await call('Select', 1);
  await waitFor(() => views.at(-1).selected === 1, 'the selection');
  await call('Remove');
  view = await waitFor(() => views.findLast((v) => v.rows.length === 1 && v.selected === 0), 'the removal');
  assert.equal(view.rows[0].title, 'First Movie');
  await call('UndoRemove');
  view = await waitFor(() => views.findLast((v) => v.rows.length === 2 && v.selected === 1), 'the undo');
  assert.equal(view.rows[1].title, 'Notes');

  // Once the host is up and the link settled, a call that changes nothing sends no view.
  await waitFor(() => views.at(-1).linkOn && views.at(-1).link === 'copy' && views.at(-1).linkNote === 'Wi-Fi only', 'the link');
  const direct = await call('GetView');
  assert.deepEqual(direct, views.at(-1));
  const count = views.length;
  await call('Select', 1);  // no change: no new view
  await call('GetView');
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(views.length, count);
});

test('settings are checked and the log can be read', async () => {
  const prefs = await call('Prefs');
  assert.equal(prefs.bitrate, 2500);
  assert.equal(await call('SetPrefs', { ...prefs, bitrate: 3000 }), "That isn't a bandwidth Fizzmoot offers");
  assert.equal(await call('SetPrefs', { ...prefs, countdown: 5 }), '');
  assert.equal((await call('Prefs')).countdown, 5);
  const log = await call('LogText');
  assert.match(log, /^\d\d:\d\d:\d\d  Queued first\.movie\.mp4 \(0:00:02\)$/m);
});

test('unknown operations, bad bodies, wrong tokens and other origins are refused', async () => {
  assert.equal((await fetch(`${base}call/NoSuchThing`, { method: 'POST', body: '[]' })).status, 404);
  assert.equal((await fetch(`${base}call/Select`, { method: 'POST', body: '{"row": 1}' })).status, 400);
  assert.equal((await fetch(`${base}call/Select`, { method: 'POST', body: '["one"]' })).status, 400);
  const wrongToken = base.replace(/\/[A-Za-z0-9_-]{22}\/$/, '/AAAAAAAAAAAAAAAAAAAAAA/');
  assert.equal((await fetch(`${wrongToken}call/GetView`, { method: 'POST', body: '[]' })).status, 404);
  const foreign = await fetch(`${base}call/GetView`, {
    method: 'POST', body: '[]', headers: { Origin: 'http://evil.example' },
  });
  assert.equal(foreign.status, 403);
  const own = await fetch(`${base}call/GetView`, {
    method: 'POST', body: '[]', headers: { Origin: `http://127.0.0.1:${port}` },
  });
  assert.equal(own.status, 200);
});

test('the termination signal saves and ends the program cleanly', async () => {
  await call('SetSettingsText', JSON.stringify({ countdown: 7, queue: [{ path: join(home, 'notes.md'), kind: 'text' }] }));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  child.kill('SIGTERM');
  assert.equal(await exited, 0);
  const saved = execFileSync('sqlite3', [join(home, 'config/Fizzmoot/party.sqlite'),
    "SELECT value FROM settings WHERE key = 'config'"]).toString();
  assert.equal(JSON.parse(saved).countdown, 7);
});
