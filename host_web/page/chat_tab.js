// The chat tab: opens the chat panel in the overlay mode, else hides or shows the chat column
// (remembered for the tab's session).
import { $ } from './dom.js';
import { storage } from './storage.js';
import { chatHidden, chatVisible, chatPanel } from './layout.js';
import { clearUnread } from './unread.js';
import { stickToBottom } from './chat_log.js';

const app = $('app');

export function setUpChatTab() {
  if (storage.get('fizzmootChatHidden') === '1') app.classList.add('chat-hidden');
}

$('chat-tab').addEventListener('click', () => {
  if (app.dataset.mode === 'overlay') {
    chatPanel.open = !chatPanel.open;
    app.classList.toggle('chat-open', chatPanel.open);
  } else {
    const hidden = !chatHidden();
    app.classList.toggle('chat-hidden', hidden);
    storage.set('fizzmootChatHidden', hidden ? '1' : '0');
  }
  if (chatVisible()) { clearUnread(); stickToBottom(true); }
});
