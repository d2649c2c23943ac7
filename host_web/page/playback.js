// What plays and how: the mode ("connecting", then "webrtc" or "hls"), the stand-by flag
// from the status, and the status label with its live dot.
import { $ } from './dom.js';
import { session } from './session.js';

export const playback = {
  mode: 'connecting', // 'hls-starting' while the HLS player loads
  standby: false,
  pc: null, // the WebRTC peer connection
  hls: null, // the HLS player
};

export const video = $('video');

export function showStatus() {
  if (session.ended) return;
  let text = 'Connecting...';
  if (playback.mode !== 'connecting') text = playback.standby ? 'Stand by' : 'Live';
  if (playback.mode === 'hls') text += ' · HLS';
  $('status').textContent = text;
  $('live-dot').classList.toggle('live', playback.mode !== 'connecting' && !playback.standby);
}

export function playing(mode) {
  playback.mode = mode;
  showStatus();
  video.play().catch(() => {});
}

export function closePeer() {
  if (!playback.pc) return;
  const pc = playback.pc;
  playback.pc = null;
  try { pc.close(); } catch { /* already closed */ }
}

// Stops the video and both players (the session has ended).
export function stopPlayback() {
  closePeer();
  if (playback.hls) { try { playback.hls.destroy(); } catch { /* gone */ } playback.hls = null; }
  video.pause();
  video.srcObject = null;
  video.removeAttribute('src');
  video.load();
}
