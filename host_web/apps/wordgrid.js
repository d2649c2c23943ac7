// The Word Grid page: the 4 × 4 dice, a word field that traces what is typed on the grid
// (the game's own search: the path lights up with step numbers), clicking a die to type it,
// one's own words, everyone's counts, and the results with shared words struck through.
import { h, mount, input, timer, board, confetti } from './lib.js';

const SIDE = 4;
const MAX_WORD = 20;

// The letters a to z of the text, lower-cased: what the game compares.
export function normal(text) {
  return String(text ?? '').toLowerCase().replace(/[^a-z]/g, '');
}

// The positions (0..15, row by row) that spell the word: a search from each position in turn,
// stepping to neighbours in order of row offset -1, 0, +1 and, within each, column offset
// -1, 0, +1; a die serves once, "qu" takes two letters. Empty when the word is not there.
export function trace(grid, word) {
  const faces = Array.isArray(grid) ? grid.map((f) => String(f ?? '')) : [];
  if (!word || faces.length !== SIDE * SIDE) return [];
  const used = new Array(SIDE * SIDE).fill(false);
  const path = [];
  const step = (at, done) => {
    if (used[at]) return false;
    const face = faces[at];
    if (!face || !word.startsWith(face, done)) return false;
    used[at] = true;
    path.push(at);
    const next = done + face.length;
    if (next === word.length) return true;
    const row = Math.floor(at / SIDE);
    const col = at % SIDE;
    for (let dr = -1; dr <= 1; dr += 1) {
      for (let dc = -1; dc <= 1; dc += 1) {
        const r = row + dr;
        const c = col + dc;
        if ((dr === 0 && dc === 0) || r < 0 || r >= SIDE || c < 0 || c >= SIDE) continue;
        if (step(r * SIDE + c, next)) return true;
      }
    }
    used[at] = false;
    path.pop();
    return false;
  };
  for (let at = 0; at < SIDE * SIDE; at += 1) if (step(at, 0)) return path;
  return [];
}

function face(text) {
  const f = String(text ?? '');
  return f === 'qu' ? 'Qu' : f.toUpperCase();
}

function gridView(v, kit, typed, field) {
  const grid = Array.isArray(v.grid) ? v.grid : [];
  const path = trace(grid, typed);
  const steps = new Map(path.map((at, i) => [at, i + 1]));
  const dice = grid.map((f, at) => h('button', {
    type: 'button',
    class: ['wg-die', steps.has(at) && 'wg-lit'],
    on: { click: () => { field.value += String(f ?? ''); field.dispatchEvent(new Event('input')); field.focus(); } },
  }, face(f), steps.has(at) ? h('small', { class: 'wg-step' }, String(steps.get(at))) : null));
  return [
    h('div', { class: 'wg-grid' }, dice),
    typed && !path.length ? h('p', { class: 'wg-miss' }, 'Not in the grid') : null,
  ];
}

function resultsView(v) {
  const results = Array.isArray(v.results) ? v.results : [];
  return h('div', { class: 'wg-results' }, results.map((r) => h('div', { class: 'wg-result' },
    h('b', null, `${String(r?.name ?? '')}: ${Number.isFinite(r?.score) ? r.score : 0}`), ' ',
    (Array.isArray(r?.words) ? r.words : []).map((w) => [h(w?.unique ? 'span' : 's', null, String(w?.word ?? '')), ' ']))));
}

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const field = input(kit, 'word', 'Type a word, Enter', (text) => kit.send({ kind: 'word', word: text }), { max: MAX_WORD, size: 16 });
  if (!field.fzTracing) {
    field.fzTracing = true;
    field.addEventListener('input', () => kit.retrace());
  }
  const playing = v.phase === 'play';
  const parts = [h('div', { class: 'wg-head' }, playing ? ['Find words: ', timer(v.left)] : ['Next grid in ', timer(v.left)])];
  parts.push(gridView(v, kit, playing ? normal(field.value) : '', field));
  if (playing) {
    parts.push(v.named ? h('p', null, field) : h('p', null, 'Join the chat to play.'));
  }
  const mine = Array.isArray(v.mine) ? v.mine : [];
  parts.push(h('p', { class: 'wg-mine' }, `Yours (${mine.length}): `, mine.map(String).join(', ')));
  const counts = Array.isArray(v.counts) ? v.counts : [];
  if (counts.length) parts.push(h('p', { class: 'fz-dim' }, counts.map((c) => `${String(c?.name ?? '')} ${Number.isFinite(c?.found) ? c.found : 0}`).join(' · ')));
  if (v.phase === 'results') parts.push(resultsView(v));
  parts.push(board(v.board, 'Total'));
  return parts;
}

const STYLE = `
.wg-grid { display: grid; grid-template-columns: repeat(4, 1fr); gap: 0.35em; width: min(100%, 20em, 55vh); aspect-ratio: 1; margin: 0.3em 0; }
.fz-panel button.wg-die { position: relative; min-width: 40px; min-height: 40px; font-size: 1.5em; font-weight: bold; padding: 0;
  background: #ffdd33; color: #000; }
.fz-panel button.wg-die.wg-lit { background: #33ff66; }
.wg-step { position: absolute; top: 2px; right: 4px; font-size: 0.45em; }
.wg-miss { color: #ff5577; }
.wg-head { font-weight: bold; }
.wg-result s { opacity: 0.6; }
.wg-mine { overflow-wrap: anywhere; }
.fz-panel .wg-head + .wg-grid + p input, .fz-panel p > input { max-width: 100%; box-sizing: border-box; min-height: 40px; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('wordgrid-style')) document.head.append(h('style', { id: 'wordgrid-style' }, STYLE));
  const panel = mount(ctx, 'cover', render);
  panel.kit.retrace = () => panel.redraw();
  panel.draw(view);
  return {
    view(next) { panel.draw(next); },
    message(m) {
      if (!m || m.kind !== 'said') return;
      const word = String(m.word ?? '');
      if (m.why) panel.kit.note(`${word}: ${String(m.why)}`);
      else { panel.kit.note(`✓ ${word}`); confetti(ctx, 40); }
    },
  };
}
