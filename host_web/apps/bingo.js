// The Bingo page: the card (the free square a star, marked squares lit), "BINGO! 🎉" once it
// has won, the countdown to new cards, the latest words heard and the winners. Asks for a card
// when the view has none.
import { h, mount, timer, confetti } from './lib.js';

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const card = Array.isArray(v.card) && v.card.length === 25 ? v.card : null;
  const parts = [];
  if (!card) {
    kit.askForCard();
    parts.push(h('p', { class: 'fz-dim' }, 'Dealing you a card…'));
  } else {
    const marked = Array.isArray(v.marked) ? v.marked : [];
    parts.push(h('div', { class: 'bg-card' }, card.map((word, i) => h('div', {
      class: ['bg-square', marked[i] && 'bg-marked', i === 12 && 'bg-free'],
    }, i === 12 ? '★' : String(word ?? '')))));
    if (v.won) parts.push(h('div', { class: 'fz-big' }, 'BINGO! 🎉'));
  }
  if (Number.isFinite(v.again) && v.again > 0) parts.push(h('p', null, 'New cards in ', timer(v.again)));
  const recent = Array.isArray(v.recent) ? v.recent : [];
  if (recent.length) parts.push(h('p', { class: 'bg-heard' }, `Heard: ${recent.map(String).join(', ')}`));
  const winners = Array.isArray(v.winners) ? v.winners : [];
  if (winners.length) parts.push(h('p', { class: 'bg-winners' }, `Bingo: ${winners.map(String).join(', ')}`));
  return parts;
}

const STYLE = `
.bg-card { display: grid; grid-template-columns: repeat(5, minmax(0, 1fr)); gap: 3px; width: min(100%, 28em); aspect-ratio: 1; }
.bg-square { display: flex; align-items: center; justify-content: center; text-align: center; min-width: 0; min-height: 40px;
  border: 1px solid #1f9940; border-radius: 4px; font-size: clamp(9px, 2.6vw, 13px); overflow-wrap: anywhere; hyphens: auto; padding: 1px; }
.bg-marked { background: #33ff66; color: #000; }
.bg-free { font-size: 1.4em; }
.bg-heard, .bg-winners { overflow-wrap: anywhere; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('bingo-style')) document.head.append(h('style', { id: 'bingo-style' }, STYLE));
  let asked = false;
  const panel = mount(ctx, 'cover', render);
  // Once per render without a card; a view with a card lets the next missing card ask again.
  panel.kit.askForCard = () => { if (!asked) { asked = true; ctx.send({ kind: 'card' }); } };
  panel.draw(view);
  return {
    view(next) {
      asked = false;
      panel.draw(next);
    },
    message(m) {
      if (!m) return;
      if (m.kind === 'deal') panel.kit.note('New cards!');
      if (m.kind === 'bingo') {
        panel.kit.note(`${String(m.name ?? 'Someone')} has BINGO!`);
        confetti(ctx);
      }
    },
  };
}
