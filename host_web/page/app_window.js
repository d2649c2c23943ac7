// One activity window's element: a bar with the icon, the title, a solidity slider, hide and
// close, four corner grips, and the body the activity draws in. Dragging the bar moves the
// window inside the desk, the corners resize it (down to 180 × 120 pixels), double-clicking
// the bar fills the desk or gives the window its place back. None of this is sent anywhere.
import { el, buttonEl } from './dom.js';
import { icon } from './kind_icons.js';
import { MIN_WIDTH_PX, MIN_HEIGHT_PX, WHOLE_DESK, isWholeDesk, moved, resized } from './placement.js';

const CORNERS = ['nw', 'ne', 'sw', 'se'];

// The tooltip of a window's title: "Polls, opened by Ann" (the title alone for an unnamed opener).
export function windowTooltip(info) {
  const title = String(info.title ?? '');
  const by = String(info.by ?? '');
  return by ? `${title}, opened by ${by}` : title;
}

// Follows one pointer from a press until it is released: `move(dx, dy)` gets the distance in
// pixels from where it was pressed.
function follow(event, target, move) {
  const startX = event.clientX;
  const startY = event.clientY;
  target.setPointerCapture(event.pointerId);
  const onMove = (e) => move(e.clientX - startX, e.clientY - startY);
  const onUp = () => {
    target.removeEventListener('pointermove', onMove);
    target.removeEventListener('pointerup', onUp);
    target.removeEventListener('pointercancel', onUp);
  };
  target.addEventListener('pointermove', onMove);
  target.addEventListener('pointerup', onUp);
  target.addEventListener('pointercancel', onUp);
}

// Builds the window of a record {info, place, solidity}. `actions`: hide(), close(), front(),
// solid(value) (the slider moved), placed() (the place changed).
export function makeWindow(record, actions) {
  const { info } = record;
  const win = el('section', 'app-window');
  win.dataset.id = String(info.id);
  win.dataset.name = String(info.name);
  win.classList.toggle('glass', !!info.glass);
  win.classList.toggle('bare', info.size === 'bare');
  const body = el('div', 'app-body');
  const failure = el('div', 'app-error');
  failure.hidden = true;
  const parts = { win, body, failure, title: null };

  win.addEventListener('pointerdown', () => actions.front(), { capture: true });

  if (info.size !== 'bare') {
    const bar = el('header', 'app-bar');
    const title = el('span', 'app-title', String(info.title ?? ''));
    title.title = windowTooltip(info);
    const slider = el('input', 'app-solid');
    slider.type = 'range';
    slider.min = '2';
    slider.max = '100';
    slider.value = String(Math.round(record.solidity * 100));
    slider.title = 'Solidity';
    slider.setAttribute('aria-label', 'Solidity');
    slider.addEventListener('input', () => actions.solid(Number(slider.value) / 100));
    const hide = buttonEl('app-hide', '–', () => actions.hide());
    hide.title = 'Hide (just for you)';
    hide.setAttribute('aria-label', 'Hide');
    const close = buttonEl('app-close', icon('x', '✕'), () => actions.close());
    close.title = 'Close for everyone';
    close.setAttribute('aria-label', 'Close for everyone');
    bar.append(icon(info.icon), title, slider, hide, close);
    parts.title = title;
    win.append(bar);

    bar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || event.target.closest('button, input') || win.classList.contains('docked')) return;
      const desk = win.parentElement.getBoundingClientRect();
      const start = record.place;
      follow(event, bar, (dx, dy) => {
        record.place = moved(start, dx / desk.width, dy / desk.height);
        actions.placed();
      });
    });
    bar.addEventListener('dblclick', (event) => {
      if (event.target.closest('button, input') || win.classList.contains('docked')) return;
      if (isWholeDesk(record.place) && record.before) {
        record.place = record.before;
        record.before = null;
      } else {
        record.before = record.place;
        record.place = { ...WHOLE_DESK };
      }
      actions.placed();
    });
    for (const corner of CORNERS) {
      const grip = el('span', `grip ${corner}`);
      grip.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        const desk = win.parentElement.getBoundingClientRect();
        const start = record.place;
        follow(event, grip, (dx, dy) => {
          record.place = resized(start, corner, dx / desk.width, dy / desk.height,
            MIN_WIDTH_PX / desk.width, MIN_HEIGHT_PX / desk.height);
          actions.placed();
        });
      });
      win.append(grip);
    }
  }
  win.append(body, failure);
  return parts;
}

// Lays the window at its place (fractions of the desk) and solidity.
export function placeWindow(record) {
  const { win } = record.parts;
  const { x, y, w, h } = record.place;
  win.style.left = `${x * 100}%`;
  win.style.top = `${y * 100}%`;
  win.style.width = `${w * 100}%`;
  win.style.height = `${h * 100}%`;
  win.style.setProperty('--solid', String(record.solidity));
  win.style.zIndex = String(record.z);
}
