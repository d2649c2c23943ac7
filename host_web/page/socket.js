// The chat socket: connects to the party's "ws", reconnects with a doubling delay up to 10 s,
// sends the name again on every reconnect, and hands each message to the handler of its type.
import { $, BASE } from './dom.js';
import { session } from './session.js';

let ws = null;
let retryMs = 1000;
const handlers = new Map();
let otherwise = () => {};
let onHostLeft = () => {};

// `handle(message)` gets every message whose "type" is `type`.
export function onMessage(type, handle) { handlers.set(type, handle); }
// `handle(message)` gets the messages no handler takes.
export function onOtherMessage(handle) { otherwise = handle; }
// `left()` runs when the host closes the socket as it leaves (code 1001).
export function onHostLeaving(left) { onHostLeft = left; }

export function send(message) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
}

export function closeSocket() {
  if (ws) { try { ws.close(); } catch { /* closed */ } }
}

function dispatch(message) {
  const handle = handlers.get(message.type);
  try {
    if (handle) handle(message); else otherwise(message);
  } catch (error) {
    console.error(error);
  }
}

export function connect() {
  if (session.ended) return;
  $('chat-state').textContent = ws ? 'reconnecting…' : 'connecting…';
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  const socket = new WebSocket(`${scheme}://${location.host}${BASE}/ws`);
  ws = socket;
  socket.onopen = () => {
    retryMs = 1000;
    $('chat-state').textContent = '● connected';
    if (session.name) socket.send(JSON.stringify({ type: 'join', name: session.name }));
  };
  socket.onmessage = (event) => {
    if (typeof event.data !== 'string') return;
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    if (message && typeof message === 'object' && !Array.isArray(message)) dispatch(message);
  };
  socket.onclose = (event) => {
    if (ws !== socket || session.ended) return;
    if (event.code === 1001) return onHostLeft();
    $('chat-state').textContent = 'reconnecting…';
    const delay = retryMs;
    retryMs = Math.min(retryMs * 2, 10000);
    setTimeout(connect, delay);
  };
}
