// The document panel: the document the host shares, a page at a time, over the video. PDFs
// are drawn with PDF.js, texts with the office editors, databases in a frame. Everyone's page
// can be turned by the slider, the arrow keys and a chat line's "go there"; a guest may read
// on their own for a while, and change the shared pace.
import { $, BASE, el, buttonEl } from './dom.js';
import { send } from './socket.js';
import { icon } from './kind_icons.js';
import {
  shownPage, pageCount, pageWord, paceLabel, slowerPace, fasterPace, withLetterPaper, frameAddress,
  TURN_REST_MS, READ_REST_MS, TURN_GIVE_UP_MS,
} from './reading.js';
import { recutPages } from './recut.js';

const MAX_CANVAS_PIXELS = 16 * 1024 * 1024;

let doc = null;
const state = { turning: null, alone: false, myPage: null, fitWidth: false };
let turnTimer = null;
let giveUpTimer = null;
let readTimer = null;
let kinds = new Set();
const openApps = new Map();  // activity id -> kind name

// The panel's elements, made once.
const panel = el('section', 'doc-panel');
panel.id = 'doc-panel';
panel.hidden = true;
const view = el('div', 'doc-view');
view.id = 'doc-view';
const note = el('p', 'doc-note');
note.id = 'doc-note';
const bar = el('div', 'doc-bar');
bar.id = 'doc-bar';
const prev = buttonEl('doc-prev', icon('chevron-left', '<'), () => turnTo(shown() - 1));
prev.setAttribute('aria-label', 'Previous page');
const next = buttonEl('doc-next', icon('chevron-right', '>'), () => turnTo(shown() + 1));
next.setAttribute('aria-label', 'Next page');
const slider = el('input', 'doc-slider');
slider.id = 'doc-slider';
slider.type = 'range';
slider.min = '1';
slider.addEventListener('input', () => turnTo(Number(slider.value)));
const count = el('span', 'doc-count');
count.id = 'doc-count';
const alone = buttonEl('doc-alone', 'read on my own', () => toggleAlone());
alone.id = 'doc-alone';
const slower = buttonEl('doc-slower', icon('minus', '-'), () => stepPace(slowerPace(pace())));
slower.setAttribute('aria-label', 'Slower');
const paceText = el('span', 'doc-pace');
paceText.id = 'doc-pace';
const faster = buttonEl('doc-faster', icon('plus', '+'), () => stepPace(fasterPace(pace())));
faster.setAttribute('aria-label', 'Faster');
const fit = buttonEl('doc-fit', 'fit width', () => toggleFit());
fit.id = 'doc-fit';
const notes = buttonEl('doc-notes', [icon('sticky-note'), 'notes'], () => {
  if (![...openApps.values()].includes('stickies')) send({ type: 'app_open', name: 'stickies' });
});
notes.id = 'doc-notes';
bar.append(prev, slider, next, count, alone, slower, paceText, faster, fit, notes);
panel.append(view, note, bar);
$('stage').insertBefore(panel, $('desk'));
view.addEventListener('dblclick', () => toggleFit());

// The service takes one "doc_read" and one "doc_pace" a second, and one "doc_at" every 250 ms,
// from each guest and drops the rest: a message that comes sooner waits for its turn, and a
// newer one replaces it.
const READ_EVERY_MS = 1000;
const PACE_EVERY_MS = 1000;
const AT_EVERY_MS = 250;
function spacedSender(everyMs) {
  let last = -Infinity;
  let timer = null;
  return (message) => {
    clearTimeout(timer);
    const wait = last + everyMs + 50 - performance.now();
    const go = () => { last = performance.now(); send(message); };
    if (wait <= 0) go(); else timer = setTimeout(go, wait);
  };
}
const sendRead = spacedSender(READ_EVERY_MS);
const sendPace = spacedSender(PACE_EVERY_MS);
const sendAt = spacedSender(AT_EVERY_MS);

function paged() { return doc && doc.kind !== 'db' && pageCount(doc) >= 1 && doc.pages > 0; }
function pace() { return doc && Number.isInteger(doc.pace) ? doc.pace : 0; }
function shown() { return shownPage(state, doc); }

function clearTimers() {
  clearTimeout(turnTimer);
  clearTimeout(giveUpTimer);
  clearTimeout(readTimer);
}

// Every turn goes through here: alone, the own page; together, a pending turn sent after a rest.
function turnTo(target) {
  if (!paged()) return;
  const page = Math.min(doc.pages, Math.max(1, Math.round(target)));
  const token = doc.token;
  if (state.alone) {
    state.myPage = page;
    refresh();
    clearTimeout(readTimer);
    readTimer = setTimeout(() => sendRead({ type: 'doc_read', token, page }), READ_REST_MS);
    return;
  }
  state.turning = page === doc.page ? null : page;
  refresh();
  clearTimeout(turnTimer);
  turnTimer = setTimeout(() => {
    if (state.turning === null || !doc || doc.token !== token) return;
    const asked = state.turning;
    send({ type: 'doc_page', token, page: asked });
    clearTimeout(giveUpTimer);
    giveUpTimer = setTimeout(() => {
      if (state.turning === asked) {
        state.turning = null;
        refresh();
      }
    }, TURN_GIVE_UP_MS);
  }, TURN_REST_MS);
}

function toggleAlone() {
  if (!paged()) return;
  if (state.alone) {
    state.alone = false;
    state.myPage = null;
    clearTimeout(readTimer);
    sendRead({ type: 'doc_read', token: doc.token, page: 0 });
  } else {
    state.myPage = shown();
    state.alone = true;
    state.turning = null;
    sendRead({ type: 'doc_read', token: doc.token, page: state.myPage });
  }
  refresh();
}

// A chat line's "go there": back with everyone when it is everyone's page, else alone there.
function goThere(token, page) {
  if (!paged() || token !== doc.token) return;
  if (page === doc.page) {
    if (state.alone) toggleAlone();
    return;
  }
  if (!state.alone) {
    state.alone = true;
    state.turning = null;
  }
  state.myPage = Math.min(doc.pages, Math.max(1, page));
  sendRead({ type: 'doc_read', token, page: state.myPage });
  refresh();
}

function stepPace(seconds) {
  if (seconds === null || !paged()) return;
  sendPace({ type: 'doc_pace', token: doc.token, pace: seconds });
}

function toggleFit() {
  state.fitWidth = !state.fitWidth;
  refresh();
}

function showGoThere() {
  for (const button of $('log').querySelectorAll('button.go-there')) {
    button.hidden = !doc || button.dataset.doc !== doc.token;
  }
}

// The bar, the page and the go-there buttons, from the document and the reading state.
function refresh() {
  const on = !!doc;
  panel.hidden = !on;
  $('app').classList.toggle('doc', on);
  showGoThere();
  if (!on) return;
  const isPaged = paged();
  bar.hidden = doc.kind === 'db';
  for (const part of [prev, next, slider, count, alone, slower, paceText, faster]) part.hidden = !isPaged;
  notes.hidden = !kinds.has('stickies');
  fit.textContent = state.fitWidth ? 'whole page' : 'fit width';
  if (isPaged) {
    const page = shown();
    slider.max = String(doc.pages);
    slider.value = String(page);
    count.textContent = `${page} / ${doc.pages}`;
    alone.hidden = doc.pages < 2;
    alone.textContent = state.alone ? `back to everyone · ${doc.page}` : 'read on my own';
    alone.classList.toggle('on', state.alone);
    paceText.textContent = paceLabel(pace(), pageWord(doc));
    slower.disabled = slowerPace(pace()) === null;
    faster.disabled = fasterPace(pace()) === null;
    prev.disabled = page <= 1;
    next.disabled = page >= doc.pages;
  }
  draw();
}

// ---- PDFs ----
let pdf = null;  // { token, task, document } of the open PDF
let drawing = null;  // the render under way
let drawAgain = false;
let drawnKey = '';

async function openPdf(token) {
  const library = await import(`${BASE}/assets/pdf.min.mjs`);
  library.GlobalWorkerOptions.workerSrc = `${BASE}/assets/pdf.worker.min.mjs`;
  const task = library.getDocument({
    url: `${BASE}/doc/${token}`,
    isEvalSupported: false,
    enableScripting: false,
    disableAutoFetch: true,
    rangeChunkSize: 65536,
  });
  task.onPassword = () => task.destroy();
  const document = await task.promise;
  if (document.numPages < 1) throw new Error('no pages');
  return { task, document };
}

function closePdf() {
  if (pdf && pdf.task) pdf.task.destroy();
  pdf = null;
  drawnKey = '';
}

async function drawPdf() {
  if (drawing) {
    drawAgain = true;
    drawing.cancel();
    return;
  }
  const token = doc.token;
  const title = String(doc.title || '');
  try {
    if (!pdf || pdf.token !== token) {
      closePdf();
      pdf = { token };
      note.textContent = `Opening ${title}…`;
      const opened = await openPdf(token);
      if (!pdf || pdf.token !== token) { opened.task.destroy(); return; }
      Object.assign(pdf, opened);
    }
    if (!pdf.document) return;
    const number = Math.min(shown(), pdf.document.numPages);
    const key = `${token}:${number}:${state.fitWidth}:${view.clientWidth}x${view.clientHeight}`;
    if (key === drawnKey) return;
    const page = await pdf.document.getPage(number);
    const base = page.getViewport({ scale: 1 });
    const width = Math.max(50, view.clientWidth);
    const height = Math.max(50, view.clientHeight);
    let scale = state.fitWidth ? width / base.width : Math.min(width / base.width, height / base.height);
    let ratio = window.devicePixelRatio || 1;
    // A giant page is drawn smaller rather than not at all.
    const pixels = base.width * base.height * (scale * ratio) ** 2;
    if (pixels > MAX_CANVAS_PIXELS) ratio *= Math.sqrt(MAX_CANVAS_PIXELS / pixels);
    const viewport = page.getViewport({ scale: scale * ratio });
    const canvas = el('canvas', 'doc-page');
    canvas.width = Math.max(1, Math.floor(viewport.width));
    canvas.height = Math.max(1, Math.floor(viewport.height));
    canvas.style.width = `${Math.floor(viewport.width / ratio)}px`;
    canvas.style.height = `${Math.floor(viewport.height / ratio)}px`;
    drawing = page.render({ canvasContext: canvas.getContext('2d'), viewport });
    await drawing.promise;
    drawing = null;
    if (!doc || doc.token !== token) return;
    const newPage = !drawnKey.startsWith(`${token}:${number}:`);
    view.replaceChildren(canvas);
    if (newPage) view.scrollTop = 0;
    drawnKey = key;
    note.textContent = '';
    // The next page is fetched ahead, so that turning to it is quick.
    if (number < pdf.document.numPages) pdf.document.getPage(number + 1).catch(() => {});
  } catch (error) {
    drawing = null;
    if (error && error.name === 'RenderingCancelledException') {
      // Cancelled for a newer draw.
    } else if (doc && doc.token === token) {
      closePdf();
      pdf = { token, failed: true };
      view.replaceChildren();
      note.textContent = `Couldn’t open ${title}`;
      return;
    }
  }
  if (drawAgain) {
    drawAgain = false;
    drawPdf();
  }
}

// ---- Texts ----
let textKey = '';
let textPages = null;  // { token, pages: [svg text] }

async function drawText() {
  const title = String(doc.title || '');
  const key = `${doc.token}:${!!doc.ready}:${doc.error || ''}`;
  if (doc.error) {
    note.textContent = `Couldn’t read ${title}: ${doc.error}`;
    view.replaceChildren();
    textKey = key;
    return;
  }
  if (!doc.ready) {
    note.textContent = `Reading ${title}…`;
    view.replaceChildren();
    textKey = key;
    return;
  }
  if (key !== textKey) {
    textKey = key;
    textPages = null;
    note.textContent = `Opening ${title}…`;
    const token = doc.token;
    try {
      const answer = await fetch(`${BASE}/doc/${token}`);
      if (!answer.ok) throw new Error(String(answer.status));
      const { app, text } = await answer.json();
      const office = await import(`${BASE}/apps/office.js`);
      const editor = office.editor ? await office.editor(app, { base: BASE }) : null;
      if (!editor || typeof editor.pages !== 'function') throw new Error('no editor');
      const pages = await editor.pages(app === 'write' ? withLetterPaper(text) : text);
      if (!doc || doc.token !== token) return;
      const list = Array.isArray(pages) ? pages.map(String) : [];
      textPages = { token, pages: app === 'write' ? recutPages(list) : list };
      note.textContent = '';
    } catch {
      if (doc && doc.token === token) note.textContent = `Couldn’t open ${title}`;
      return;
    }
  }
  if (!textPages) return;
  if (textPages.pages.length && textPages.pages.length !== doc.pages) {
    send({ type: 'doc_pages', token: doc.token, pages: textPages.pages.length });
  }
  const svg = textPages.pages[shown() - 1];
  if (typeof svg !== 'string') return;
  const parsed = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
  if (parsed.nodeName !== 'svg') return;
  parsed.classList.add('doc-page');
  parsed.style.width = state.fitWidth ? '100%' : '';
  view.replaceChildren(document.importNode(parsed, true));
}

// ---- Databases ----
let frame = null;
let frameToken = '';
let own = null;  // { mine, shared }: this guest's own place while the shared one stays put

function tellFrame() {
  if (!frame || !frame.contentWindow) return;
  const shared = doc.at || '/';
  if (own && own.shared !== shared) own = null;
  const at = own ? own.mine : shared;
  frame.contentWindow.postMessage({ type: 'go', at, back: own ? true : !!doc.back }, location.origin);
}

function drawDatabase() {
  note.textContent = '';
  if (!frame || frameToken !== doc.token) {
    const address = frameAddress(BASE, doc.token, doc.at);
    if (!address) return;
    own = null;
    frameToken = doc.token;
    frame = el('iframe', 'doc-frame');
    frame.title = String(doc.title || '');
    frame.src = address;
    frame.addEventListener('load', tellFrame);
    view.replaceChildren(frame);
    return;
  }
  tellFrame();
}

window.addEventListener('message', (event) => {
  if (!frame || event.source !== frame.contentWindow || event.origin !== location.origin) return;
  if (!doc || doc.kind !== 'db') return;
  const message = event.data || {};
  if (message.type === 'went' && typeof message.at === 'string' && message.at !== (doc.at || '/')) {
    if (!frameAddress(BASE, doc.token, message.at)) return;
    own = { mine: message.at, shared: doc.at || '/' };
    sendAt({ type: 'doc_at', token: doc.token, at: message.at });
  } else if (message.type === 'back') {
    sendAt({ type: 'doc_at', token: doc.token, back: true });
  }
});

function draw() {
  if (!doc) return;
  if (doc.kind !== 'db' && frame) { frame = null; frameToken = ''; }
  if (doc.kind === 'db') { closePdf(); drawDatabase(); return; }
  if (doc.kind === 'text') { closePdf(); drawText(); return; }
  drawPdf();
}

document.addEventListener('keydown', (event) => {
  if (!paged() || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const target = event.target;
  if (target && (target.closest('input, textarea, select, [contenteditable]') || target.closest('#desk, #dock'))) return;
  let step = 0;
  if (event.key === 'ArrowRight' || event.key === 'PageDown') step = 1;
  if (event.key === 'ArrowLeft' || event.key === 'PageUp') step = -1;
  if (!step) return;
  event.preventDefault();
  turnTo(shown() + step);
});

$('log').addEventListener('click', (event) => {
  const button = event.target.closest('button.go-there');
  if (button) goThere(button.dataset.doc, Number(button.dataset.page));
});

let resizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => { if (doc) draw(); }, 150);
});

// A chat line's "go there" button, for a line that points at a page of a document.
export function goThereButton(line) {
  if (typeof line.doc !== 'string' || !Number.isInteger(line.page) || line.page < 1) return null;
  const button = buttonEl('go-there', 'go there');
  button.dataset.doc = line.doc;
  button.dataset.page = String(line.page);
  button.hidden = !doc || doc.token !== line.doc;
  return button;
}

export const documents = {
  // The "doc" message, the hello's and the status's.
  show(value) {
    const next = value && typeof value === 'object' && typeof value.token === 'string' ? value : null;
    if (!next || !doc || next.token !== doc.token) {
      clearTimers();
      state.turning = null;
      state.alone = false;
      state.myPage = null;
      if (!next) { closePdf(); frame = null; frameToken = ''; view.replaceChildren(); note.textContent = ''; }
    } else if (state.turning !== null && next.page === state.turning) {
      state.turning = null;
      clearTimeout(giveUpTimer);
    }
    doc = next;
    refresh();
  },
  greet(hello) {
    kinds = new Set((Array.isArray(hello.kinds) ? hello.kinds : []).map((kind) => kind && kind.name));
    openApps.clear();
    for (const info of Array.isArray(hello.apps) ? hello.apps : []) if (info && info.name) openApps.set(info.id, info.name);
    if (hello.doc) documents.show(hello.doc.doc);
  },
  apps(message) {
    if (message.op === 'open' && message.app && message.app.name) openApps.set(message.app.id, message.app.name);
    if (message.op === 'close') openApps.delete(message.id);
    refresh();
  },
  end() { documents.show(null); },
};
