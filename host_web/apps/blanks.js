// The Blanks page: the prompt; while writing the countdown, how many answered and the answer
// field with one's own answer; during the vote a button per entry (one's own disabled); in the
// results each entry with its author and stars.
import { h, mount, input, button, timer, board } from './lib.js';

const MAX_ANSWER = 80;

function entries(v, kit) {
  const list = Array.isArray(v.entries) ? v.entries : [];
  if (v.phase === 'vote') {
    return h('ol', { class: 'bl-entries' }, list.map((e, i) => h('li', null,
      button(String(e?.text ?? ''), () => kit.send({ kind: 'vote', i }), { disabled: Boolean(e?.yours), on: v.choice === i }))));
  }
  return h('ol', { class: 'bl-entries' }, list.map((e) => {
    const votes = Number.isFinite(e?.votes) && e.votes > 0 ? e.votes : 0;
    return h('li', null, h('span', { class: 'bl-text' }, String(e?.text ?? '')), ' ',
      h('span', { class: 'fz-dim' }, `— ${String(e?.name ?? '?')}`), ' ',
      h('span', { class: 'bl-stars', title: `${votes} vote${votes === 1 ? '' : 's'}` }, '★'.repeat(Math.min(votes, 20))));
  }));
}

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const parts = [h('div', { class: 'fz-big bl-prompt' }, String(v.prompt ?? ''))];
  if (v.phase === 'write') {
    const answered = Number.isFinite(v.answered) ? v.answered : 0;
    parts.push(h('p', null, timer(v.left), ` · ${answered} answered`));
    if (v.named) {
      parts.push(h('p', null, input(kit, 'answer', 'Fill in the blank, Enter', (text) => kit.send({ kind: 'answer', text }), { max: MAX_ANSWER, size: 30 })));
      if (v.mine) parts.push(h('p', { class: 'bl-mine' }, 'Yours: ', h('span', null, String(v.mine))));
    } else {
      parts.push(h('p', null, 'Type your name in the chat to play.'));
    }
  } else if (v.phase === 'vote') {
    parts.push(h('p', null, 'Vote for the best: ', timer(v.left)));
    parts.push(entries(v, kit));
  } else if (v.phase === 'results') {
    parts.push(entries(v, kit));
    parts.push(h('p', { class: 'fz-dim' }, 'Next prompt in ', timer(v.left)));
  }
  parts.push(board(v.board));
  return parts;
}

const STYLE = `
.bl-entries { list-style: none; padding: 0; margin: 0.4em 0; display: grid; gap: 0.35em; }
.bl-entries button { width: 100%; text-align: left; min-height: 40px; overflow-wrap: anywhere; white-space: normal; }
.bl-text, .bl-mine span { overflow-wrap: anywhere; }
.bl-stars { color: #ffdd33; }
.fz-panel .bl-prompt { font-size: 1.25em; }
.fz-panel p > input { width: 100%; max-width: 30em; box-sizing: border-box; min-height: 40px; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('blanks-style')) document.head.append(h('style', { id: 'blanks-style' }, STYLE));
  const panel = mount(ctx, 'cover', render);
  panel.draw(view);
  return { view(next) { panel.draw(next); } };
}
