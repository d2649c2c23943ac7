// The status route: fetched before WebRTC and polled every 5 s; a host that has not answered
// for 20 s has gone.
import { $, BASE } from './dom.js';
import { session } from './session.js';

export const HOST_GONE_MS = 20000;
export const STATUS_POLL_MS = 5000;

export async function fetchStatus() {
  const response = await fetch(`${BASE}/status`, { cache: 'no-store' });
  if (!response.ok) throw new Error(`status ${response.status}`);
  return response.json();
}

// Polls once: `apply(status)` takes a fresh status; `gone()` runs once the host is gone.
let lastPoll = Date.now();
export async function pollStatus(apply, gone) {
  if (session.ended) return;
  try {
    const status = await fetchStatus();
    if (session.ended) return;
    lastPoll = Date.now();
    apply(status);
  } catch {
    if (session.ended) return;
    $('status').textContent = 'Host unreachable';
    $('live-dot').classList.remove('live');
    if (Date.now() - lastPoll > HOST_GONE_MS) gone();
  }
}
