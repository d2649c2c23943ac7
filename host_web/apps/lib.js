// The activity pages' shared toolkit: building elements, a panel mounted in the window that
// redraws from views while keeping what is typed, countdowns, confetti, buttons and inputs,
// the score board and the lobby card. Outside text always lands as text, never as markup.

const STYLE_ID = 'fz-lib-style';
const NOTE_MS = 2500;
const CONFETTI_MS = 3200;
const TIMER_TICK_MS = 500;
const CONFETTI_COLORS = ['#33ff66', '#ffdd33', '#ff5577', '#33ccff', '#cc77ff', '#ffffff'];

const STYLE = `
.fz-panel { position: absolute; box-sizing: border-box; overflow: auto; color: #33ff66;
  font: 15px/1.4 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
.fz-panel.fz-cover { inset: 0; padding: 0.6em 0.8em; }
.fz-panel.fz-tl, .fz-panel.fz-tr, .fz-panel.fz-tc { top: 0.5em; max-width: min(26em, 80%); max-height: 80%;
  padding: 0.5em 0.7em; border: 1px solid #1f9940; border-radius: 6px;
  background: rgba(0, 12, 4, calc(var(--solid, 0.6) * 0.95)); }
.fz-panel.fz-tl { left: 0.5em; }
.fz-panel.fz-tr { right: 0.5em; }
.fz-panel.fz-tc { left: 50%; transform: translateX(-50%); }
.fz-panel button, .fz-panel input { font: inherit; color: #33ff66; background: #000; border: 1px solid #1f9940;
  border-radius: 4px; padding: 0.25em 0.6em; }
.fz-panel button { cursor: pointer; }
.fz-panel button:hover:not(:disabled) { background: #0d3318; }
.fz-panel button:disabled { opacity: 0.45; cursor: default; }
.fz-panel button.fz-on { background: #33ff66; color: #000; }
.fz-panel input:focus { outline: 1px solid #33ff66; }
.fz-panel p { margin: 0.3em 0; }
.fz-panel .fz-big { font-size: 1.5em; font-weight: bold; margin: 0.2em 0; overflow-wrap: anywhere; }
.fz-panel .fz-dim { color: #1f9940; }
.fz-panel table { border-collapse: collapse; margin: 0.4em 0; }
.fz-panel caption { text-align: left; font-weight: bold; }
.fz-panel td { padding: 0.1em 0.8em 0.1em 0; overflow-wrap: anywhere; }
.fz-panel td.fz-score { text-align: right; }
.fz-note { position: sticky; top: 0; z-index: 2; margin: -0.2em 0 0.4em; padding: 0.3em 0.6em; background: #33ff66;
  color: #000; border-radius: 4px; overflow-wrap: anywhere; }
.fz-confetti { position: absolute; inset: 0; overflow: hidden; pointer-events: none; z-index: 5; }
.fz-confetti i { position: absolute; top: -12px; width: 8px; height: 12px; animation: fz-fall linear forwards; }
@keyframes fz-fall { to { transform: translateY(var(--fz-drop)) rotate(var(--fz-turn)); opacity: 0.2; } }
`;

function addStyle() {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent = STYLE;
  document.head.append(style);
}

function appendChildren(node, children) {
  for (const child of children) {
    if (Array.isArray(child)) appendChildren(node, child);
    else if (child === null || child === undefined || child === false || child === '') continue;
    else if (child instanceof Node) node.append(child);
    else node.append(document.createTextNode(String(child)));
  }
}

// Builds an element. Props: "on" (event name → handler), "style" (text or object), "class"
// (text or list), and other attributes (true gives an empty attribute; false, null and
// undefined leave it out). Nested child lists are flattened, empty children dropped, and every
// other child becomes text.
export function h(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (key === 'on') {
      for (const [event, handler] of Object.entries(value)) if (typeof handler === 'function') node.addEventListener(event, handler);
    } else if (key === 'style') {
      if (typeof value === 'string') node.style.cssText = value; else Object.assign(node.style, value);
    } else if (key === 'class') {
      node.className = Array.isArray(value) ? value.filter(Boolean).join(' ') : String(value);
    } else if (/^on/i.test(key)) {
      continue; // handlers go through "on", never through attribute text
    } else {
      node.setAttribute(key, value === true ? '' : String(value));
    }
  }
  appendChildren(node, children);
  return node;
}

// A panel in the window's layer, placed "cover" (the whole window) or as a card at "tl", "tr"
// or "tc". `render(view, kit)` gives the panel's children; `draw(view)` renders a new view,
// `redraw()` the last one again, keeping the focused input focused with its selection.
export function mount(ctx, place, render) {
  addStyle();
  const box = h('div', { class: ['fz-panel', `fz-${place || 'cover'}`] });
  const note = h('div', { class: 'fz-note', role: 'status' });
  note.hidden = true;
  const content = h('div', { class: 'fz-content' });
  box.append(note, content);
  ctx.layer.append(box);
  const kept = new Map();
  let noteTimer = null;
  let last;
  const kit = {
    send: (message) => ctx.send(message),
    me: () => ctx.me(),
    keep(key, make) {
      if (!kept.has(key)) kept.set(key, make());
      return kept.get(key);
    },
    note(text) {
      note.textContent = String(text);
      note.hidden = false;
      clearTimeout(noteTimer);
      noteTimer = setTimeout(() => { note.hidden = true; }, NOTE_MS);
    },
  };
  function redraw() {
    const focused = document.activeElement;
    const inside = focused && content.contains(focused);
    let start = null;
    let end = null;
    if (inside) { try { start = focused.selectionStart; end = focused.selectionEnd; } catch { /* no selection */ } }
    content.replaceChildren();
    appendChildren(content, [render(last, kit)]);
    if (inside && content.contains(focused)) {
      focused.focus({ preventScroll: true });
      if (start !== null) { try { focused.setSelectionRange(start, end); } catch { /* not a text field */ } }
    }
  }
  return { box, kit, draw(view) { last = view; redraw(); }, redraw };
}

// Countdowns: every one on the page is refreshed every 0.5 s until it leaves the page.
const timers = new Set();
let ticking = null;

function showTimer(span) {
  const seconds = Math.max(0, Math.ceil((span.fzEnd - performance.now()) / 1000));
  span.textContent = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function tickTimers() {
  const now = performance.now();
  for (const span of timers) {
    if (span.isConnected) { span.fzSeen = true; showTimer(span); } else if (span.fzSeen || now - span.fzMade > 2000) timers.delete(span);
  }
  if (!timers.size) { clearInterval(ticking); ticking = null; }
}

// A countdown from `left` seconds, as minutes, a colon and two-digit seconds.
export function timer(left) {
  const seconds = Number.isFinite(Number(left)) ? Math.max(0, Number(left)) : 0;
  const span = h('span', { class: 'fz-timer' });
  span.fzMade = performance.now();
  span.fzEnd = span.fzMade + seconds * 1000;
  showTimer(span);
  timers.add(span);
  if (!ticking) ticking = setInterval(tickTimers, TIMER_TICK_MS);
  return span;
}

// `n` pieces falling over the window for 3.2 s.
export function confetti(ctx, n = 80) {
  addStyle();
  const layer = h('div', { class: 'fz-confetti', 'aria-hidden': 'true' });
  const drop = `${Math.max(ctx.layer.clientHeight, 200) + 40}px`;
  for (let i = 0; i < n; i += 1) {
    const duration = 1.6 + Math.random() * 1.4;
    layer.append(h('i', { style: {
      left: `${Math.random() * 100}%`, background: CONFETTI_COLORS[i % CONFETTI_COLORS.length],
      animationDuration: `${duration}s`, animationDelay: `${Math.random() * (3.2 - duration)}s`,
    } }));
  }
  for (const piece of layer.children) {
    piece.style.setProperty('--fz-drop', drop);
    piece.style.setProperty('--fz-turn', `${Math.round(Math.random() * 720 - 360)}deg`);
  }
  ctx.layer.append(layer);
  setTimeout(() => layer.remove(), CONFETTI_MS);
  return layer;
}

// A button; `on` marks it chosen.
export function button(text, onclick, { disabled = false, on = false } = {}) {
  return h('button', { type: 'button', class: on ? 'fz-on' : null, disabled, on: { click: onclick } }, text);
}

function keptField(kit, key, placeholder, max, size) {
  return kit.keep(key, () => {
    const field = h('input', { type: 'text', placeholder, maxlength: max, size, autocomplete: 'off' });
    // Keys typed here are the field's: the page's own shortcuts never see them.
    for (const name of ['keydown', 'keyup', 'keypress']) field.addEventListener(name, (event) => event.stopPropagation());
    return field;
  });
}

// A text field kept across redraws; Enter sends its trimmed text to `onSubmit` and empties it.
export function input(kit, key, placeholder, onSubmit, { max = 40, size = 20 } = {}) {
  const field = keptField(kit, key, placeholder, max, size);
  field.fzSubmit = onSubmit;
  if (!field.fzListening) {
    field.fzListening = true;
    field.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      const text = field.value.trim();
      field.value = '';
      if (text && typeof field.fzSubmit === 'function') field.fzSubmit(text);
    });
  }
  return field;
}

// A text field kept across redraws, without sending.
export function field(kit, key, placeholder, { max = 40, size = 20 } = {}) {
  return keptField(kit, key, placeholder, max, size);
}

// A table of names and scores; nothing when there are no players.
export function board(players, title = 'Scores') {
  if (!Array.isArray(players) || players.length === 0) return null;
  return h('table', { class: 'fz-board' }, h('caption', null, title),
    h('tbody', null, players.map((p) => h('tr', null,
      h('td', null, String(p && p.name !== undefined ? p.name : '')),
      h('td', { class: 'fz-score' }, String(p && Number.isFinite(p.score) ? p.score : 0))))));
}

// The lobby card of a game that gathers players before it starts.
export function lobby(view, kit, title, rules) {
  const v = view && typeof view === 'object' ? view : {};
  const players = Array.isArray(v.players) ? v.players : [];
  const min = Number.isFinite(v.min) ? v.min : 1;
  const max = Number.isFinite(v.max) ? v.max : 0;
  const left = Number.isFinite(v.left) ? v.left : 0;
  const send = (kind) => () => kit.send({ kind });
  let action;
  if (!v.named) action = h('p', null, 'Type your name in the chat to play.');
  else if (v.in) {
    action = h('p', null, "You're in. ", button('Start now', send('start'), { disabled: players.length < min }),
      ' ', button('Leave', send('leave')));
  } else if (max > 0 && players.length >= max) action = h('p', null, 'The game is full; you can watch.');
  else action = h('p', null, button(`Join ${title}`, send('join')));
  const names = players.map((p) => String(p && p.name !== undefined ? p.name : ''));
  let waiting = null;
  if (left > 0) waiting = h('p', null, 'Starting in ', timer(left), ' (or press Start now)');
  else if (players.length < min) {
    const missing = min - players.length;
    waiting = h('p', null, `Waiting for ${missing} more player${missing > 1 ? 's' : ''}${max > 0 ? ` (up to ${max})` : ''}.`);
  }
  return h('div', { class: 'fz-lobby' },
    h('div', { class: 'fz-big' }, title),
    h('p', { class: 'fz-dim' }, rules),
    action,
    h('p', null, names.length ? `Playing: ${names.join(', ')}` : 'Nobody has joined yet.'),
    waiting);
}

// The drawing pad: the palette and pen widths of the walls, a canvas over the layer drawn in
// the video box, and a tool bar at the top left.
export const COLORS = ['#ff3b30', '#ffcc00', '#34c759', '#0a84ff', '#ffffff', '#000000'];
export const WIDTHS = [3, 8, 20];
const WIDTH_NAMES = ['thin', 'mid', 'fat'];
const FRAME_UNITS = 720; // widths are in units of a 720-unit-high frame
const ERASER_UNITS = 12;
const ERASER_MIN_PX = 6;
const PIECE_MS = 60;
const PIECE_POINTS = 60;
const ASK_CLEAR_MS = 3000;
const FADE_MS = 1200;
const PAD_STYLE_ID = 'fz-pad-style';
const PAD_STYLE = `
.fz-pad { position: absolute; inset: 0; }
.fz-pad canvas { position: absolute; inset: 0; width: 100%; height: 100%; touch-action: none; }
.fz-pad.fz-still canvas { pointer-events: none; }
.fz-pad-tools { position: absolute; top: 0.4em; left: 0.4em; display: flex; flex-wrap: wrap; gap: 4px;
  max-width: calc(100% - 0.8em); padding: 4px; border-radius: 6px; background: rgba(0, 12, 4, 0.75);
  font: 13px/1 ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; z-index: 2; }
.fz-pad-tools button { min-width: 28px; height: 28px; padding: 0 6px; color: #33ff66; background: #000;
  border: 1px solid #1f9940; border-radius: 4px; cursor: pointer; font: inherit; touch-action: manipulation; }
.fz-pad-tools button.fz-swatch { width: 28px; padding: 0; }
.fz-pad-tools button.fz-on { outline: 2px solid #33ff66; outline-offset: 1px; }
.fz-pad-cursor { position: absolute; border: 1px solid #fff; border-radius: 50%; box-shadow: 0 0 0 1px #000;
  pointer-events: none; transform: translate(-50%, -50%); z-index: 3; }
`;

function round4(v) {
  return Math.round(Math.min(1, Math.max(0, v)) * 10000) / 10000;
}

// `sketch(ctx, lines, opts)`: opts `paper` (a white sheet under the lines), `askClear` (the
// first press of "clear" asks "clear all?" for 3 s), `tools` (drawing allowed). Returns
// {el, line(stroke), erase(ids), clear(), setLines(lines), tools(on), fade(), resize(), stop()}.
export function sketch(ctx, lines, { paper = false, askClear = false, tools = true } = {}) {
  if (!document.getElementById(PAD_STYLE_ID)) document.head.append(h('style', { id: PAD_STYLE_ID }, PAD_STYLE));
  const canvas = h('canvas', { 'aria-label': 'drawing' });
  const cursor = h('div', { class: 'fz-pad-cursor' });
  cursor.hidden = true;
  const bar = h('div', { class: 'fz-pad-tools' });
  const el = h('div', { class: 'fz-pad' }, canvas, cursor, bar);
  ctx.layer.append(el);
  const g = canvas.getContext('2d');
  let strokes = Array.isArray(lines) ? lines.slice() : [];
  let color = 0;
  let width = 1;
  let erasing = false;
  let drawing = tools;
  let pen = 0;
  let down = null; // {points waiting, last point, timer}
  let asking = null;
  let fading = null;

  const box = () => ctx.videoBox();
  const at = (event) => {
    const r = canvas.getBoundingClientRect();
    const b = box();
    return [round4((event.clientX - r.left - b.x) / b.w), round4((event.clientY - r.top - b.y) / b.h)];
  };

  function size() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const hgt = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== hgt) { canvas.width = w; canvas.height = hgt; }
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
  }
  function path(points, c, w) {
    if (!Array.isArray(points) || points.length === 0) return;
    const b = box();
    g.strokeStyle = COLORS[c] || COLORS[0];
    g.lineWidth = ((WIDTHS[w] || WIDTHS[0]) * b.h) / FRAME_UNITS;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    g.beginPath();
    points.forEach(([x, y], i) => {
      const px = b.x + x * b.w;
      const py = b.y + y * b.h;
      if (i === 0) g.moveTo(px, py); else g.lineTo(px, py);
    });
    if (points.length === 1) g.lineTo(b.x + points[0][0] * b.w + 0.01, b.y + points[0][1] * b.h);
    g.stroke();
  }
  function redraw() {
    el.dataset.lines = String(strokes.length);
    size();
    g.clearRect(0, 0, canvas.clientWidth, canvas.clientHeight);
    if (paper) {
      const b = box();
      g.fillStyle = 'rgba(255, 255, 255, 0.92)';
      g.fillRect(b.x, b.y, b.w, b.h);
    }
    for (const s of strokes) if (s && typeof s === 'object') path(s.p, s.c, s.w);
  }

  function flush() {
    if (!down || down.points.length === 0) return;
    const points = down.points;
    if (erasing) {
      ctx.send({ kind: 'erase', p: points });
    } else if (points.length >= 2) {
      ctx.send({ kind: 'line', n: pen, c: color, w: width, p: points });
    }
    down.points = [points[points.length - 1]];
    down.fresh = true; // only the carried point waits
  }
  function moveCursor(event) {
    if (!erasing || !drawing) { cursor.hidden = true; return; }
    const r = el.getBoundingClientRect();
    const d = Math.max(ERASER_MIN_PX, (2 * ERASER_UNITS * box().h) / FRAME_UNITS);
    Object.assign(cursor.style, { left: `${event.clientX - r.left}px`, top: `${event.clientY - r.top}px`, width: `${d}px`, height: `${d}px` });
    cursor.hidden = false;
  }
  canvas.addEventListener('pointerdown', (event) => {
    if (!drawing || down) return;
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    pen += 1;
    const p = at(event);
    down = { id: event.pointerId, points: [p], fresh: false, timer: setInterval(() => { if (!down.fresh) flush(); }, PIECE_MS) };
    if (!erasing) path([p], color, width);
    moveCursor(event);
  });
  canvas.addEventListener('pointermove', (event) => {
    moveCursor(event);
    if (!down || event.pointerId !== down.id) return;
    const p = at(event);
    const last = down.points[down.points.length - 1];
    if (last && last[0] === p[0] && last[1] === p[1]) return;
    if (!erasing && last) path([last, p], color, width);
    down.points.push(p);
    down.fresh = false;
    if (down.points.length >= PIECE_POINTS) flush();
  });
  const up = (event) => {
    if (!down || event.pointerId !== down.id) return;
    clearInterval(down.timer);
    // A tap is one point: no line for it, but the eraser still erases there.
    if (!down.fresh) flush();
    down = null;
  };
  canvas.addEventListener('pointerup', up);
  canvas.addEventListener('pointercancel', up);
  canvas.addEventListener('pointerleave', () => { cursor.hidden = true; });

  function drawBar() {
    if (!drawing) { bar.replaceChildren(); bar.hidden = true; return; }
    bar.hidden = false;
    const tool = (text, title, onclick, on, extra = {}) => h('button', { type: 'button', title, class: [extra.cls, on && 'fz-on'], style: extra.style, on: { click: onclick } }, text);
    bar.replaceChildren(
      ...COLORS.map((c, i) => tool('', `colour ${i + 1}`, () => { color = i; erasing = false; drawBar(); }, !erasing && color === i, { cls: 'fz-swatch', style: { background: c } })),
      ...WIDTH_NAMES.map((name, i) => tool(name, `${name} pen`, () => { width = i; erasing = false; drawBar(); }, !erasing && width === i)),
      tool('eraser', 'eraser', () => { erasing = !erasing; drawBar(); }, erasing),
      tool('undo', 'undo your last line', () => ctx.send({ kind: 'undo' }), false),
      tool(asking ? 'clear all?' : 'clear', 'clear the wall', () => {
        if (askClear && !asking) {
          asking = setTimeout(() => { asking = null; drawBar(); }, ASK_CLEAR_MS);
          drawBar();
          return;
        }
        clearTimeout(asking);
        asking = null;
        ctx.send({ kind: 'clear' });
        drawBar();
      }, false));
  }

  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => redraw()) : null;
  observer?.observe(el);
  el.classList.toggle('fz-still', !drawing);
  drawBar();
  redraw();

  return {
    el,
    line(stroke) {
      if (!stroke || typeof stroke !== 'object') return;
      strokes.push(stroke);
      el.dataset.lines = String(strokes.length);
      path(stroke.p, stroke.c, stroke.w);
    },
    erase(ids) {
      const gone = new Set(Array.isArray(ids) ? ids : []);
      strokes = strokes.filter((s) => !gone.has(s && s.i));
      redraw();
    },
    clear() { strokes = []; redraw(); },
    setLines(next) { strokes = Array.isArray(next) ? next.slice() : []; redraw(); },
    tools(on) {
      if (drawing === !!on) return;
      drawing = !!on;
      el.classList.toggle('fz-still', !drawing);
      if (!drawing && down) { clearInterval(down.timer); down = null; }
      cursor.hidden = true;
      drawBar();
    },
    // The drawing fades out over 1.2 s, then goes; lines that came meanwhile stay.
    fade() {
      const old = new Set(strokes);
      clearTimeout(fading);
      canvas.style.transition = `opacity ${FADE_MS}ms linear`;
      canvas.style.opacity = '0';
      fading = setTimeout(() => {
        fading = null;
        strokes = strokes.filter((s) => !old.has(s));
        canvas.style.transition = 'none';
        canvas.style.opacity = '1';
        redraw();
      }, FADE_MS);
    },
    fading() { return fading !== null; },
    resize() { redraw(); },
    stop() {
      observer?.disconnect();
      if (down) clearInterval(down.timer);
      clearTimeout(asking);
      clearTimeout(fading);
      el.remove();
    },
  };
}
