// HLS playback, the fallback when WebRTC is missing or slow: hls.js in low-latency mode, or
// the browser's own player; catches up gently when it falls behind its target latency.
import { BASE } from './dom.js';
import { session } from './session.js';
import { playback, playing, video } from './playback.js';

export function startHLS(reason) {
  if (session.ended || playback.hls) return;
  console.info(`Playing HLS: ${reason}`);
  video.srcObject = null;
  const source = `${BASE}/hls/index.m3u8`;
  playback.mode = 'hls-starting';
  if (window.Hls && window.Hls.isSupported()) {
    const hls = new window.Hls({
      lowLatencyMode: true, liveSyncDurationCount: 3, liveMaxLatencyDurationCount: 20,
      maxBufferLength: 10, backBufferLength: 10,
    });
    playback.hls = hls;
    hls.on(window.Hls.Events.MANIFEST_PARSED, () => playing('hls'));
    hls.on(window.Hls.Events.ERROR, (event, data) => {
      if (!data.fatal || playback.hls !== hls) return;
      if (data.type === window.Hls.ErrorTypes.MEDIA_ERROR) {
        hls.recoverMediaError();
      } else {
        setTimeout(() => { if (playback.hls === hls) hls.loadSource(source); }, 3000);
      }
    });
    hls.loadSource(source);
    hls.attachMedia(video);
  } else {
    playback.hls = { destroy() {}, native: true };
    video.src = source;
    video.addEventListener('loadedmetadata', () => playing('hls'), { once: true });
  }
}

// The delay between the host's clock and what this guest sees.
export function viewingDelay() {
  const hls = playback.hls;
  return playback.mode === 'hls' && hls && Number.isFinite(hls.latency) ? hls.latency : 0.35;
}

setInterval(() => {
  const hls = playback.hls;
  if (!hls || hls.native || playback.mode !== 'hls' || video.paused) return;
  const latency = hls.latency;
  const target = hls.targetLatency;
  if (!Number.isFinite(latency) || !Number.isFinite(target)) return;
  let ahead = 0;
  if (video.buffered.length) ahead = video.buffered.end(video.buffered.length - 1) - video.currentTime;
  if (latency - target > 1 && ahead > 1) video.playbackRate = 1.1;
  else if (Math.abs(latency - target) <= 0.3 || ahead < 0.5) video.playbackRate = 1;
}, 1000);
