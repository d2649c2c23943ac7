// The guest page's pure modules straight from their sources (window places, the name rules),
// and the build step that joins the modules into host.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { firstPlace, moved, resized, pictureBox, insideDesk } = await import(join(root, 'host_web/page/placement.js'));
const { readName } = await import(join(root, 'host_web/page/names.js'));

const near = (actual, expected) => {
  for (const key of Object.keys(expected)) assert.ok(Math.abs(actual[key] - expected[key]) < 1e-9, `${key}: ${actual[key]} ≠ ${expected[key]}`);
};

test('first places by size, shifted for each framed window already open', () => {
  const cases = [
    { name: 'full', size: 'full', framed: 3, want: { x: 0, y: 0, w: 1, h: 1 } },
    { name: 'bare', size: 'bare', framed: 0, want: { x: 0, y: 0, w: 1, h: 1 } },
    { name: 'small first', size: 'small', framed: 0, want: { x: 0.6, y: 0.04, w: 0.38, h: 0.55 } },
    { name: 'small third', size: 'small', framed: 2, want: { x: 0.53, y: 0.11, w: 0.38, h: 0.55 } },
    { name: 'big first', size: 'big', framed: 0, want: { x: 0.08, y: 0.06, w: 0.8, h: 0.84 } },
    { name: 'big sixth wraps to the first', size: 'big', framed: 5, want: { x: 0.08, y: 0.06, w: 0.8, h: 0.84 } },
    { name: 'big fifth stays inside the desk', size: 'big', framed: 4, want: { x: 0.2, y: 0.16, w: 0.8, h: 0.84 } },
    { name: 'unknown size is big', size: 'huge', framed: 1, want: { x: 0.115, y: 0.095, w: 0.8, h: 0.84 } },
  ];
  for (const c of cases) {
    try { near(firstPlace(c.size, c.framed), c.want); } catch (error) { throw new Error(`${c.name}: ${error.message}`); }
  }
});

test('moves stay inside the desk and corner resizes stop at the smallest size', () => {
  const start = { x: 0.2, y: 0.2, w: 0.4, h: 0.4 };
  near(moved(start, 0.1, -0.05), { x: 0.3, y: 0.15, w: 0.4, h: 0.4 });
  near(moved(start, 5, -5), { x: 0.6, y: 0, w: 0.4, h: 0.4 });
  near(resized(start, 'se', 0.1, 0.2, 0.1, 0.1), { x: 0.2, y: 0.2, w: 0.5, h: 0.6 });
  near(resized(start, 'se', -1, -1, 0.15, 0.1), { x: 0.2, y: 0.2, w: 0.15, h: 0.1 });
  near(resized(start, 'nw', -1, -1, 0.15, 0.1), { x: 0, y: 0, w: 0.6, h: 0.6 });
  near(resized(start, 'ne', 1, 1, 0.15, 0.1), { x: 0.2, y: 0.5, w: 0.8, h: 0.1 });
  near(resized(start, 'sw', 0.39, 0, 0.15, 0.1), { x: 0.45, y: 0.2, w: 0.15, h: 0.4 });
  near(insideDesk({ x: -1, y: 2, w: 3, h: 0.5 }), { x: 0, y: 0.5, w: 1, h: 0.5 });
});

test('the picture box is the largest 16:9 box centred in a rectangle', () => {
  near(pictureBox({ x: 0, y: 0, w: 1600, h: 1600 }), { x: 0, y: 350, w: 1600, h: 900 });
  near(pictureBox({ x: 10, y: 20, w: 1600, h: 450 }), { x: 410, y: 20, w: 800, h: 450 });
});

test('the name rules read introductions, greetings and questions', () => {
  const cases = [
    ["I'm Sam here!", { name: 'Sam', say: '' }],
    ['hey Sam', { name: 'Sam', say: 'hey' }],
    ['guest', { name: '', say: '' }],
    ['hiii', { name: '', say: 'hiii' }],
    ['where is the film?', { name: '', say: 'where is the film?' }],
    ['a'.repeat(40), { name: 'a'.repeat(30), say: '' }],
  ];
  for (const [typed, want] of cases) assert.deepEqual(readName(typed), want, typed);
});

// Joins the modules of a made-up folder; gives the script, or the error the step printed.
function bundle(files, entry = 'main.js') {
  const folder = mkdtempSync(join(tmpdir(), 'fz-bundle-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
    const out = join(folder, 'out.js');
    try {
      execFileSync(process.execPath, [join(root, 'scripts/bundle-page.mjs'), folder, entry, out], { stdio: 'pipe' });
    } catch (error) {
      assert.ok(!existsSync(out), 'no output after a failure');
      return { error: String(error.stderr) };
    }
    return { script: readFileSync(out, 'utf8') };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test('the join runs modules after their imports and keeps private names private', () => {
  const { script, error } = bundle({
    'main.js': "import { hello } from './a.js';\nimport { count } from './b.js';\nconst x = 'main';\nlog(`${hello()} ${count} ${x}`);\n",
    'a.js': "import { count } from './b.js';\nconst x = 'a';\nexport function hello() { return `hello ${x}${count}`; }\n",
    'b.js': "const x = 2;\nexport const count = x;\nlog('b first');\n",
  });
  assert.equal(error, undefined);
  const lines = [];
  vm.runInNewContext(script, { log: (line) => lines.push(line) });
  assert.deepEqual(lines, ['b first', 'hello a2 2 main']);
});

test('the join refuses what it cannot join faithfully', () => {
  const cases = [
    { name: 'a cycle', files: { 'main.js': "import { a } from './a.js';\n", 'a.js': "import { m } from './main.js';\nexport const a = 1;\n" }, want: 'imports it back' },
    { name: 'a name not exported', files: { 'main.js': "import { b } from './a.js';\n", 'a.js': 'export const a = 1;\n' }, want: 'does not export b' },
    { name: 'a default export', files: { 'main.js': 'export default 1;\n' }, want: 'only "export function"' },
    { name: 'export let', files: { 'main.js': 'export let a = 1;\n' }, want: 'only "export function"' },
    { name: 'an import from elsewhere', files: { 'main.js': "import x from 'y';\n" }, want: 'only named imports' },
    { name: 'a module nobody imports', files: { 'main.js': '1;\n', 'stray.js': '2;\n' }, want: 'stray.js: is not reached' },
    { name: 'a missing module', files: { 'main.js': "import { a } from './gone.js';\n" }, want: 'cannot read gone.js' },
    { name: 'two modules exporting one name', files: { 'main.js': "import { a } from './x.js';\nimport { b } from './y.js';\n", 'x.js': 'export const a = 1;\nexport const c = 1;\n', 'y.js': 'export const b = 1;\nexport const c = 2;\n' }, want: 'exports c' },
  ];
  for (const c of cases) {
    const { error } = bundle(c.files);
    assert.ok(error && error.includes(c.want), `${c.name}: ${error}`);
  }
});
