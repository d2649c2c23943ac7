// Re-cutting the "write" editor's paper pages into screen pages, on small SVG fixtures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { recutPages, SCREEN_WIDTH, SCREEN_MIN_HEIGHT } = await import(join(root, 'host_web/page/recut.js'));

const line = (y) => `<text x="96" y="${y}" font-size="20">Line at ${y}</text>`;
const paper = (inner) => `<svg xmlns="http://www.w3.org/2000/svg" width="816" height="1056"><defs/>${inner}</svg>`;
const heightOf = (svg) => Number(/^<svg[^>]*\sheight="([\d.]+)"/.exec(svg)[1]);
const slices = (svg) => [...svg.matchAll(/<svg x="([-\d.]+)" y="([\d.]+)" width="816" height="([\d.]+)" viewBox="0 ([\d.]+)/g)]
  .map((m) => ({ x: Number(m[1]), y: Number(m[2]), height: Number(m[3]), from: Number(m[4]) }));

test('two paper pages become screens cut in the gaps between lines', () => {
  const screens = recutPages([paper([100, 130, 160, 400, 430].map(line).join('')), paper(line(100))]);
  assert.equal(screens.length, 2);
  for (const screen of screens) {
    assert.ok(screen.startsWith(`<svg xmlns="http://www.w3.org/2000/svg" width="${SCREEN_WIDTH}"`));
    assert.equal(heightOf(screen), SCREEN_MIN_HEIGHT);
  }
  // The first screen runs from the first line's top (83) to the gap below the line at 400.
  assert.deepEqual(slices(screens[0]), [{ x: -72, y: 24, height: 326.5, from: 83 }]);
  // The second holds the rest of the first page and, 16 units on, the second page.
  assert.deepEqual(slices(screens[1]), [
    { x: -72, y: 24, height: 26.5, from: 409.5 },
    { x: -72, y: 24 + 26.5 + 16, height: 23, from: 83 },
  ]);
});

test('a long page takes several screens, each at most a screenful of content', () => {
  const ys = Array.from({ length: 30 }, (_, i) => 100 + i * 30);
  const screens = recutPages([paper(ys.map(line).join(''))]);
  assert.ok(screens.length >= 3, `${screens.length} screens`);
  for (const screen of screens) {
    const total = slices(screen).reduce((sum, slice) => sum + slice.height, 0);
    assert.ok(total <= 330, `${total} units on one screen`);
    assert.equal(heightOf(screen), Math.max(SCREEN_MIN_HEIGHT, total + 48));
  }
});

test('pages that can\'t be measured, or hold nothing, stay paper pages', () => {
  const cases = [
    ['an unknown element', [paper(`${line(100)}<path d="M0 0L10 10"/>`)]],
    ['a box without a height', [paper(`<rect x="0" y="10" width="5"/>`)]],
    ['a non-number', [paper('<text y="lots">x</text>')]],
    ['no content', [paper('<title>empty</title>'), paper('')]],
    ['no SVG', ['<html></html>']],
  ];
  for (const [name, pages] of cases) assert.equal(recutPages(pages), pages, name);
});

test('boxes and lines count by their own extents; defs, title and desc are skipped', () => {
  const screens = recutPages([paper('<desc>d</desc><rect y="100" height="50" width="9"/><line y1="300" y2="290"/>')]);
  assert.equal(screens.length, 1);
  assert.deepEqual(slices(screens[0]), [{ x: -72, y: 24, height: 201, from: 100 }]);
});
