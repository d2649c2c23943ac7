// Debian's Chromium speaks WebRTC with fizzmoot-media: WHEP playback of `live` (the standby
// loop, then a live publisher) over the shared UDP port and over ICE-TCP, and a call voice:
// one page publishes its (fake) microphone through WHIP, another hears it through WHEP.
// Runs inside tests/netns.sh. Usage: node webrtc_browser_test.mjs BINARY
// It prints connection times and the encoder-to-screen delay (bench/webrtc.sh shows them).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, waitFor } from '../support/chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const bin = process.argv[2];
const ports = { api: 39997, rtsp: 38554, hls: 38888, webrtc: 38889, ice: 38189, page: 38080 };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fz-media-webrtc-'));
const children = [];
const failures = [];
let serverLog = '';
const fail = (text) => { console.log(`FAIL: ${text}`); failures.push(text); };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function makeStandby(file) {
  const result = spawnSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=s=1280x720:r=30:d=4', '-f', 'lavfi', '-i', 'sine=f=440:r=48000:d=4',
    '-c:v', 'libx264', '-profile:v', 'main', '-pix_fmt', 'yuv420p', '-bf', '0', '-g', '30',
    '-c:a', 'libopus', '-b:a', '128k', '-ac', '2', '-ar', '48000', file]);
  if (result.status !== 0) throw new Error(`ffmpeg failed: ${result.stderr}`);
}

function writeConfig(file, standby) {
  fs.writeFileSync(file, `logLevel: ${process.env.FZ_MEDIA_LOG ?? "info"}
moq: no
metrics: no
pprof: no
playback: no
api: yes
apiAddress: 127.0.0.1:${ports.api}
rtmp: no
srt: no
rtsp: yes
rtspAddress: 127.0.0.1:${ports.rtsp}
rtspTransports: [tcp]
hls: yes
hlsAddress: 127.0.0.1:${ports.hls}
hlsVariant: fmp4
hlsSegmentDuration: 1s
hlsPartDuration: 200ms
webrtc: yes
webrtcAddress: 127.0.0.1:${ports.webrtc}
webrtcLocalUDPAddress: :${ports.ice}
webrtcLocalTCPAddress: :${ports.ice}
webrtcIPsFromInterfaces: yes
webrtcAdditionalHosts: []
webrtcICEServers2: []
authInternalUsers:
  - user: any
    pass:
    ips: ['127.0.0.1', '::1']
    permissions: [{action: publish}, {action: read}, {action: api}]
paths:
  live:
    source: publisher
    alwaysAvailable: yes
    alwaysAvailableFile: ${JSON.stringify(standby)}
  "~^call-[0-9a-f]{32}$":
    source: publisher
    overridePublisher: no
`);
}

// A black card with a moving green box, encoded with exactly the encoder's tail.
function publish(seconds) {
  const child = spawn('ffmpeg', ['-nostdin', '-loglevel', 'error', '-re', '-f', 'lavfi',
    '-i', `color=c=black:s=1280x720:r=30:d=${seconds}`, '-re', '-f', 'lavfi', '-i', 'sine=f=880:r=48000',
    '-t', String(seconds), '-vf', 'drawbox=x=mod(t*200\\,1200):y=300:w=80:h=80:c=green:t=fill',
    '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-profile:v', 'main',
    '-level', '3.1', '-bf', '0', '-tune', 'zerolatency', '-r', '30', '-g', '30', '-keyint_min', '30',
    '-sc_threshold', '0', '-b:v', '2500k', '-maxrate', '3000k', '-bufsize', '5000k',
    '-c:a', 'libopus', '-b:a', '128k', '-ac', '2', '-ar', '48000', '-f', 'rtsp', '-rtsp_transport', 'tcp',
    `rtsp://127.0.0.1:${ports.rtsp}/live`], { stdio: 'inherit' });
  children.push(child);
  return new Promise((resolve) => child.on('exit', (code) => resolve(code)));
}

async function online() {
  const reply = await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/live`);
  return (await reply.json()).online;
}

// Waits for a condition; a timeout is one more failure, and the run goes on.
function waitUntil(check, ms, what) {
  return waitFor(check, what, ms).then(() => true, () => { fail(`timed out waiting for ${what}`); return false; });
}

// A WHEP viewer or a WHIP sender, driven from the test through window functions.
const page = `<!doctype html><html><body style="margin:0;background:#000">
<video id="v" muted autoplay playsinline width="640" height="360"></video>
<script>
  const base = 'http://127.0.0.1:${ports.webrtc}';
  const video = document.getElementById('v');
  window.state = { connectedMs: null, location: null, error: null };
  async function negotiate(pc, url) {
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    const reply = await fetch(base + url, { method: 'POST', headers: { 'Content-Type': 'application/sdp' }, body: offer.sdp });
    if (reply.status !== 201) throw new Error('POST ' + url + ': ' + reply.status + ' ' + await reply.text());
    state.location = reply.headers.get('Location');
    await pc.setRemoteDescription({ type: 'answer', sdp: await reply.text() });
  }
  function watchState(pc, start) {
    pc.addEventListener('connectionstatechange', () => {
      state.connection = pc.connectionState;
      if (pc.connectionState === 'connected' && state.connectedMs === null) state.connectedMs = performance.now() - start;
    });
  }
  // policy: 'all' or 'tcp' (only ICE-TCP candidates of the answer are kept).
  window.watch = async (pathName, video_, tcpOnly) => {
    const start = performance.now();
    const pc = new RTCPeerConnection();
    window.pc = pc;
    watchState(pc, start);
    if (video_) pc.addTransceiver('video', { direction: 'recvonly' });
    pc.addTransceiver('audio', { direction: 'recvonly' });
    const stream = new MediaStream();
    pc.ontrack = (event) => {
      stream.addTrack(event.track);
      video.srcObject = stream;
      video.play().catch(() => {});
      if (event.track.kind === 'audio') listen(new MediaStream([event.track]));
    };
    const offer = await pc.createOffer();
    await pc.setLocalDescription(offer);
    const reply = await fetch(base + '/' + pathName + '/whep', { method: 'POST', headers: { 'Content-Type': 'application/sdp' }, body: offer.sdp });
    if (reply.status !== 201) throw new Error('POST: ' + reply.status + ' ' + await reply.text());
    state.location = reply.headers.get('Location');
    let sdp = await reply.text();
    if (tcpOnly) sdp = sdp.split('\\r\\n').filter((l) => !l.startsWith('a=candidate:') || l.includes(' tcp ')).join('\\r\\n');
    await pc.setRemoteDescription({ type: 'answer', sdp });
    return state.location;
  };
  window.send = async (pathName) => {
    const start = performance.now();
    const media = await navigator.mediaDevices.getUserMedia({ audio: true });
    const pc = new RTCPeerConnection();
    window.pc = pc;
    watchState(pc, start);
    pc.addTransceiver(media.getAudioTracks()[0], { direction: 'sendonly' });
    await negotiate(pc, '/' + pathName + '/whip');
    return state.location;
  };
  // The loudest sample heard, through Web Audio (which also makes Chromium decode the sound).
  state.peak = 0;
  function listen(stream) {
    const audio = new AudioContext();
    const analyser = audio.createAnalyser();
    audio.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    setInterval(() => {
      analyser.getFloatTimeDomainData(samples);
      for (const sample of samples) state.peak = Math.max(state.peak, Math.abs(sample));
    }, 50);
    audio.resume();
  }
  // How far playout lags behind the sender's clock: Chromium's estimatedPlayoutTimestamp is
  // the sender's wall-clock time of the frame on screen, from our RTCP sender reports, which
  // map RTP time to the moment the media server forwarded the frame (which it does as it
  // arrives from the encoder).
  state.lags = [];
  setInterval(async () => {
    if (!window.pc) return;
    for (const report of (await window.pc.getStats()).values()) {
      if (report.type === 'inbound-rtp' && report.kind === 'video' && report.estimatedPlayoutTimestamp)
        state.lags.push(Date.now() + 2208988800000 - report.estimatedPlayoutTimestamp);
    }
  }, 100);
  window.takeLags = () => { const list = state.lags; state.lags = []; return list; };
  const canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 36;
  window.sample = async () => {
    const out = { connectedMs: state.connectedMs, connection: state.connection, framesDecoded: 0,
                  audioPackets: 0, audioEnergy: 0, packetsSent: 0, brightness: 0, jitterDelay: 0,
                  peak: state.peak };
    for (const report of (await window.pc.getStats()).values()) {
      if (report.type === 'inbound-rtp' && report.kind === 'video') {
        out.framesDecoded = report.framesDecoded ?? 0;
        out.nacks = report.nackCount;
        if (report.jitterBufferEmittedCount) out.jitterDelay = report.jitterBufferDelay / report.jitterBufferEmittedCount;
      }
      if (report.type === 'inbound-rtp' && report.kind === 'audio') {
        out.audioPackets = report.packetsReceived ?? 0;
        out.audioEnergy = report.totalAudioEnergy ?? 0;
      }
      if (report.type === 'outbound-rtp') out.packetsSent = report.packetsSent ?? 0;
    }
    if (video.videoWidth) {
      const context = canvas.getContext('2d');
      context.drawImage(video, 0, 0, 64, 36);
      const pixels = context.getImageData(0, 0, 64, 36).data;
      let sum = 0;
      for (let i = 0; i < pixels.length; i += 4) sum += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
      out.brightness = sum / (pixels.length / 4);
    }
    return out;
  };
</script></body></html>`;

function servePage() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(page);
  });
  return new Promise((resolve) => server.listen(ports.page, '127.0.0.1', () => resolve(server)));
}

async function readers() {
  const reply = await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/live`);
  return (await reply.json()).readers;
}

async function openPage(browser) {
  const browserPage = await browser.newPage();
  browserPage.on('console', (message) => { if (message.type() === 'error') console.log(`page: ${message.text()}`); });
  await browserPage.goto(`http://127.0.0.1:${ports.page}/`);
  return browserPage;
}

// Watches for a while and checks that frames are decoded.
async function watchVideo(browserPage, seconds, label) {
  const start = await browserPage.evaluate(() => window.sample());
  await sleep(seconds * 1000);
  const end = await browserPage.evaluate(() => window.sample());
  const frames = end.framesDecoded - start.framesDecoded;
  console.log(`${label}: ${frames} frames decoded in ${seconds} s, brightness ${end.brightness.toFixed(0)}, ` +
              `jitter buffer ${(end.jitterDelay * 1000).toFixed(0)} ms, audio packets ${end.audioPackets}`);
  if (frames < seconds * 20) fail(`${label}: only ${frames} frames decoded`);
  return end;
}

async function waitConnected(browserPage, label) {
  await waitUntil(() => browserPage.evaluate(() => window.state.connectedMs !== null), 10000, `${label} to connect`);
  const ms = await browserPage.evaluate(() => window.state.connectedMs);
  console.log(`${label}: connected ${ms?.toFixed(0)} ms after the offer was made`);
  return ms;
}

async function main() {
  const standby = path.join(work, 'standby.mp4');
  makeStandby(standby);
  writeConfig(path.join(work, 'media.yml'), standby);
  const server = spawn(bin, [path.join(work, 'media.yml')], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(server);
  let log = '';
  server.stdout.on('data', (chunk) => { log += chunk; serverLog += chunk; });
  await waitUntil(async () => { try { await online(); return true; } catch { return false; } }, 5000, 'the API');
  const pageServer = await servePage();

  const browser = await launchChromium(['--autoplay-policy=no-user-gesture-required',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
    '--allow-loopback-in-peer-connection']);
  try {
    // 1. WHEP over UDP: the standby loop, then a live publisher.
    const viewer = await openPage(browser);
    const location = await viewer.evaluate(() => window.watch('live', true, false));
    if (!/^\/live\/whep\/[0-9a-f]{32}$/.test(location)) fail(`unexpected Location ${location}`);
    const connectedMs = await waitConnected(viewer, 'WHEP over UDP');
    if (connectedMs > 1500) fail(`WHEP took ${connectedMs.toFixed(0)} ms to connect`);
    const list = await readers();
    if (!list.some((reader) => reader.type === 'webRTCSession')) fail(`readers lack the session: ${JSON.stringify(list)}`);
    await waitUntil(() => viewer.evaluate(async () => (await window.sample()).framesDecoded > 0), 5000, 'a first decoded frame');
    const loop = await watchVideo(viewer, 4, 'standby loop (UDP)');
    if (loop.brightness < 60) fail(`the standby loop looks dark (${loop.brightness})`);
    if (loop.audioPackets < 50) fail(`too little sound (${loop.audioPackets} packets)`);

    // Trickled candidates are taken (and not needed: we are ICE-lite).
    const patch = await fetch(`http://127.0.0.1:${ports.webrtc}${location}`, { method: 'PATCH',
      headers: { 'Content-Type': 'application/trickle-ice-sdpfrag' },
      body: 'a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\r\n' });
    if (patch.status !== 204) fail(`PATCH answered ${patch.status}`);

    const published = publish(14);
    await waitUntil(online, 10000, 'the publisher');
    await waitUntil(async () => (await viewer.evaluate(() => window.sample())).brightness < 40, 10000,
                    "the publisher's black card on screen");
    await viewer.evaluate(() => window.takeLags());
    const live = await watchVideo(viewer, 6, 'live publisher (UDP)');
    const lags = (await viewer.evaluate(() => window.takeLags())).sort((a, b) => a - b);
    const stat = (q) => lags[Math.floor(q * (lags.length - 1))]?.toFixed(0);
    console.log(`encoder to screen (forwarded frame to playout, live publisher): median ${stat(0.5)} ms, ` +
                `p95 ${stat(0.95)} ms over ${lags.length} samples`);
    if (lags.length && lags[Math.floor(lags.length / 2)] > 300) fail(`the picture lags ${stat(0.5)} ms behind`);
    if (live.brightness > 40) fail(`the publisher's black card is not on screen (${live.brightness})`);

    // 2. A second viewer over ICE-TCP only.
    const tcpViewer = await openPage(browser);
    await tcpViewer.evaluate(() => window.watch('live', true, true));
    await waitConnected(tcpViewer, 'WHEP over ICE-TCP');
    await waitUntil(() => tcpViewer.evaluate(async () => (await window.sample()).framesDecoded > 0), 5000, 'a first frame over TCP');
    await watchVideo(tcpViewer, 3, 'live publisher (TCP)');
    await tcpViewer.close();
    if ((await published) !== 0) fail('the publisher failed');

    const del = await fetch(`http://127.0.0.1:${ports.webrtc}${location}`, { method: 'DELETE' });
    if (del.status !== 200) fail(`DELETE answered ${del.status}`);
    await waitUntil(async () => !(await readers()).some((reader) => reader.id === location.split('/').pop()),
                    5000, 'the deleted session to leave the readers');
    if ((await readers()).some((reader) => reader.id === location.split('/').pop())) fail('the deleted session is still a reader');
    await viewer.close();

    // 3. A call: one page sends its microphone, another hears it; a second sender is refused.
    const call = 'call-' + '0123456789abcdef'.repeat(2);
    const sender = await openPage(browser);
    await sender.evaluate((name) => window.send(name), call);
    await waitConnected(sender, 'WHIP sender');
    await waitUntil(async () => (await (await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/${call}`)).json()).online,
                    5000, 'the sender online on the call path');
    const second = await openPage(browser);
    const refused = await second.evaluate((name) => window.send(name).then(() => 'accepted', (e) => String(e)), call);
    if (!refused.includes('400')) fail(`a second publisher was not refused: ${refused}`);
    await second.close();
    const hearer = await openPage(browser);
    await hearer.evaluate((name) => window.watch(name, false, false), call);
    await waitConnected(hearer, 'WHEP hearer');
    await waitUntil(async () => {
      const sample = await hearer.evaluate(() => window.sample());
      return sample.audioPackets >= 50 && sample.peak > 0.01;
    }, 10000, 'the call heard');
    const heard = await hearer.evaluate(() => window.sample());
    console.log(`call: ${heard.audioPackets} packets heard, peak level ${heard.peak.toFixed(3)}`);
    if (heard.audioPackets < 50) fail(`the hearer got only ${heard.audioPackets} packets`);
    if (!(heard.peak > 0.01)) fail('the hearer heard silence');
    await sender.close();
    await hearer.close();
  } finally {
    await browser.close();
    pageServer.close();
  }
  server.kill('SIGTERM');
  const code = await new Promise((resolve) => server.on('exit', resolve));
  if (code !== 0) fail(`the server ended with ${code} on SIGTERM`);
  if (failures.length) console.log(log.split('\n').slice(-60).join('\n'));
}

main()
  .catch((error) => { fail(error.stack ?? String(error)); if (process.env.FZ_MEDIA_LOG) console.log(serverLog); })
  .finally(() => {
    for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
    fs.rmSync(work, { recursive: true, force: true });
    if (failures.length) {
      console.log(`${failures.length} failure(s)`);
      process.exit(1);
    }
    console.log('Chromium played WHEP over UDP and TCP and heard a WHIP voice');
  });
