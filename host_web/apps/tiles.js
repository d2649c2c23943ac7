// The Tiles page: the lobby card, then the 15 × 15 board with its premium squares, one's own
// rack with letter values, and during one's turn "Play", "Take back", "Swap…" and "Pass".
// Tiles are laid by choosing a rack tile, then an empty square; a laid tile goes back to the
// rack when clicked. Refusals arrive as "nope" and show as banners.
import { h, mount, button, timer, board, lobby } from './lib.js';

const SIZE = 15;
const RULES = 'Two to four players. Make words on the board from your seven tiles; premium squares double and triple; all seven at once is 50 more.';
const LABELS = { T: 'TW', D: 'DW', t: 'TL', d: 'DL' };

function rows(list) {
  const out = [];
  for (let r = 0; r < SIZE; r += 1) {
    const row = Array.isArray(list) ? String(list[r] ?? '') : '';
    out.push(row.padEnd(SIZE, '.').slice(0, SIZE));
  }
  return out;
}

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const s = kit.state;
  if (v.phase !== 'play' && v.phase !== 'over') {
    return [lobby(v.lobby, kit, 'Tiles', RULES), board(v.board)];
  }
  const rack = [...String(v.rack ?? '')];
  if (s.rack !== rack.join('') || !v.mine) s.reset(rack.join(''));
  const values = v.values && typeof v.values === 'object' ? v.values : {};
  const grid = rows(v.grid);
  const premium = rows(v.premium);
  const placedAt = new Map(s.placed.map((p) => [`${p.r},${p.c}`, p]));
  const squares = [];
  for (let r = 0; r < SIZE; r += 1) {
    for (let c = 0; c < SIZE; c += 1) {
      const letter = grid[r][c] !== '.' ? grid[r][c] : '';
      const mine = placedAt.get(`${r},${c}`);
      const kind = premium[r][c];
      let content;
      if (letter) content = letter;
      else if (mine) content = mine.l;
      else if (r === 7 && c === 7) content = '★';
      else content = LABELS[kind] || '';
      squares.push(h('div', {
        class: ['tl-square', `tl-${kind === '.' ? 'plain' : kind === kind.toUpperCase() ? `w${kind}` : `l${kind}`}`,
          letter && 'tl-letter', mine && 'tl-placed'],
        'data-r': r, 'data-c': c,
        on: { click: () => {
          if (!v.mine || v.phase !== 'play' || letter) return;
          if (mine) { s.placed = s.placed.filter((p) => p !== mine); kit.redraw(); return; }
          if (s.chosen === null) return;
          s.placed.push({ r, c, l: rack[s.chosen], i: s.chosen });
          s.chosen = null;
          kit.redraw();
        } },
      }, content));
    }
  }
  const used = new Set(s.placed.map((p) => p.i));
  const rackTiles = rack.map((l, i) => h('button', {
    type: 'button',
    class: ['tl-tile', (s.chosen === i || s.swap.has(i)) && 'fz-on'],
    disabled: used.has(i),
    on: { click: () => {
      if (s.swapping) { if (s.swap.has(i)) s.swap.delete(i); else s.swap.add(i); } else s.chosen = s.chosen === i ? null : i;
      kit.redraw();
    } },
  }, l, h('sub', null, String(values[l] ?? ''))));
  const parts = [h('div', { class: 'tl-board' }, squares)];
  parts.push(h('div', { class: 'tl-rack' }, rackTiles));
  if (v.phase === 'play' && v.mine) {
    if (s.swapping) {
      parts.push(h('div', { class: 'tl-actions' },
        button(`Swap ${s.swap.size}`, () => {
          kit.send({ kind: 'swap', letters: [...s.swap].map((i) => rack[i]).join('') });
          s.reset('');
        }),
        button('Cancel', () => { s.swapping = false; s.swap.clear(); kit.redraw(); })));
    } else {
      parts.push(h('div', { class: 'tl-actions' },
        button('Play', () => kit.send({ kind: 'play', tiles: s.placed.map(({ r, c, l }) => ({ r, c, l })) }), { disabled: !s.placed.length }),
        button('Take back', () => { s.placed = []; s.chosen = null; kit.redraw(); }, { disabled: !s.placed.length }),
        button('Swap…', () => { s.placed = []; s.chosen = null; s.swapping = true; kit.redraw(); }),
        button('Pass', () => kit.send({ kind: 'pass' })), ' ', timer(v.left)));
    }
  } else if (v.phase === 'play') {
    parts.push(h('p', null, `${String(v.turn ?? '?')}'s turn `, timer(v.left)));
  }
  if (v.last) parts.push(h('p', { class: 'tl-last' }, String(v.last)));
  parts.push(h('p', { class: 'fz-dim' }, `Tiles in the bag: ${Number.isFinite(v.bag) ? v.bag : 0}`));
  parts.push(board(v.board));
  return parts;
}

const STYLE = `
.tl-board { display: grid; grid-template-columns: repeat(15, minmax(0, 1fr)); gap: 1px; width: min(100%, 36em, 62vh);
  aspect-ratio: 1; background: #0d3318; border: 1px solid #1f9940; box-sizing: border-box; }
.tl-square { display: flex; align-items: center; justify-content: center; min-width: 0; overflow: hidden; font-size: clamp(7px, 1.9vw, 13px);
  background: #000; color: #1f9940; cursor: pointer; user-select: none; }
.tl-wT { background: #5a1020; color: #ffb3c0; }
.tl-wD { background: #4a2a40; color: #ffc8e8; }
.tl-lt { background: #103a5a; color: #b3e0ff; }
.tl-ld { background: #163040; color: #cfefff; }
.tl-square.tl-letter, .tl-square.tl-placed { background: #ffdd33; color: #000; font-weight: bold; font-size: clamp(10px, 2.6vw, 17px); }
.tl-square.tl-placed { background: #33ff66; }
.tl-rack { display: flex; flex-wrap: wrap; gap: 0.3em; margin: 0.5em 0; }
.fz-panel button.tl-tile { min-width: 42px; min-height: 42px; font-size: 1.3em; font-weight: bold; background: #ffdd33; color: #000; }
.fz-panel button.tl-tile.fz-on { background: #33ff66; }
.tl-tile sub { font-size: 0.5em; }
.tl-actions { display: flex; flex-wrap: wrap; gap: 0.35em; align-items: center; }
.tl-actions button { min-height: 40px; min-width: 40px; }
.tl-last { overflow-wrap: anywhere; }
`;

function freshState() {
  const s = {
    rack: null, chosen: null, placed: [], swapping: false, swap: new Set(),
    reset(rack) { s.rack = rack; s.chosen = null; s.placed = []; s.swapping = false; s.swap = new Set(); },
  };
  return s;
}

export default function start(ctx, view) {
  if (!document.getElementById('tiles-style')) document.head.append(h('style', { id: 'tiles-style' }, STYLE));
  const panel = mount(ctx, 'cover', render);
  panel.kit.state = freshState();
  panel.kit.redraw = () => panel.redraw();
  panel.draw(view);
  return {
    view(next) { panel.draw(next); },
    message(m) { if (m && m.kind === 'nope') panel.kit.note(String(m.why ?? '')); },
  };
}
