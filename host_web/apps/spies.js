// Spies' page: the lobby card; in play the 5 × 5 grid of words (revealed cards filled with
// their colour, the colours a spymaster's view carries drawn as borders), the spymaster's clue
// and number fields, the current clue with the picks left and "End turn", and each team's
// agents left and members; confetti at the end, more for the winners. Sends the lobby
// commands, "clue", "pick" and "pass".
import { h, mount, button, confetti, field, lobby, timer } from './lib.js';

const TITLE = 'Spies';
const RULES = 'Four to twelve, in two teams. Spymasters give one-word clues; their team picks the words that are theirs. Avoid the assassin.';
const MAX_CLUE = 30;
const COLORS = new Set(['red', 'blue', 'neutral', 'assassin']);

function list(value) {
  return Array.isArray(value) ? value : [];
}

function grid(v, kit) {
  const guessing = v.phase === 'guess' && v.team === v.turn && !v.master;
  return h('div', { class: 'spies-grid' }, list(v.cards).slice(0, 25).map((card, i) => {
    const color = COLORS.has(card && card.color) ? card.color : '';
    const revealed = Boolean(card && card.revealed);
    const cls = ['spies-card', revealed && color && `spies-${color}`, !revealed && color && `spies-edge-${color}`];
    return h('button', {
      class: cls,
      disabled: !guessing || revealed,
      on: { click: () => kit.send({ kind: 'pick', i }) },
    }, String((card && card.word) ?? ''));
  }));
}

function clueForm(kit) {
  const word = field(kit, 'clue', 'One-word clue', { max: MAX_CLUE, size: 14 });
  const number = field(kit, 'number', '0–9', { max: 1, size: 2 });
  number.inputMode = 'numeric';
  const give = () => {
    const text = word.value.trim();
    const n = number.value.trim();
    if (!text || !/^[0-9]$/.test(n)) { kit.note('A word and one digit'); return; }
    kit.send({ kind: 'clue', word: text, n: Number(n) });
    word.value = '';
    number.value = '';
  };
  for (const f of [word, number]) {
    f.onkeydown = (event) => { if (event.key === 'Enter' && !event.isComposing) { event.preventDefault(); give(); } };
  }
  return h('div', { class: 'spies-clue' }, word, number, button('Give', give));
}

function status(v, kit) {
  const parts = [];
  const turn = String(v.turn ?? '');
  if (v.phase === 'over') {
    parts.push(h('div', { class: 'fz-big' }, `${v.winner === 'red' ? 'Red' : 'Blue'} wins.`));
    if (v.why) parts.push(h('p', null, String(v.why)));
    return parts;
  }
  parts.push(h('p', { class: `spies-turn spies-text-${turn === 'red' ? 'red' : 'blue'}` },
    `${turn === 'red' ? 'Red' : 'Blue'}'s turn `, timer(v.left)));
  if (v.phase === 'clue') {
    if (v.master && v.team === v.turn) parts.push(clueForm(kit));
    else parts.push(h('p', { class: 'fz-dim' }, 'Waiting for the clue…'));
  } else {
    const left = Number(v.guesses) >= 25 ? 'no limit' : `${Number(v.guesses) || 0} left`;
    parts.push(h('p', null, h('b', null, String(v.clue ?? '').toUpperCase()), ` ${Number(v.number) || 0} · ${left}`));
    if (v.team === v.turn && !v.master) parts.push(button('End turn', () => kit.send({ kind: 'pass' })));
  }
  return parts;
}

function teams(v) {
  const remaining = v.remaining && typeof v.remaining === 'object' ? v.remaining : {};
  const all = v.teams && typeof v.teams === 'object' ? v.teams : {};
  return h('div', { class: 'spies-teams' }, ['red', 'blue'].map((team) => h('div', { class: `spies-text-${team}` },
    h('b', null, `${team === 'red' ? 'Red' : 'Blue'}: ${Number(remaining[team]) || 0} left`),
    h('ul', null, list(all[team]).map((name) => h('li', null, String(name)))))));
}

function game(v, kit) {
  const parts = [];
  if (v.team) parts.push(h('p', { class: 'fz-dim' }, `You are on ${v.team === 'red' ? 'Red' : 'Blue'}${v.master ? ', the spymaster' : ''}.`));
  parts.push(status(v, kit), grid(v, kit), teams(v));
  return parts;
}

const STYLE = `
.spies-grid { display: grid; grid-template-columns: repeat(5, minmax(0, 1fr)); gap: 4px; margin: 0.5em 0; max-width: 40em; }
.fz-panel button.spies-card { min-height: 44px; padding: 0.2em; font-size: clamp(10px, 2.6vw, 15px); overflow-wrap: anywhere;
  text-transform: uppercase; border-width: 3px; opacity: 1; }
.fz-panel button.spies-card:disabled { opacity: 1; }
.fz-panel button.spies-red { background: #c62828; color: #fff; }
.fz-panel button.spies-blue { background: #1565c0; color: #fff; }
.fz-panel button.spies-neutral { background: #8d8060; color: #000; }
.fz-panel button.spies-assassin { background: #222; color: #fff; text-decoration: line-through; }
.fz-panel button.spies-edge-red { border-color: #ff5252; }
.fz-panel button.spies-edge-blue { border-color: #448aff; }
.fz-panel button.spies-edge-neutral { border-color: #d7c9a0; }
.fz-panel button.spies-edge-assassin { border-color: #fff; border-style: dashed; }
.spies-clue { display: flex; flex-wrap: wrap; gap: 0.4em; align-items: center; }
.spies-clue input { min-height: 36px; }
.spies-teams { display: grid; grid-template-columns: 1fr 1fr; gap: 0.6em; }
.spies-teams ul { margin: 0.2em 0; padding-left: 1.1em; }
.spies-teams li { overflow-wrap: anywhere; }
.spies-text-red { color: #ff6b6b; }
.spies-text-blue { color: #6ea8ff; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('spies-style')) document.head.append(h('style', { id: 'spies-style' }, STYLE));
  let last = view && typeof view === 'object' ? view : {};
  const panel = mount(ctx, 'cover', (v, kit) => {
    const state = v && typeof v === 'object' ? v : {};
    if (state.phase === 'lobby' || !state.phase) return lobby(state.lobby, kit, TITLE, RULES);
    return game(state, kit);
  });
  panel.draw(last);
  return {
    view(next) {
      const v = next && typeof next === 'object' ? next : {};
      if (v.phase === 'over' && last.phase !== 'over') confetti(ctx, v.team && v.team === v.winner ? 160 : 60);
      last = v;
      panel.draw(v);
    },
    message(m) {
      if (m && m.kind === 'nope') panel.kit.note(String(m.why ?? ''));
    },
  };
}
