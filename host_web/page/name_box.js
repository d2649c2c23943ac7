// The name box ("What's your name?") and the message box that replaces it once the guest has
// a name; a greeting typed as a name is said after joining.
import { $ } from './dom.js';
import { session } from './session.js';
import { storage } from './storage.js';
import { readName } from './names.js';
import { send } from './socket.js';
import { stickToBottom } from './chat_log.js';

let keptSay = '';

function askName(again) {
  $('say-form').hidden = true;
  $('name-form').hidden = false;
  const label = $('name-label');
  label.textContent = session.name && !again ? 'Your name in the chat:' : "What's your name?";
  label.classList.toggle('ask', !!again);
  const input = $('name-input');
  input.value = again ? '' : session.name;
  input.focus();
}

function showSayBox() {
  $('name-form').hidden = true;
  $('say-form').hidden = false;
  $('name-button').textContent = session.name;
}

// Takes the name kept in the tab's session storage, when the name rules still accept it.
export function restoreName() {
  const stored = storage.get('fizzmootName');
  if (!stored) return;
  const { name } = readName(stored);
  if (name) { session.name = name; showSayBox(); } else storage.set('fizzmootName', '');
}

export function hideChatForms() {
  $('name-form').hidden = true;
  $('say-form').hidden = true;
}

$('name-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const { name, say } = readName($('name-input').value);
  if (!name) {
    if (say) keptSay = say;
    askName(true);
    return;
  }
  session.name = name;
  storage.set('fizzmootName', name);
  send({ type: 'join', name });
  const kept = say || keptSay;
  keptSay = '';
  if (kept) send({ type: 'say', text: kept });
  $('name-label').classList.remove('ask');
  showSayBox();
  $('say-input').focus();
});
$('name-button').addEventListener('click', () => askName(false));

// The message box: Enter sends, Shift+Enter makes a new line, the box grows with its text.
const sayInput = $('say-input');
function growSayBox() {
  sayInput.style.height = 'auto';
  sayInput.style.height = `${sayInput.scrollHeight}px`;
}
sayInput.addEventListener('input', growSayBox);
sayInput.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) {
    event.preventDefault();
    $('say-form').requestSubmit();
  }
});
$('say-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const text = sayInput.value;
  if (!text.trim()) return;
  send({ type: 'say', text });
  sayInput.value = '';
  growSayBox();
  stickToBottom(true);
});
