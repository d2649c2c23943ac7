// The unread count on the chat tab while the chat is hidden (shown up to "99+").
import { $ } from './dom.js';

let unread = 0;

function show() {
  $('unread').textContent = unread === 0 ? '' : unread > 99 ? '99+' : String(unread);
}

export function addUnread() { unread += 1; show(); }
export function clearUnread() { unread = 0; show(); }
