// The real tools behind the guest page, in Chromium: a desktop and a phone guest browse a
// SQLite database through Datasette (one follows a link, the other's frame follows, Back returns
// both), and a .docx with a picture and a .csv, read by pandoc, reach the document panel. The
// service runs in the test host's process or in a boxed site. Screenshots at both sizes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { waitFor } from '../support/chromium.mjs';
import { serviceSuite } from '../support/guest_service.mjs';

const suite = serviceSuite({ before, after }, ['--tools', 'real']);
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844, touch: true };
const built = join(dirname(process.env.FIZZMOOT_WEB_HOST || '.'), '..', 'lib', 'fizzmoot');
const pandoc = join(built, 'bin', 'pandoc');
const python = join(built, 'python', 'bin', 'python');
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAd9AL+3s6DGwAAAABJRU5ErkJggg==', 'base64');
let work;

function command(value) {
  suite.host.process.stdin.write(`${JSON.stringify(value)}\n`);
}

before(() => {
  work = mkdtempSync(join(tmpdir(), 'fz-tools-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

test('two guests browse a database together', { skip: !existsSync(python) && 'no Python home (scripts/setup.sh)' }, async () => {
  const db = join(work, 'fi#l%m?s.db');
  execFileSync(python, ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("CREATE TABLE films(title TEXT, year INT)")
c.executemany("INSERT INTO films VALUES (?, ?)", [("Vertigo", 1958), ("Psycho", 1960)] + [("Film %d" % i, 1900 + i) for i in range(60)])
c.commit()`, db]);
  const token = '1700000000501';
  const ann = await suite.guest(DESKTOP, 'Ann');
  const bob = await suite.guest(PHONE, 'Bob');
  command({ do: 'doc', doc: { Token: token, Path: db, Title: 'Films', Kind: 'db' } });
  const frameOf = async (page, ending) => {
    let found = null;
    await waitFor(async () => {
      found = page.frames().find((f) => f.url().includes(`/data/${token}/`) && f.url().endsWith(ending));
      return !!found && (await found.evaluate(() => document.readyState === 'complete'));
    }, `the database frame at ${ending}`);
    return found;
  };
  const annHome = await frameOf(ann, `/data/${token}/`);
  await frameOf(bob, `/data/${token}/`);
  await waitFor(async () => (await annHome.textContent('body')).includes('fi_l_m_s'), 'the database listed');
  // Ann follows the database's table link; Bob's frame follows.
  await annHome.click('a[href$="/fi_l_m_s/films"]');
  const annFilms = await frameOf(ann, '/fi_l_m_s/films');
  const bobFilms = await frameOf(bob, '/fi_l_m_s/films');
  await waitFor(async () => (await bobFilms.textContent('body')).includes('Vertigo'), 'Bob sees the films');
  // Back is enabled for everyone now, and never hides the last rows.
  const backOf = (frame) => frame.locator('button', { hasText: '← Back' });
  await waitFor(async () => !(await backOf(bobFilms).isDisabled()), 'Back enabled at Bob');
  const button = await backOf(bobFilms).boundingBox();
  assert.ok(button.height >= 44, `the button is ${button.height} px high`);
  const room = await bobFilms.evaluate(() => {
    window.scrollTo(0, document.body.scrollHeight);
    const rows = document.querySelectorAll('table.rows-and-columns tr');
    if (rows.length === 0) return { where: window.location.href, html: document.body.innerHTML.slice(0, 3000) };
    const last = rows[rows.length - 1].getBoundingClientRect();
    return { lastBottom: last.bottom, height: window.innerHeight };
  });
  assert.ok(room.lastBottom <= room.height - 44, JSON.stringify(room));
  await ann.screenshot({ path: join(suite.outDir, 'tools-database-desktop.png') });
  await bob.screenshot({ path: join(suite.outDir, 'tools-database-phone.png') });
  await backOf(annFilms).click();
  await frameOf(ann, `/data/${token}/`);
  await frameOf(bob, `/data/${token}/`);
  // A place that leaves the database's pages is ignored by the page in the frame: told to go
  // there and then to a table, the frame only ever goes to the table.
  const went = [];
  ann.on('framenavigated', (f) => { if (f !== ann.mainFrame()) went.push(f.url()); });
  await ann.evaluate(() => {
    const frame = document.querySelector('iframe').contentWindow;
    for (const at of ['/../../', '//192.0.2.1/x', '/%2e%2e/%2e%2e/', '/fi_l_m_s']) {
      frame.postMessage({ type: 'go', at, back: false }, location.origin);
    }
  });
  await frameOf(ann, '/fi_l_m_s');
  assert.ok(went.length > 0 && went.every((url) => url.includes(`/data/${token}/`)), went.join(' '));
  command({ do: 'nodoc' });
  await waitFor(async () => !(await bob.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(ann.errors, []);
  assert.deepEqual(bob.errors, []);
});

// The office editor comes later: a stand-in shows what the guest page hands it.
const officeStandIn = (route) => route.fulfill({
  contentType: 'text/javascript',
  body: `export async function editor(app) {
    return { pages: async (text) => {
      window.officeGot = { app, text };
      return ['<svg xmlns="http://www.w3.org/2000/svg" width="816" height="1056"><text x="96" y="120" font-size="20">'
        + text.slice(0, 60).replace(/[<&]/g, '') + '</text></svg>'];
    } };
  }`,
});

test('a .docx with a picture and a .csv reach the document panel', { skip: !existsSync(pandoc) && 'no pandoc (scripts/setup.sh)' }, async () => {
  writeFileSync(join(work, 'dot.png'), PNG);
  writeFileSync(join(work, 'trip.md'), '# Trip\n\n![A small picture](dot.png)\n\nAfter it.\n');
  execFileSync(pandoc, [join(work, 'trip.md'), `--resource-path=${work}`, '-o', join(work, 'trip.docx')]);
  writeFileSync(join(work, 'sums.csv'), 'Name,Sum\nAnn,=1+2\n');
  const cat = await suite.guest(DESKTOP, 'Cat');
  const dee = await suite.guest(PHONE, 'Dee');
  for (const page of [cat, dee]) await page.route('**/apps/office.js', officeStandIn);
  command({ do: 'doc', doc: { Token: '1700000000502', Path: join(work, 'trip.docx'), Title: 'trip', Kind: 'text' } });
  await waitFor(async () => (await dee.evaluate(() => window.officeGot && window.officeGot.text)) || false, 'the docx read');
  const docx = await dee.evaluate(() => window.officeGot);
  assert.equal(docx.app, 'write');
  const picture = /```image \{alt="A small picture" w=2 h=1\}\nasset:([0-9a-f]{16})\n```/.exec(docx.text);
  assert.ok(picture, docx.text);
  const stored = await dee.evaluate(async (id) => (await fetch(`img/${id}`)).status, picture[1]);
  assert.equal(stored, 200);
  await cat.screenshot({ path: join(suite.outDir, 'tools-docx-desktop.png') });
  await dee.screenshot({ path: join(suite.outDir, 'tools-docx-phone.png') });
  command({ do: 'doc', doc: { Token: '1700000000503', Path: join(work, 'sums.csv'), Title: 'sums', Kind: 'text' } });
  await waitFor(async () => (await cat.evaluate(() => window.officeGot && window.officeGot.app)) === 'sheet', 'the sheet read');
  assert.equal(await cat.evaluate(() => window.officeGot.text), "Name | Sum\n--- | ---\nAnn | '=1+2\n");
  // A guest's own document, through the reading route.
  const posted = await cat.evaluate(async () => {
    const answer = await fetch('read?name=notes.md&app=write', { method: 'POST', body: '# Notes\n\n-----\n' });
    return { status: answer.status, body: await answer.json() };
  });
  assert.deepEqual(posted, { status: 200, body: { text: '# Notes\n\n--- {.rule}\n' } });
  command({ do: 'nodoc' });
  await waitFor(async () => !(await dee.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(cat.errors, []);
  assert.deepEqual(dee.errors, []);
});
