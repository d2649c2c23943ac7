// The Anagrams page: the jumbled letters as tiles, a guess field with the countdown for named
// guests, who got the last word, the top five scores, and "Not …" for a wrong guess.
import { h, mount, input, timer, board } from './lib.js';

const MAX_GUESS = 20;
const TOP = 5;

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const letters = String(v.letters ?? '');
  const parts = [h('div', { class: 'ana-tiles' }, [...letters].map((l) => h('span', { class: 'ana-tile' }, l.toUpperCase())))];
  if (v.phase === 'guess') {
    if (v.named) {
      parts.push(h('p', { class: 'ana-guess' },
        input(kit, 'guess', 'Unscramble it…', (text) => kit.send({ kind: 'guess', guess: text }), { max: MAX_GUESS, size: 16 }),
        ' ', timer(v.left)));
    } else {
      parts.push(h('p', null, 'Join the chat to play. ', timer(v.left)));
    }
  } else if (v.phase === 'reveal') {
    const answer = String(v.answer ?? '');
    parts.push(h('p', { class: 'fz-big' }, v.winner ? `${String(v.winner)} got it: ${answer}` : `Nobody got it: ${answer}`));
  }
  const top = Array.isArray(v.board) ? v.board.slice(0, TOP) : [];
  parts.push(board(top));
  return parts;
}

const STYLE = `
.ana-tiles { display: flex; flex-wrap: wrap; gap: 0.3em; margin: 0.3em 0 0.5em; }
.ana-tile { display: inline-flex; align-items: center; justify-content: center; min-width: 1.9em; height: 1.9em;
  font-size: 1.4em; font-weight: bold; background: #ffdd33; color: #000; border-radius: 5px; }
.ana-guess input { max-width: 100%; box-sizing: border-box; min-height: 40px; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('anagram-style')) document.head.append(h('style', { id: 'anagram-style' }, STYLE));
  const panel = mount(ctx, 'cover', render);
  panel.draw(view);
  return {
    view(next) { panel.draw(next); },
    message(m) { if (m && m.kind === 'wrong') panel.kit.note(`Not ${String(m.guess ?? '')}`); },
  };
}
