// The three layouts ("overlay", "side", "stacked", set as data-mode on #app), re-chosen on
// every resize; the page sizes itself to the visible viewport left by an on-screen keyboard.
import { $ } from './dom.js';

const app = $('app');
const listeners = [];

export const chatPanel = { open: false }; // the chat panel of the overlay mode

export function layoutMode() { return app.dataset.mode; }
export function phoneLayout() { return app.dataset.mode !== 'side'; }

// `changed()` runs after every layout pass.
export function onLayout(changed) { listeners.push(changed); }

export function layout() {
  const view = window.visualViewport;
  const w = view ? view.width : window.innerWidth;
  const h = view ? view.height : window.innerHeight;
  document.documentElement.style.setProperty('--vh', `${Math.round(h)}px`);
  let mode = 'stacked';
  if (w > h && h <= 500) mode = 'overlay';
  else if (w >= 900 && w > h) mode = 'side';
  app.dataset.mode = mode;
  for (const changed of listeners) changed();
}
window.addEventListener('resize', layout);
window.addEventListener('orientationchange', layout);
if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);

export function chatHidden() { return app.classList.contains('chat-hidden'); }
export function chatVisible() {
  return app.dataset.mode === 'overlay' ? chatPanel.open : !chatHidden();
}
