// WebRTC playback through the WHEP route: one offer, an 8 s limit to connect, HLS when it
// does not; a dropped connection is retried after 4 s.
import { BASE } from './dom.js';
import { session } from './session.js';
import { playback, playing, closePeer, video } from './playback.js';
import { startHLS } from './hls_player.js';
import { fetchStatus } from './status.js';

export const WEBRTC_TIMEOUT_MS = 8000;

function waitForIce(pc, ms) {
  return new Promise((resolve) => {
    if (pc.iceGatheringState === 'complete') return resolve();
    const timer = setTimeout(resolve, ms);
    pc.addEventListener('icegatheringstatechange', () => {
      if (pc.iceGatheringState === 'complete') { clearTimeout(timer); resolve(); }
    });
  });
}

export async function startWebRTC() {
  if (session.ended) return;
  let iceServers = [];
  try { iceServers = (await fetchStatus()).iceServers || []; } catch { iceServers = []; }
  if (session.ended) return;
  if (!window.RTCPeerConnection) return startHLS('no WebRTC here');
  let pc;
  try {
    pc = new RTCPeerConnection({ iceServers });
  } catch {
    return startHLS('WebRTC unavailable');
  }
  playback.pc = pc;
  let given = false;
  const giveUp = (reason) => {
    if (given || playback.pc !== pc) return;
    given = true;
    clearTimeout(timer);
    closePeer();
    startHLS(reason);
  };
  const timer = setTimeout(() => giveUp('WebRTC did not connect'), WEBRTC_TIMEOUT_MS);
  let retry = null;
  pc.addTransceiver('video', { direction: 'recvonly' });
  pc.addTransceiver('audio', { direction: 'recvonly' });
  pc.ontrack = (event) => {
    const stream = event.streams[0] || new MediaStream([event.track]);
    if (video.srcObject !== stream) video.srcObject = stream;
  };
  pc.onconnectionstatechange = () => {
    if (playback.pc !== pc) return;
    const s = pc.connectionState;
    if (s === 'connected') {
      clearTimeout(timer);
      clearTimeout(retry);
      given = true;
      playing('webrtc');
    } else if (s === 'failed' && !given) {
      giveUp('WebRTC connection failed');
    } else if (s === 'disconnected' && playback.mode === 'webrtc') {
      retry = setTimeout(() => {
        if (playback.pc === pc && pc.connectionState !== 'connected') {
          closePeer();
          startWebRTC();
        }
      }, 4000);
    }
  };
  try {
    await pc.setLocalDescription(await pc.createOffer());
    await waitForIce(pc, iceServers.length ? 2500 : 1500);
    const response = await fetch(`${BASE}/whep`, {
      method: 'POST', headers: { 'Content-Type': 'application/sdp' }, body: pc.localDescription.sdp,
    });
    if (!response.ok) throw new Error(`whep ${response.status}`);
    const answer = await response.text();
    if (playback.pc !== pc) return;
    await pc.setRemoteDescription({ type: 'answer', sdp: answer });
  } catch {
    giveUp('WebRTC unavailable');
  }
}
