// The "Sound is off" button over a muted video, dismissed for the rest of the visit by its close button.
import { $ } from './dom.js';
import { session } from './session.js';
import { video } from './playback.js';

let dismissed = false;

export function showSound() {
  const muted = video.muted || video.volume === 0;
  const on = !session.ended && !video.paused && muted && !dismissed && !$('app').classList.contains('doc');
  $('sound').hidden = !on;
}
['play', 'pause', 'volumechange', 'playing'].forEach((name) => video.addEventListener(name, showSound));
$('sound-on').addEventListener('click', () => {
  video.muted = false;
  if (video.volume === 0) video.volume = 1;
  video.play().catch(() => {});
  showSound();
});
$('sound-x').addEventListener('click', () => { dismissed = true; showSound(); });
