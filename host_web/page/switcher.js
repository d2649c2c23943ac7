// Choosing windows: on the desktop a chip per activity hides or shows its window; on phones a
// row of tabs ("Chat" when stacked, "Video" over the film, then one per activity) picks the one
// framed window that fills the chat's place or the desk, and see-through ones toggle like chips.
// Both rows end with a "+" that opens the picker.
import { $, buttonEl, el } from './dom.js';
import { icon } from './kind_icons.js';
import { togglePicker } from './picker.js';
import { layoutMode } from './layout.js';

function plusButton() {
  const plus = buttonEl('plus', icon('plus', '+'), togglePicker);
  plus.title = 'Open an app for everyone';
  plus.setAttribute('aria-label', 'Open an app for everyone');
  return plus;
}

function label(record) {
  return [icon(record.info.icon), el('span', 'chip-title', String(record.info.title ?? record.info.name))];
}

// `records` in id order; `selected` the id of the chosen tab's window or null; `actions`:
// toggle(record), select(id or null).
export function renderSwitcher(records, selected, actions) {
  const chips = $('chips');
  chips.replaceChildren();
  for (const record of records) {
    const chip = buttonEl('chip', label(record), () => actions.toggle(record));
    chip.dataset.id = String(record.info.id);
    chip.classList.toggle('off', record.hidden);
    chip.setAttribute('aria-pressed', String(!record.hidden));
    chip.title = record.hidden ? 'Show' : 'Hide';
    chips.append(chip);
  }
  chips.append(plusButton());

  const tabs = $('tabs');
  tabs.replaceChildren();
  const first = buttonEl('tab', layoutMode() === 'overlay' ? 'Video' : 'Chat', () => actions.select(null));
  first.classList.toggle('chosen', selected === null);
  tabs.append(first);
  for (const record of records) {
    const glass = !!record.info.glass;
    const tab = buttonEl(glass ? 'tab toggle' : 'tab', label(record),
      () => (glass ? actions.toggle(record) : actions.select(record.info.id)));
    tab.dataset.id = String(record.info.id);
    tab.classList.toggle('chosen', glass ? !record.hidden : selected === record.info.id);
    tabs.append(tab);
  }
  tabs.append(plusButton());
}
