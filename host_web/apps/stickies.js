// Stickies' page: a bar with "+ Note", the six note colours, "Hide"/"Show" and a close
// button; the notes of the playing item over the picture, each on a film for 8 s from its
// time, on a document on its page. One's own notes can be dragged, recoloured (pick one, then
// a colour) and removed with their ✕. Sends "add", "move", "color" and "remove".
import { h, button } from './lib.js';

const COLORS = ['#fff176', '#ffab91', '#a5d6a7', '#90caf9', '#ce93d8', '#eeeeee'];
const SHOW_S = 8;
const MAX_TEXT = 280;
const REFRESH_MS = 500;
const DRAG_PX = 4;

function clamp01(v) {
  const n = Number(v);
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0;
}

function round4(v) {
  return Math.round(clamp01(v) * 10000) / 10000;
}

export default function start(ctx, view) {
  if (!document.getElementById('stickies-style')) document.head.append(h('style', { id: 'stickies-style' }, STYLE));
  const board = h('div', { class: 'st-board' });
  const bar = h('div', { class: 'st-bar' });
  ctx.layer.append(board, bar);
  let state = view && typeof view === 'object' ? view : {};
  let color = 0;
  let hidden = false;
  let placing = false;
  let picked = 0;  // the id of the own note being recoloured
  let editor = null;

  function mine(note) {
    const me = ctx.me();
    return Boolean(me.name) && note.by === me.name;
  }

  function showing(note) {
    const now = ctx.now();
    if (state.paged) return now.page === null || Number(note.page) === Number(now.page);
    const at = Number(note.at) || 0;
    return now.position !== null && now.position >= at && now.position < at + SHOW_S;
  }

  function drawBar() {
    const colours = COLORS.map((c, i) => h('button', {
      class: ['st-swatch', i === color && 'fz-on'],
      style: { background: c },
      'aria-label': `colour ${i + 1}`,
      on: {
        click: () => {
          color = i;
          if (picked) ctx.send({ kind: 'color', sid: picked, c: i });
          drawBar();
        },
      },
    }));
    bar.replaceChildren(
      button(placing ? 'Click where…' : '+ Note', () => { placing = !placing; drawBar(); }, { disabled: !state.on || !ctx.me().name, on: placing }),
      ...colours,
      button(hidden ? 'Show' : 'Hide', () => { hidden = !hidden; drawBar(); drawNotes(); }),
      button('✕', () => ctx.close()));
  }

  function position(el, note) {
    const box = ctx.videoBox();
    el.style.left = `${box.x + clamp01(note.x) * box.w}px`;
    el.style.top = `${box.y + clamp01(note.y) * box.h}px`;
  }

  function drag(el, note) {
    el.addEventListener('pointerdown', (event) => {
      if (event.target.closest('button')) return;
      const startX = event.clientX;
      const startY = event.clientY;
      let moved = false;
      el.setPointerCapture(event.pointerId);
      const move = (e) => {
        if (!moved && Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_PX) return;
        moved = true;
        const layer = ctx.layer.getBoundingClientRect();
        const box = ctx.videoBox();
        note.x = round4((e.clientX - layer.left - box.x) / box.w);
        note.y = round4((e.clientY - layer.top - box.y) / box.h);
        position(el, note);
      };
      const up = () => {
        el.removeEventListener('pointermove', move);
        el.removeEventListener('pointerup', up);
        el.removeEventListener('pointercancel', up);
        if (moved) ctx.send({ kind: 'move', sid: note.id, x: note.x, y: note.y });
        else { picked = picked === note.id ? 0 : note.id; drawNotes(); }
      };
      el.addEventListener('pointermove', move);
      el.addEventListener('pointerup', up);
      el.addEventListener('pointercancel', up);
    });
  }

  function drawNotes() {
    const notes = Array.isArray(state.notes) ? state.notes : [];
    const shown = hidden ? [] : notes.filter((n) => n && typeof n === 'object' && showing(n));
    board.replaceChildren(...shown.map((note) => {
      const own = mine(note);
      const el = h('div', {
        class: ['st-note', own && 'st-own', picked === note.id && 'st-picked'],
        style: { background: COLORS[Number(note.c)] || COLORS[0] },
      }, h('div', { class: 'st-text' }, String(note.text ?? '')), h('div', { class: 'st-by' }, String(note.by ?? '')),
      own ? h('button', { class: 'st-x', 'aria-label': 'remove', on: { click: () => ctx.send({ kind: 'remove', sid: note.id }) } }, '✕') : null);
      position(el, note);
      if (own) drag(el, note);
      return el;
    }));
    if (editor) board.append(editor);
  }

  function openEditor(x, y) {
    const now = ctx.now();
    const text = h('input', { class: 'st-input', maxlength: MAX_TEXT, placeholder: 'Note, Enter' });
    editor = h('div', { class: 'st-note st-editing', style: { background: COLORS[color] } }, text);
    position(editor, { x, y });
    text.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Escape') { editor = null; drawNotes(); return; }
      if (event.key !== 'Enter' || event.isComposing) return;
      const value = text.value.trim();
      if (value) {
        const message = { kind: 'add', text: value, c: color, x, y };
        if (state.paged) message.page = now.page || 1;
        else message.at = Math.max(0, Number(now.position) || 0);
        ctx.send(message);
      }
      editor = null;
      drawNotes();
    });
    board.append(editor);
    text.focus();
  }

  board.addEventListener('pointerdown', (event) => {
    if (!placing || event.target !== board) return;
    const layer = ctx.layer.getBoundingClientRect();
    const box = ctx.videoBox();
    const x = (event.clientX - layer.left - box.x) / box.w;
    const y = (event.clientY - layer.top - box.y) / box.h;
    if (x < 0 || x > 1 || y < 0 || y > 1) return;
    placing = false;
    drawBar();
    openEditor(round4(x), round4(y));
  });

  const refresh = setInterval(() => { if (!state.paged) drawNotes(); }, REFRESH_MS);
  drawBar();
  drawNotes();
  return {
    view(next) {
      const keyChanged = next && state && next.key !== state.key;
      state = next && typeof next === 'object' ? next : {};
      if (keyChanged) { editor = null; picked = 0; }
      drawBar();
      drawNotes();
    },
    resize() { drawNotes(); },
    stop() { clearInterval(refresh); },
  };
}

const STYLE = `
.st-board { position: absolute; inset: 0; }
.st-bar { position: absolute; top: 0.5em; left: 0.5em; display: flex; flex-wrap: wrap; gap: 0.3em; align-items: center;
  padding: 0.3em; border-radius: 6px; background: rgba(0, 12, 4, 0.8); font: 15px ui-monospace, monospace; }
.st-bar button { font: inherit; color: #33ff66; background: #000; border: 1px solid #1f9940; border-radius: 4px;
  min-height: 40px; min-width: 40px; padding: 0.2em 0.6em; cursor: pointer; }
.st-bar button.fz-on { outline: 2px solid #33ff66; }
.st-bar .st-swatch { width: 32px; min-width: 32px; padding: 0; }
.st-note { position: absolute; transform: translate(-50%, -50%); max-width: 14em; min-width: 6em; padding: 0.4em 0.6em;
  color: #222; border-radius: 3px; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.5); font: 14px system-ui, sans-serif;
  touch-action: none; user-select: none; }
.st-own { cursor: grab; }
.st-picked { outline: 3px solid #33ff66; }
.st-text { overflow-wrap: anywhere; white-space: pre-wrap; }
.st-by { font-size: 11px; opacity: 0.7; margin-top: 0.2em; }
.st-x { position: absolute; top: -12px; right: -12px; width: 28px; height: 28px; border-radius: 50%; border: none;
  background: #000; color: #fff; cursor: pointer; }
.st-input { width: 12em; font: inherit; border: none; background: transparent; }
`;
