// The desk: one window per open activity over the video. "hello" brings the open activities
// (windows not in it close, the others open or update), "apps" opens and closes single ones,
// "app" carries views and events to each window's script, every chat line reaches the scripts'
// said hook. Moving, sizing, hiding and fading are this guest's own; opening and closing are
// for everyone. Everything is cleared when the session ends.
import { $, BASE } from './dom.js';
import { session, onEnd } from './session.js';
import { send } from './socket.js';
import { layoutMode, onLayout } from './layout.js';
import { solidity, keepSolidity } from './glass.js';
import { firstPlace } from './placement.js';
import { makeWindow, placeWindow, windowTooltip } from './app_window.js';
import { makeContext } from './app_context.js';
import { setKinds, setOpenCount, closePicker } from './picker.js';
import { renderSwitcher } from './switcher.js';

const SCRIPT_NAME = /^[a-z][a-z0-9_-]{0,39}$/;
const MAX_WAITING_EVENTS = 200;
const GLASS_Z = 1; // see-through windows stack from here, below the framed ones
const FRAMED_Z = 100001;

const deskElement = $('desk');
const dockElement = $('dock');
const windows = new Map(); // session id → record
let selected = null; // on phones, the id of the window chosen by its tab, or null
let glassZ = GLASS_Z - 1;
let framedZ = FRAMED_Z - 1;

// Records: {info, view, place, before, hidden, solidity, z, parts, ctx, inst, loads, waiting,
// observer}. `loads` counts script starts, so that a start that finishes late is dropped.

function validInfo(info) {
  return info && typeof info === 'object' && Number.isSafeInteger(info.id) && info.id > 0 &&
    typeof info.name === 'string';
}

// The script's address: "apps/" + (`script` or `name`) + ".js"; none for an odd name.
export function scriptAddress(info) {
  const name = typeof info.script === 'string' && info.script ? info.script : info.name;
  return SCRIPT_NAME.test(name) ? `${BASE}/apps/${name}.js` : null;
}

function ordered() { return [...windows.values()].sort((a, b) => a.info.id - b.info.id); }

function showFailure(record, text) {
  const { failure } = record.parts;
  failure.textContent = text;
  failure.hidden = false;
}

function failed(record, error) {
  console.error(error);
  const title = String(record.info.title ?? record.info.name);
  showFailure(record, `${title} ran into an error: ${error && error.message ? error.message : String(error)}`);
}

// Calls one hook of the running script; an error shows in its own window.
function hook(record, name, ...args) {
  const inst = record.inst;
  if (!inst || typeof inst[name] !== 'function') return;
  try {
    inst[name](...args);
  } catch (error) {
    failed(record, error);
  }
}

function stopScript(record) {
  hook(record, 'stop');
  record.inst = null;
}

function live(record, load) {
  return !session.ended && windows.get(record.info.id) === record && record.loads === load;
}

// Loads the script, then stops any previous instance, empties the body and starts the new one
// with the latest view; events that came before the start follow it.
async function startScript(record) {
  const load = ++record.loads;
  const address = scriptAddress(record.info);
  const title = String(record.info.title ?? record.info.name);
  let module;
  try {
    if (!address) throw new Error('this app has no page');
    module = await import(address);
  } catch (error) {
    if (!live(record, load)) return;
    stopScript(record);
    record.parts.body.replaceChildren();
    showFailure(record, `${title} could not load: ${error && error.message ? error.message : String(error)}`);
    return;
  }
  if (!live(record, load)) return;
  stopScript(record);
  record.parts.body.replaceChildren();
  record.parts.failure.hidden = true;
  record.ctx = makeContext(record, () => live(record, load));
  try {
    if (typeof module.default !== 'function') throw new Error('the page has no start');
    const inst = module.default(record.ctx, record.view);
    record.inst = inst && typeof inst === 'object' ? inst : {};
  } catch (error) {
    console.error(error);
    showFailure(record, `${title} could not start: ${error && error.message ? error.message : String(error)}`);
    return;
  }
  const waiting = record.waiting;
  record.waiting = [];
  for (const message of waiting) hook(record, 'message', message);
}

function front(record) {
  if (record.info.glass) { if (record.z !== glassZ) record.z = ++glassZ; } else if (record.z !== framedZ) record.z = ++framedZ;
  placeWindow(record);
}

function refresh() {
  setOpenCount(windows.size);
  const phone = layoutMode() !== 'side';
  if (selected !== null && !windows.has(selected)) selected = null;
  let docking = false;
  for (const record of ordered()) {
    const { win } = record.parts;
    const docked = phone && !record.info.glass;
    const parent = docked ? dockElement : deskElement;
    if (win.parentElement !== parent) parent.append(win);
    win.classList.toggle('docked', docked);
    const shown = docked ? selected === record.info.id && !record.hidden : !record.hidden;
    win.hidden = !shown;
    if (docked && shown) docking = true;
  }
  $('app').classList.toggle('docking', docking);
  renderSwitcher(ordered(), selected, { toggle, select });
}

function toggle(record) {
  record.hidden = !record.hidden;
  if (!record.hidden) front(record);
  refresh();
}

function select(id) {
  selected = id;
  const record = id === null ? null : windows.get(id);
  if (record) { record.hidden = false; front(record); }
  refresh();
}

function open(info) {
  if (!validInfo(info)) return;
  const old = windows.get(info.id);
  if (old) { update(old, info); return; }
  const framed = [...windows.values()].filter((r) => !r.info.glass).length;
  const record = {
    info, view: info.view, place: firstPlace(info.size, framed), before: null, hidden: false,
    solidity: solidity(info.name), z: 0, parts: null, ctx: null, inst: null, loads: 0, waiting: [],
    observer: null,
  };
  record.parts = makeWindow(record, {
    front: () => front(record),
    hide: () => { record.hidden = true; if (selected === info.id) selected = null; refresh(); },
    close: () => send({ type: 'app_close', id: info.id }),
    solid: (value) => { record.solidity = value; keepSolidity(info.name, value); placeWindow(record); },
    placed: () => placeWindow(record),
  });
  windows.set(info.id, record);
  front(record);
  if (window.ResizeObserver) {
    record.observer = new ResizeObserver(() => hook(record, 'resize'));
    record.observer.observe(record.parts.body);
  }
  refresh();
  startScript(record);
}

function update(record, info) {
  record.info = { ...info, glass: record.info.glass, size: record.info.size };
  if (record.parts.title) {
    record.parts.title.textContent = String(info.title ?? '');
    record.parts.title.title = windowTooltip(info);
  }
  record.view = info.view;
  hook(record, 'view', info.view);
  refresh();
}

// Closing calls the script's stop hook before the window goes.
function close(id, quietly) {
  const record = windows.get(id);
  if (!record) return;
  record.loads += 1;
  stopScript(record);
  windows.delete(id);
  if (record.observer) record.observer.disconnect();
  record.parts.win.remove();
  if (!quietly) refresh();
}

function app(message) {
  const record = windows.get(message.id);
  if (!record) return;
  if (message.kind === 'view') {
    record.view = message.view;
    hook(record, 'view', message.view);
  } else if (record.inst) {
    hook(record, 'message', message);
  } else if (record.waiting.length < MAX_WAITING_EVENTS) {
    record.waiting.push(message);
  }
}

function clear() {
  for (const id of [...windows.keys()]) close(id, true);
  selected = null;
  setKinds([], 0);
  closePicker();
  refresh();
  $('chips').replaceChildren();
  $('tabs').replaceChildren();
}

export const desk = {
  // The hello: the kinds for the picker, the most open at once, and the open activities.
  greet(hello) {
    setKinds(hello.kinds, hello.appsMax);
    const list = (Array.isArray(hello.apps) ? hello.apps : []).filter(validInfo);
    const ids = new Set(list.map((info) => info.id));
    for (const id of [...windows.keys()]) if (!ids.has(id)) close(id, true);
    for (const info of list) open(info);
    refresh();
  },
  apps(message) {
    if (message.op === 'open') open(message.app);
    else if (message.op === 'close') close(message.id, false);
  },
  app,
  said(name, text) {
    for (const record of ordered()) hook(record, 'said', String(name ?? ''), String(text ?? ''));
  },
};

onLayout(() => { if (!session.ended) refresh(); });
onEnd(clear);
