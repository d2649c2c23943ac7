// The rules of reading a shared document on the guest page, straight from their module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const reading = await import(join(root, 'host_web/page/reading.js'));

test('the shown page: own page alone, else the pending turn, else everyone\'s, within the pages', () => {
  const doc = { pages: 10, page: 4 };
  const cases = [
    { name: 'together', state: {}, want: 4 },
    { name: 'pending turn', state: { turning: 7 }, want: 7 },
    { name: 'alone wins over a turn', state: { alone: true, myPage: 9, turning: 7 }, want: 9 },
    { name: 'alone without a page', state: { alone: true }, want: 4 },
    { name: 'past the end', state: { turning: 12 }, want: 10 },
    { name: 'below one', state: { alone: true, myPage: 0 }, want: 1 },
  ];
  for (const c of cases) assert.equal(reading.shownPage(c.state, doc), c.want, c.name);
  assert.equal(reading.shownPage({}, { pages: 0, page: 0 }), 1, 'unpaged');
  assert.equal(reading.shownPage({}, null), 1, 'no document');
});

test('pace steps stop at the ends and the words follow the page word', () => {
  assert.equal(reading.slowerPace(0), null);
  assert.equal(reading.fasterPace(0), 300);
  assert.equal(reading.slowerPace(300), 0);
  assert.equal(reading.fasterPace(60), 45);
  assert.equal(reading.fasterPace(5), null);
  assert.equal(reading.slowerPace(7), null);
  const words = [
    [0, 'page', 'pace: off'],
    [60, 'page', 'a page a minute'],
    [300, 'page', 'a page every 5 min'],
    [120, 'slide', 'a slide every 2 min'],
    [90, 'page', 'a page every 90 s'],
    [5, 'slide', 'a slide every 5 s'],
  ];
  for (const [seconds, word, want] of words) assert.equal(reading.paceLabel(seconds, word), want);
  assert.equal(reading.pageWord({ app: 'deck' }), 'slide');
  assert.equal(reading.pageWord({ app: 'write' }), 'page');
});

test('letter paper joins a front-matter block or starts one', () => {
  assert.equal(reading.withLetterPaper('# Hi'), '---\npaper: letter\n---\n# Hi');
  assert.equal(reading.withLetterPaper('---\ntitle: A\n---\n# Hi'), '---\ntitle: A\npaper: letter\n---\n# Hi');
  assert.equal(reading.withLetterPaper('---\npaper: a4\n---\nx'), '---\npaper: letter\n---\nx');
  assert.equal(reading.withLetterPaper('text\n---\nnot a block\n---\n'), '---\npaper: letter\n---\ntext\n---\nnot a block\n---\n');
});

test('the database frame only ever points inside the database\'s own pages', () => {
  const base = '/Key';
  const cases = [
    ['/', '/Key/data/17/'],
    ['', '/Key/data/17/'],
    ['/films?_sort=year', '/Key/data/17/films?_sort=year'],
    ['/films/3?q=a/../b', '/Key/data/17/films/3?q=a/../b'],
    ['/..films', '/Key/data/17/..films'],
    ['/../../', null],
    ['/films/../../ws', null],
    ['/%2e%2e/%2E%2E/', null],
    ['/films/%2e%2e', null],
    ['/./x', null],
    ['/x\\..\\..', null],
    ['/%5c..', null],
    ['//elsewhere.example/x', null],
    ['films', null],
    ['/%zz', null],
  ];
  for (const [at, want] of cases) assert.equal(reading.frameAddress(base, '17', at), want, at);
  assert.equal(reading.frameAddress(base, '../17', '/'), null, 'a token that is no token');
});
