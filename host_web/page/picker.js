// The picker behind the "+" buttons: "Open an app for everyone", one entry per activity kind
// in the host's order, marked "N+" when it needs more than one player; with the most
// activities open, it says so and its entries are disabled. Picking sends "app_open".
import { $, el, buttonEl } from './dom.js';
import { send } from './socket.js';
import { icon } from './kind_icons.js';

const DEFAULT_MAX = 8;
let kinds = [];
let max = DEFAULT_MAX;
let openCount = 0;
let panel = null;

// Takes the kinds and the most open activities from the hello.
export function setKinds(list, appsMax) {
  kinds = (Array.isArray(list) ? list : []).filter((k) => k && typeof k === 'object' && typeof k.name === 'string');
  max = Number.isInteger(appsMax) && appsMax > 0 ? appsMax : DEFAULT_MAX;
  render();
}

export function setOpenCount(count) {
  openCount = count;
  render();
}

export function pickerFull() { return openCount >= max; }

function render() {
  if (!panel) return;
  const full = pickerFull();
  $('picker-head').textContent = full ? `${max} apps are open: close one first` : 'Open an app for everyone';
  const list = $('picker-kinds');
  list.replaceChildren();
  for (const kind of kinds) {
    const entry = buttonEl('kind', [icon(kind.icon), el('span', 'kind-title', String(kind.title ?? kind.name))], () => {
      if (pickerFull()) return;
      send({ type: 'app_open', name: kind.name });
      closePicker();
    });
    entry.dataset.kind = kind.name;
    const min = Number(kind.min);
    if (Number.isInteger(min) && min > 1) {
      entry.append(el('span', 'badge', ` ${min}+`));
      entry.title = `Needs ${min} players`;
    }
    entry.disabled = full;
    const item = el('li');
    item.append(entry);
    list.append(item);
  }
}

export function openPicker() {
  if (!panel) {
    panel = $('picker');
    $('picker-close').addEventListener('click', closePicker);
    panel.addEventListener('keydown', (event) => { if (event.key === 'Escape') closePicker(); });
  }
  render();
  panel.hidden = false;
}

export function closePicker() {
  if (panel) panel.hidden = true;
}

export function togglePicker() {
  if (panel && !panel.hidden) closePicker(); else openPicker();
}
