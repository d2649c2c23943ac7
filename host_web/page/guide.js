// The guide ("What's on"): the host's schedule in the guest's own time zone, corrected for the
// difference between the two clocks, refreshed every 15 s while open.
import { $, el, PRODUCT } from './dom.js';
import { clockText } from './chat_log.js';

let schedule = { rows: [], skew: 0 };
let guideTimer = null;

export function applySchedule(message) {
  const rows = Array.isArray(message.rows) ? message.rows : [];
  const skew = typeof message.now === 'number' ? Date.now() / 1000 - message.now : 0;
  schedule = { rows, skew };
  const first = rows[0];
  document.title = first && first.start != null && first.title ? String(first.title) : PRODUCT;
  if (!$('guide').hidden) renderGuide();
}

function runningTime(row) {
  if (row.data) return 'data';
  if (row.pages != null) return `${row.pages} pp`;
  const minutes = Math.round((row.duration || 0) / 60);
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, '0')}m`;
  return `${minutes}m`;
}

function renderGuide() {
  const { rows, skew } = schedule;
  const now = Date.now() / 1000;
  const zone = new Intl.DateTimeFormat([], { timeZoneName: 'short' }).formatToParts(new Date())
    .find((p) => p.type === 'timeZoneName');
  $('guide-zone').textContent = `times in your time zone (${zone ? zone.value : ''}) · ${clockText(now)}`;
  const list = $('guide-rows');
  list.replaceChildren();
  const onNow = rows.map((row, i) => {
    if (row.start == null) return false;
    const start = row.start + skew;
    if (start > now) return false;
    if (row.pages != null || row.data) return i === 0;
    return now < start + (row.duration || 0);
  });
  const anyStarted = rows.some((row) => row.start != null && row.start + skew <= now);
  rows.forEach((row, i) => {
    const li = el('li', onNow[i] ? 'now' : '');
    const start = row.start != null ? row.start + skew : null;
    const paged = row.pages != null || row.data;
    const end = start != null && !paged ? start + (row.duration || 0) : null;
    li.append(el('span', 'start', start != null ? clockText(start) : '—'), el('span', 'title', String(row.title || '')),
      el('span', 'length', runningTime(row)));
    const tags = el('div', 'tags');
    const tag = (text) => tags.append(el('span', 'tag', text));
    if (onNow[i]) tag('ON NOW');
    else if (i === 0 && !anyStarted) tag('UP FIRST');
    else if (i === 0 || (i === 1 && onNow[0])) tag('UP NEXT');
    if (row.cc) tag('CC');
    if (end != null) tags.append(el('span', '', `${onNow[i] ? 'until' : 'ends'} ${clockText(end)}`));
    li.append(tags);
    if (onNow[i] && end != null) {
      const bar = el('div', 'progress');
      const fill = el('span');
      fill.style.width = `${Math.min(100, Math.max(0, ((now - start) / (end - start)) * 100))}%`;
      bar.append(fill);
      li.append(bar);
    }
    list.append(li);
  });
  let empty = '';
  if (!rows.length) empty = 'Nothing scheduled yet.';
  else if (rows[0].start == null) empty = 'Times appear once the host presses Play.';
  $('guide-empty').textContent = empty;
}

export function toggleGuide(open) {
  $('guide').hidden = !open;
  $('cc-menu').hidden = true;
  clearInterval(guideTimer);
  if (open) { renderGuide(); guideTimer = setInterval(renderGuide, 15000); }
}
$('guide-button').addEventListener('click', () => toggleGuide($('guide').hidden));
$('guide-close').addEventListener('click', () => toggleGuide(false));

export function clearGuide() {
  schedule = { rows: [], skew: 0 };
  toggleGuide(false);
  document.title = PRODUCT;
}
