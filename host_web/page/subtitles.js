// Movie subtitles in time with the host's clock: the offered tracks, the guest's choice (kept
// for the tab's session), the cues, the CC menu with its timing nudge.
import { $, el, BASE } from './dom.js';
import { storage } from './storage.js';
import { currentClock } from './clock.js';
import { viewingDelay } from './hls_player.js';
import { chatCue, inFullScreen } from './chat_cues.js';

let subs = { token: null, tracks: [] };
let chosen = null; // the chosen track's id
let cues = [];
let nudge = 0;
let shown = '';

function trackKey(track) { return track.lang || track.label; }

export function applySubs(offer) {
  const token = offer.token || null;
  const tracks = Array.isArray(offer.tracks) ? offer.tracks : [];
  const changed = token !== subs.token;
  subs = { token, tracks };
  $('cc').hidden = tracks.length === 0;
  if (changed) {
    chosen = null;
    cues = [];
    const remembered = storage.get('fizzmootSubs');
    let pick = null;
    if (remembered === 'off') pick = null;
    else if (remembered) pick = tracks.find((t) => trackKey(t) === remembered) || null;
    else pick = tracks.find((t) => t.default) || null;
    if (pick) choose(pick.id, false);
  }
  renderMenu();
}

async function choose(id, remember) {
  chosen = id;
  cues = [];
  const track = subs.tracks.find((t) => t.id === id);
  if (remember) storage.set('fizzmootSubs', track ? trackKey(track) : 'off');
  renderMenu();
  if (!track || !subs.token) return;
  const token = subs.token;
  try {
    const response = await fetch(`${BASE}/subs/${encodeURIComponent(token)}/${encodeURIComponent(id)}`, { cache: 'no-store' });
    if (!response.ok) return;
    const loaded = await response.json();
    if (subs.token === token && chosen === id && Array.isArray(loaded)) cues = loaded;
  } catch { /* the next offer tries again */ }
}

export function clearSubtitles() {
  cues = [];
  subs = { token: null, tracks: [] };
  $('subtitles').textContent = '';
  $('cc').hidden = true;
  $('cc-menu').hidden = true;
}

setInterval(() => {
  let text = '';
  const c = currentClock();
  if (chosen !== null && cues.length && c && c.token === subs.token) {
    const t = c.position + (performance.now() - c.at) / 1000 - viewingDelay() - nudge;
    const lines = [];
    let end = 0;
    for (const cue of cues) {
      if (Array.isArray(cue) && cue[0] <= t && t < cue[1]) { lines.push(String(cue[2])); end = Math.max(end, cue[1]); }
    }
    text = lines.join('\n');
    if (text && text !== shown && inFullScreen()) chatCue(text, Math.max(0.5, end - t));
  }
  if (text !== shown) { shown = text; $('subtitles').textContent = text; }
}, 100);

function renderMenu() {
  const menu = $('cc-menu');
  menu.replaceChildren();
  const item = (label, isChosen, action) => {
    const button = el('button', isChosen ? 'chosen' : '', label);
    button.type = 'button';
    button.addEventListener('click', action);
    menu.append(button);
  };
  item('Off', chosen === null, () => choose(null, true));
  for (const track of subs.tracks) item(String(track.label || track.lang || track.id), chosen === track.id, () => choose(track.id, true));
  if (chosen !== null) {
    const sign = nudge > 0 ? '+' : '';
    menu.append(el('div', 'timing', `Timing: ${sign}${nudge.toFixed(1)}s`));
    item('Show them earlier', false, () => { nudge -= 0.5; renderMenu(); });
    item('Show them later', false, () => { nudge += 0.5; renderMenu(); });
  }
}
$('cc').addEventListener('click', () => { $('cc-menu').hidden = !$('cc-menu').hidden; $('guide').hidden = true; });
