// The document panel in Chromium: two guests (desktop and phone) read a 3-page PDF the test
// makes, with the service in the test host's process or in a boxed site. Quick slider moves
// send one turn, keys turn, a guest reads on their own and comes back, "go there" follows a
// chat line, the pace bar steps, and fit width fills the panel; screenshots of both sizes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../support/chromium.mjs';
import { serviceSuite } from '../support/guest_service.mjs';

// Texts are read by the test host's stand-in converter when it serves in its own process; a
// site has no converter in this build. ("--site" may not be the test host's first argument.)
const suite = serviceSuite({ before, after }, ['--read-texts', 'yes']);
const inSite = !!process.env.FIZZMOOT_SITE;
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };
const TOKEN = '1700000000042';
let work;

// A PDF whose pages each show a bar as wide as the page number, with a correct
// cross-reference table.
function pdfOfPages(count) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', ''];
  const kids = [];
  for (let i = 1; i <= count; i += 1) {
    const pageId = objects.length + 1;
    const stream = `0 0 0.8 rg 50 600 ${100 * i} 80 re f`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${pageId + 1} 0 R >>`);
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
    kids.push(`${pageId} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${count} >>`;
  let body = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(body.length);
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return body;
}

function command(value) {
  suite.host.process.stdin.write(`${JSON.stringify(value)}\n`);
}
const countOf = (page) => page.textContent('#doc-count');
const chatTexts = (page) => page.$$eval('#log li.system .text', (nodes) => nodes.map((n) => n.textContent));
const drawn = (page) => page.evaluate(() => {
  const canvas = document.querySelector('#doc-view canvas');
  return !!canvas && canvas.width > 0;
});

before(() => {
  work = mkdtempSync(join(tmpdir(), 'fz-docs-'));
  writeFileSync(join(work, 'notes.pdf'), pdfOfPages(3));
});
after(() => rmSync(work, { recursive: true, force: true }));

test('two guests read a PDF along, alone, at a pace', async () => {
  const ann = await suite.guest(DESKTOP, 'Ann');
  const bob = await suite.guest(PHONE, 'Bob');
  command({ do: 'doc', doc: { Token: TOKEN, Path: join(work, 'notes.pdf'), Title: 'notes', Kind: 'pdf', Pages: 3, Page: 1 } });
  for (const page of [ann, bob]) {
    await waitFor(async () => (await page.isVisible('#doc-panel')) && (await drawn(page)), 'the first page drawn');
    assert.equal(await countOf(page), '1 / 3');
  }
  await ann.screenshot({ path: join(suite.outDir, 'documents-desktop.png') });
  await bob.screenshot({ path: join(suite.outDir, 'documents-phone.png') });

  // Three quick slider moves: one turn, to the last of them.
  await ann.evaluate(() => {
    const slider = document.getElementById('doc-slider');
    for (const value of ['2', '3', '2']) {
      slider.value = value;
      slider.dispatchEvent(new Event('input'));
    }
  });
  await waitFor(async () => (await countOf(bob)) === '2 / 3', 'Bob on page 2');
  await waitFor(async () => (await chatTexts(ann)).includes('Ann turned to page 2'), 'the turn line');
  assert.ok(!(await chatTexts(ann)).some((t) => t.includes('turned to page 3')), 'no turn to page 3');

  // Keys turn everyone's page.
  await ann.click('#doc-view');
  await ann.keyboard.press('ArrowRight');
  await waitFor(async () => (await countOf(bob)) === '3 / 3', 'Bob on page 3 by Ann\'s key');

  // Bob reads on his own, turns back, and comes back to everyone.
  await bob.click('#doc-alone');
  await waitFor(async () => (await bob.textContent('#doc-alone')) === 'back to everyone · 3', 'Bob alone');
  await bob.click('.doc-prev');
  assert.equal(await countOf(bob), '2 / 3');
  await waitFor(async () => (await chatTexts(ann)).includes('Bob is reading page 2 on their own'), 'Bob\'s own page reported');
  assert.equal(await countOf(ann), '3 / 3');
  await bob.click('#doc-alone');
  await waitFor(async () => (await chatTexts(ann)).includes('Bob is back with everyone on page 3'), 'Bob back');
  assert.equal(await countOf(bob), '3 / 3');

  // "go there" on Bob's line takes Ann to page 2 on her own.
  const go = ann.locator('#log li', { hasText: 'Bob is reading page 2 on their own' }).locator('button.go-there');
  await go.click();
  await waitFor(async () => (await countOf(ann)) === '2 / 3', 'Ann at page 2 by go there');
  assert.equal(await ann.textContent('#doc-alone'), 'back to everyone · 3');
  await ann.click('#doc-alone');
  await waitFor(async () => (await countOf(ann)) === '3 / 3', 'Ann back with everyone');

  // The pace bar: off at first, "−" disabled; "+" sets a page every 5 minutes for everyone.
  assert.equal(await ann.textContent('#doc-pace'), 'pace: off');
  assert.ok(await ann.isDisabled('.doc-slower'));
  await ann.click('.doc-faster');
  await waitFor(async () => (await bob.textContent('#doc-pace')) === 'a page every 5 min', 'the pace at Bob');
  await waitFor(async () => (await chatTexts(bob)).includes('Ann set the pace: a page every 5 minutes'), 'the pace line');

  // Fit width: the page fills the panel's width.
  await ann.click('#doc-fit');
  await waitFor(async () => (await ann.textContent('#doc-fit')) === 'whole page', 'the fit toggle');
  await waitFor(async () => ann.evaluate(() => {
    const canvas = document.querySelector('#doc-view canvas');
    const view = document.getElementById('doc-view');
    return !!canvas && Math.abs(canvas.getBoundingClientRect().width - view.clientWidth) < 24;
  }), 'the page as wide as the panel');
  await ann.screenshot({ path: join(suite.outDir, 'documents-desktop-fit.png') });

  // The document ends: the panel goes.
  command({ do: 'nodoc' });
  await waitFor(async () => !(await bob.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(ann.errors, []);
  assert.deepEqual(bob.errors, []);
});

test('a text that can\'t be read says why', async () => {
  const ann = await suite.guest(DESKTOP, 'Cat');
  writeFileSync(join(work, 'blank.md'), '');
  command({ do: 'doc', doc: { Token: '1700000000043', Path: join(work, 'blank.md'), Title: 'blank', Kind: 'text' } });
  const why = inSite ? "documents can't be read in this build" : 'it has no text';
  await waitFor(async () => (await ann.textContent('#doc-note')) === `Couldn’t read blank: ${why}`, 'the reading error');
  assert.ok(await ann.isHidden('#doc-slider'), 'no pages to turn');
  await ann.screenshot({ path: join(suite.outDir, 'documents-text-error.png') });
  command({ do: 'nodoc' });
  await waitFor(async () => !(await ann.isVisible('#doc-panel')), 'the panel gone');
});

test('texts through a stand-in office editor: a deck\'s slides, letter paper for writing', { skip: inSite && 'no converter in the site' }, async () => {
  const officeStandIn = (route) => route.fulfill({
    contentType: 'text/javascript',
    body: `export async function editor(app) {
      return { pages: async (text) => {
        window.officeGot = { app, text };
        return text.split('\\n\\n').map((part, i) => '<svg xmlns="http://www.w3.org/2000/svg" width="816" height="1056">'
          + '<text x="96" y="' + (120 + i) + '" font-size="20">' + part.replace(/[<&]/g, '') + '</text></svg>');
      } };
    }`,
  });
  const gil = await suite.guest(DESKTOP, 'Gil');
  const hal = await suite.guest(PHONE, 'Hal');
  for (const page of [gil, hal]) await page.route('**/apps/office.js', officeStandIn);
  writeFileSync(join(work, 'talk.pptx'), 'One\n\nTwo\n\nThree');
  command({ do: 'doc', doc: { Token: '1700000000047', Path: join(work, 'talk.pptx'), Title: 'talk', Kind: 'text' } });
  // The editor's count of slides reaches the host, and everyone can turn them.
  await waitFor(async () => (await countOf(hal)) === '1 / 3', 'three slides');
  assert.equal((await gil.evaluate(() => window.officeGot)).app, 'deck');
  await gil.click('#doc-view');
  await gil.keyboard.press('ArrowRight');
  await waitFor(async () => (await countOf(hal)) === '2 / 3', 'Hal on slide 2');
  await waitFor(async () => (await chatTexts(hal)).includes('Gil turned to slide 2'), 'the slide line');
  assert.ok(await hal.locator('#doc-view svg text', { hasText: 'Two' }).isVisible());
  await hal.screenshot({ path: join(suite.outDir, 'documents-deck-phone.png') });

  writeFileSync(join(work, 'essay.md'), '# Essay\n\nA line.');
  command({ do: 'doc', doc: { Token: '1700000000048', Path: join(work, 'essay.md'), Title: 'essay', Kind: 'text' } });
  await waitFor(async () => (await gil.evaluate(() => window.officeGot && window.officeGot.app)) === 'write', 'the write editor');
  assert.ok((await gil.evaluate(() => window.officeGot.text)).startsWith('---\npaper: letter\n---\n# Essay'));
  // Two short paper pages fit one screen page.
  await waitFor(async () => (await countOf(hal)) === '1 / 1', 'one screen page');
  command({ do: 'nodoc' });
  await waitFor(async () => !(await hal.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(gil.errors, []);
  assert.deepEqual(hal.errors, []);
});

test('a damaged or pageless PDF says it couldn\'t be opened', async () => {
  const fay = await suite.guest(DESKTOP, 'Fay');
  writeFileSync(join(work, 'broken.pdf'), 'this is no PDF at all');
  writeFileSync(join(work, 'empty.pdf'), pdfOfPages(0));
  for (const [name, token] of [['broken', '1700000000045'], ['empty', '1700000000046']]) {
    command({ do: 'doc', doc: { Token: token, Path: join(work, `${name}.pdf`), Title: name, Kind: 'pdf', Pages: 1, Page: 1 } });
    await waitFor(async () => (await fay.textContent('#doc-note')) === `Couldn’t open ${name}`, `the note for ${name}`);
  }
  command({ do: 'nodoc' });
  await waitFor(async () => !(await fay.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(fay.errors, []);
});

test('a database in its frame: guests move it, a frame never leaves its pages', async () => {
  const token = '1700000000044';
  // Stand-in database pages: each reports where it is and keeps the places it is told to go.
  const standIn = (route) => route.fulfill({
    contentType: 'text/html',
    body: `<!doctype html><body>db<script>
      window.told = [];
      addEventListener('message', (e) => { if (e.source === parent) window.told.push(e.data); });
      window.go = (at) => parent.postMessage({ type: 'went', at }, location.origin);
    </script></body>`,
  });
  const dan = await suite.guest(DESKTOP, 'Dan');
  const eve = await suite.guest(PHONE, 'Eve');
  for (const page of [dan, eve]) await page.route('**/data/**', standIn);
  command({ do: 'doc', doc: { Token: token, Path: join(work, 'films.db'), Title: 'films', Kind: 'db', At: '/films' } });
  const frameOf = async (page) => {
    await waitFor(async () => page.frames().some((f) => f.url().includes(`/data/${token}/`)), 'the database frame');
    return page.frames().find((f) => f.url().includes(`/data/${token}/`));
  };
  const danFrame = await frameOf(dan);
  const eveFrame = await frameOf(eve);
  assert.ok(danFrame.url().endsWith(`/data/${token}/films`), danFrame.url());
  assert.ok(await dan.isHidden('#doc-bar'), 'no page bar for a database');
  await waitFor(async () => (await eveFrame.evaluate(() => window.told.length)) > 0, 'the first "go"');
  await danFrame.evaluate(() => window.go('/films/7'));
  await waitFor(async () => eveFrame.evaluate(() => window.told.some((m) => m.type === 'go' && m.at === '/films/7' && m.back === true)),
    'Eve told to go where Dan went');
  // A place that would lead out of the database's pages goes nowhere (the page keeps it to
  // itself, and the host would ignore it too).
  await danFrame.evaluate(() => window.go('/../../status'));
  await danFrame.evaluate(() => window.go('/films/8'));
  await waitFor(async () => eveFrame.evaluate(() => window.told.some((m) => m.at === '/films/8')), 'the next move');
  assert.ok(!(await eveFrame.evaluate(() => window.told.some((m) => String(m.at).includes('..')))), 'never told to leave');
  await dan.screenshot({ path: join(suite.outDir, 'documents-database.png') });
  command({ do: 'nodoc' });
  await waitFor(async () => !(await eve.isVisible('#doc-panel')), 'the panel gone');
  assert.deepEqual(dan.errors, []);
  assert.deepEqual(eve.errors, []);
});
