// Chat lines and subtitles in the browser's own full-screen player, as cues of a text track
// "Chat".
import { video } from './playback.js';

export const FRESH_MS = 8000;

let chatTrack = null;
function fullScreenTrack() {
  if (!chatTrack && video.addTextTrack) {
    chatTrack = video.addTextTrack('subtitles', 'Chat');
    chatTrack.mode = 'hidden';
  }
  return chatTrack;
}
document.addEventListener('fullscreenchange', () => {
  const track = fullScreenTrack();
  if (track) track.mode = document.fullscreenElement === video ? 'showing' : 'hidden';
});
video.addEventListener('webkitbeginfullscreen', () => { const t = fullScreenTrack(); if (t) t.mode = 'showing'; });
video.addEventListener('webkitendfullscreen', () => { const t = fullScreenTrack(); if (t) t.mode = 'hidden'; });

export function chatCue(text, seconds) {
  const track = fullScreenTrack();
  if (!track || !window.VTTCue || !Number.isFinite(video.currentTime)) return;
  const start = video.currentTime;
  try { track.addCue(new VTTCue(start, start + (seconds || FRESH_MS / 1000), text)); } catch { /* no cues */ }
}

export function inFullScreen() { return document.fullscreenElement === video; }
