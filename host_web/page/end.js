// The end of the session: the host left (socket closed with 1001, or no status for 20 s) or
// the party is full. Every part clears itself (see onEnd); the stage gets the ended note.
import { $, el, PRODUCT, HOME_URL } from './dom.js';
import { session, runEndings } from './session.js';
import { storage } from './storage.js';

export function endSession(full) {
  if (session.ended) return;
  session.ended = true;
  runEndings(full);
  if (!full) storage.clear();
  $('status').textContent = full ? 'Full' : 'Session ended';
  $('live-dot').classList.remove('live');
  $('viewers').textContent = '';
  $('online').textContent = '';
  $('chat-state').textContent = '';
  $('sound').hidden = true;
  const title = $('ended-title');
  const text = $('ended-text');
  text.replaceChildren();
  if (full) {
    title.textContent = 'Sorry, the party is full.';
    text.textContent = 'Try again later.';
  } else {
    title.textContent = 'Your host quit the program.';
    const link = el('a', '', PRODUCT);
    link.href = HOME_URL;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    text.append('Want to run your own? Check out ', link);
  }
  $('ended').hidden = false;
}
