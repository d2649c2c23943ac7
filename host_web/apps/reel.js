// The Graffiti Reel's page: the reel's deck, read-only, a slide at a time: the title slide,
// then each picture from the party's store ("asset:" references only) with its heading and
// "Drawn by" line; previous and next buttons, arrow keys and swipes. Sends nothing.
import { h, mount, button } from './lib.js';

const ASSET = /^asset:([0-9a-f]{16})$/;
const SWIPE_PX = 40;

// The deck's slides: the text between "---" lines after the front matter, each read for its
// heading, its picture fence and its quoted lines. Markdown escapes are undone; nothing is
// ever read as markup.
export function slides(text) {
  const body = String(text ?? '').replace(/^---\n[\s\S]*?\n---\n/, '');
  return body.split(/\n---\n/).map((chunk) => {
    const slide = { heading: '', ref: '', alt: '', notes: [], text: [] };
    const lines = chunk.split('\n');
    for (let i = 0; i < lines.length; i += 1) {
      const line = lines[i];
      const fence = /^```image \{alt="(.*)" w=\d+ h=\d+\}$/.exec(line);
      if (fence) {
        slide.alt = fence[1];
        slide.ref = lines[i + 1] ?? '';
        i += 2;
      } else if (line.startsWith('## ')) {
        slide.heading = unescape(line.slice(3).replace(/\s*\{\.title\}$/, '').replace(/^:[a-z-]+:\s*/, ''));
      } else if (line.startsWith('> ')) {
        slide.notes.push(unescape(line.slice(2)));
      } else if (line.trim()) {
        slide.text.push(line);
      }
    }
    return slide;
  }).filter((s) => s.heading || s.ref || s.text.length);
}

function unescape(text) {
  return text.replace(/\\([\\*_`{[<~=+])/g, '$1');
}

function picture(ctx, slide) {
  const match = ASSET.exec(slide.ref);
  if (!match) return h('p', { class: 'fz-dim' }, 'No picture');
  return h('img', { class: 'reel-img', src: `${ctx.base}/img/${match[1]}`, alt: slide.alt });
}

export default function start(ctx, view) {
  if (!document.getElementById('reel-style')) document.head.append(h('style', { id: 'reel-style' }, STYLE));
  let deck = slides(view && view.text);
  let at = 0;
  const go = (step) => {
    at = Math.max(0, Math.min(deck.length - 1, at + step));
    panel.redraw();
  };
  const panel = mount(ctx, 'cover', () => {
    const slide = deck[at] || { heading: 'Graffiti Reel', notes: [], text: [] };
    return [
      h('div', { class: 'fz-big' }, slide.heading),
      slide.ref ? picture(ctx, slide) : slide.text.map((line) => h('p', null, line)),
      slide.notes.map((line) => h('p', { class: 'reel-by' }, line)),
      h('div', { class: 'reel-nav' },
        button('‹ Previous', () => go(-1), { disabled: at === 0 }),
        h('span', { class: 'fz-dim' }, `${at + 1} / ${Math.max(deck.length, 1)}`),
        button('Next ›', () => go(1), { disabled: at >= deck.length - 1 })),
    ];
  });
  panel.draw(view);
  let touchX = null;
  const onKey = (event) => {
    if (event.target && /^(INPUT|TEXTAREA)$/.test(event.target.tagName)) return;
    if (event.key === 'ArrowLeft') go(-1);
    if (event.key === 'ArrowRight') go(1);
  };
  const onTouchStart = (event) => { touchX = event.touches[0] ? event.touches[0].clientX : null; };
  const onTouchEnd = (event) => {
    const end = event.changedTouches[0];
    if (touchX === null || !end) return;
    const dx = end.clientX - touchX;
    touchX = null;
    if (Math.abs(dx) >= SWIPE_PX) go(dx < 0 ? 1 : -1);
  };
  panel.box.tabIndex = 0;
  panel.box.addEventListener('keydown', onKey);
  panel.box.addEventListener('touchstart', onTouchStart, { passive: true });
  panel.box.addEventListener('touchend', onTouchEnd);
  return {
    view(next) {
      const wasLast = at >= deck.length - 1;
      deck = slides(next && next.text);
      // Someone watching the newest picture moves on to the one just added.
      at = wasLast ? deck.length - 1 : Math.min(at, deck.length - 1);
      panel.draw(next);
    },
  };
}

const STYLE = `
.reel-img { display: block; max-width: 100%; max-height: 60vh; margin: 0.4em auto; border: 1px solid #1f9940; }
.reel-by { color: #1f9940; overflow-wrap: anywhere; }
.reel-nav { display: flex; gap: 0.6em; align-items: center; justify-content: center; margin-top: 0.5em; }
.reel-nav button { min-height: 44px; min-width: 44px; }
`;
