// The chat log: "msg" and "system" lines, fresh for 8 s, the last 200 kept; in the overlay mode
// the newest four fresh lines float over the video and fade.
import { $, el } from './dom.js';
import { session } from './session.js';
import { chatVisible, onLayout } from './layout.js';
import { addUnread } from './unread.js';
import { chatCue, FRESH_MS } from './chat_cues.js';
import { goThereButton } from './doc_panel.js';

export const MAX_MESSAGES = 200;
const FLOATING_LINES = 4;
const logList = $('log');

function atBottom() {
  return logList.scrollHeight - logList.scrollTop - logList.clientHeight < 24;
}
export function stickToBottom(force) {
  if (force) logList.scrollTop = logList.scrollHeight;
}

// Hours and minutes of a time in seconds since 1970, in the guest's own zone.
export function clockText(at) {
  const date = new Date(at * 1000);
  return date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

// Marks the newest fresh lines that float over the video in the overlay mode.
function floatLines() {
  const fresh = Array.from(logList.querySelectorAll('li.fresh'));
  logList.querySelectorAll('li.float').forEach((li) => {
    if (!li.classList.contains('fresh') || fresh.indexOf(li) < fresh.length - FLOATING_LINES) {
      li.classList.add('fading');
      setTimeout(() => li.classList.remove('float', 'fading'), 1000);
    }
  });
  fresh.slice(-FLOATING_LINES).forEach((li) => { li.classList.add('float'); li.classList.remove('fading'); });
}
onLayout(floatLines);

export function addLine(message, old) {
  const bottom = atBottom();
  const li = el('li', message.type === 'system' ? 'system' : 'msg');
  if (message.type === 'msg') {
    li.append(el('span', 'name', String(message.name || '')), el('span', 'text', String(message.text || '')));
  } else {
    li.append(el('span', 'text', String(message.text || '')));
    const go = goThereButton(message);
    if (go) li.append(go);
  }
  if (typeof message.at === 'number') li.append(el('span', 'at', clockText(message.at)));
  if (old) {
    li.classList.add('old');
  } else {
    li.classList.add('fresh');
    setTimeout(() => { li.classList.remove('fresh'); floatLines(); }, FRESH_MS);
  }
  logList.append(li);
  while (logList.children.length > MAX_MESSAGES) logList.firstElementChild.remove();
  const mine = message.type === 'msg' && message.name === session.name;
  stickToBottom(bottom || old || mine);
  if (!old) {
    floatLines();
    if (!mine && !chatVisible()) addUnread();
    if (message.type === 'msg') chatCue(`${message.name}: ${message.text}`);
  }
}

export function clearLog() { logList.replaceChildren(); }

export function showOnline(names) {
  const list = Array.isArray(names) ? names : [];
  $('online').textContent = list.join(', ');
}
