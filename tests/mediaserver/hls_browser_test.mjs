// hls.js in Debian's Chromium plays fizzmoot-media's low-latency HLS: the standby loop, a
// live publisher, and the loop again after the publisher leaves, without reloading.
// Runs inside tests/netns.sh. Usage: node hls_browser_test.mjs BINARY
// It prints the latency hls.js reports (bench/mediaserver.sh shows it); it judges playback,
// and any error hls.js reports, fatal or recovered, fails it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, waitFor } from '../support/chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const hlsScript = fs.readFileSync(path.join(root, 'node_modules/hls.js/dist/hls.min.js'));

const bin = process.argv[2];
const ports = { api: 49997, rtsp: 48554, hls: 48888, webrtc: 48889, page: 48080 };
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fz-media-browser-'));
const children = [];
const failures = [];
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
  fs.writeFileSync(file, `logLevel: info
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
webrtcLocalUDPAddress: :48189
webrtcLocalTCPAddress: :48189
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

const page = `<!doctype html><html><body style="margin:0;background:#000">
<video id="v" muted autoplay playsinline width="640" height="360"></video>
<script src="/hls.min.js"></script>
<script>
  window.report = { errors: [], latencies: [] };
  const video = document.getElementById('v');
  // The back buffer is kept whole: trimming it races with hls.js 1.7's own bookkeeping. A
  // trim starts when playback enters a segment, which at a second's latency is when the
  // next segment's first part arrives; if it completes while that part waits to be
  // appended, hls.js forgets the segment (a segment known only by a part counts as neither
  // loaded nor buffered) and reports the part as holding no media (fragParsingError), then
  // skips it as a gap. That is the player's fault, whatever the server sends.
  const hls = new Hls({ lowLatencyMode: true });
  hls.on(Hls.Events.ERROR, (event, data) => {
    report.errors.push((data.fatal ? 'fatal ' : '') + data.type + ':' + data.details + '@' +
                       video.currentTime.toFixed(2) + (data.reason ? ' (' + data.reason + ')' : ''));
  });
  hls.loadSource('http://127.0.0.1:${ports.hls}/live/index.m3u8');
  hls.attachMedia(video);
  video.play().catch(() => {});
  setInterval(() => { if (hls.latency > 0) report.latencies.push(hls.latency); }, 250);
  const canvas = document.createElement('canvas');
  canvas.width = 64; canvas.height = 36;
  window.sample = () => {
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0, 64, 36);
    const pixels = context.getImageData(0, 0, 64, 36).data;
    let sum = 0;
    for (let i = 0; i < pixels.length; i += 4) sum += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
    const quality = video.getVideoPlaybackQuality();
    return { time: video.currentTime, frames: quality.totalVideoFrames,
             brightness: sum / (pixels.length / 4), latency: hls.latency,
             stalled: video.readyState < 3, target: hls.targetLatency, sync: hls.liveSyncPosition,
             bufferEnd: video.buffered.length ? video.buffered.end(video.buffered.length - 1) : 0 };
  };
</script></body></html>`;

function servePage() {
  const server = http.createServer((request, response) => {
    if (request.url === '/hls.min.js') {
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      return response.end(hlsScript);
    }
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(page);
  });
  return new Promise((resolve) => server.listen(ports.page, '127.0.0.1', () => resolve(server)));
}

// Plays for a while and checks that time and decoded frames advance.
async function watch(browserPage, seconds, label) {
  const start = await browserPage.evaluate(() => window.sample());
  await sleep(seconds * 1000);
  const end = await browserPage.evaluate(() => window.sample());
  const advanced = end.time - start.time;
  console.log(`${label}: played ${advanced.toFixed(2)} s, ${end.frames - start.frames} frames, ` +
              `brightness ${end.brightness.toFixed(0)}, latency ${end.latency?.toFixed(2)} s`);
  if (advanced < seconds * 0.6) fail(`${label}: the video advanced only ${advanced.toFixed(2)} s`);
  if (end.frames - start.frames < seconds * 15) fail(`${label}: too few frames decoded`);
  return end;
}

async function main() {
  const standby = path.join(work, 'standby.mp4');
  makeStandby(standby);
  writeConfig(path.join(work, 'media.yml'), standby);
  const server = spawn(bin, [path.join(work, 'media.yml')], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(server);
  let log = '';
  server.stdout.on('data', (chunk) => { log += chunk; });
  await waitUntil(async () => { try { await online(); return true; } catch { return false; } }, 5000, 'the API');
  const pageServer = await servePage();

  const browser = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
  try {
    const browserPage = await browser.newPage();
    browserPage.on('console', (message) => { if (message.type() === 'error') console.log(`page: ${message.text()}`); });
    await browserPage.goto(`http://127.0.0.1:${ports.page}/`);
    await waitUntil(() => browserPage.evaluate(() => document.getElementById('v').currentTime > 0.5), 20000,
                  'the standby loop to play');
    const loop = await watch(browserPage, 5, 'standby loop');
    if (loop.brightness < 60) fail(`the standby loop looks dark (${loop.brightness})`);

    const published = publish(16);
    await waitUntil(online, 10000, 'the publisher');
    await waitUntil(() => browserPage.evaluate(() => window.sample().brightness < 40), 10000,
                    "the publisher's black card on screen");
    const live = await watch(browserPage, 8, 'live publisher');
    if (live.brightness > 40) fail(`the publisher's black card is not on screen (${live.brightness})`);
    if ((await published) !== 0) fail('the publisher failed');
    await waitUntil(async () => !(await online()), 5000, 'the publisher to leave');
    await waitUntil(() => browserPage.evaluate(() => window.sample().brightness >= 60), 10000,
                    'the standby loop back on screen');
    const after = await watch(browserPage, 5, 'standby after the publisher');
    if (after.brightness < 60) fail(`the standby loop did not come back (${after.brightness})`);

    const report = await browserPage.evaluate(() => window.report);
    // Even an error hls.js recovers from is a fault: a stall, a hole in the buffer or a part
    // it could not parse, which viewers see as a freeze or a jump.
    if (report.errors.length) fail(`hls.js reported errors: ${report.errors.join(', ')}`);
    const sorted = [...report.latencies].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)] ?? NaN;
    console.log(`hls.js latency: median ${median.toFixed(2)} s, max ${sorted.at(-1)?.toFixed(2)} s ` +
                `over ${sorted.length} samples`);
  } finally {
    await browser.close();
    pageServer.close();
  }
  server.kill('SIGTERM');
  const code = await new Promise((resolve) => server.on('exit', resolve));
  if (code !== 0) fail(`the server ended with ${code} on SIGTERM`);
  if (failures.length) console.log(log.split('\n').slice(-40).join('\n'));
}

main()
  .catch((error) => fail(error.stack ?? String(error)))
  .finally(() => {
    for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
    fs.rmSync(work, { recursive: true, force: true });
    if (failures.length) {
      console.log(`${failures.length} failure(s)`);
      process.exit(1);
    }
    console.log('hls.js played the standby loop and the publisher');
  });
