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
