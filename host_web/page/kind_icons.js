// Icons of the activity kinds and the desk's buttons, from the page's icon script
// (apps/icons.js), loaded once on first use; until then (or if it fails) a text stands in.
import { BASE, el } from './dom.js';

let lucide = null;
let loading = null;
const waiting = new Set();

function load() {
  if (loading) return;
  loading = import(`${BASE}/apps/icons.js`).then((module) => {
    lucide = module.lucide;
    for (const span of waiting) span.replaceChildren(lucide(span.dataset.icon));
    waiting.clear();
  }).catch(() => waiting.clear());
}

// A span that shows the named icon; `stand` is the text shown until the icon arrives.
export function icon(name, stand = '') {
  const span = el('span', 'icon', stand);
  span.dataset.icon = String(name || '');
  span.setAttribute('aria-hidden', 'true');
  if (lucide) span.replaceChildren(lucide(span.dataset.icon));
  else { waiting.add(span); load(); }
  return span;
}
