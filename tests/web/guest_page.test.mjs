// The guest page in Chromium against the guest service (tests/web/web_test_host.cpp) and a
// real fizzmoot-media fed by ffmpeg: names, chat between two guests, subtitles, the guide,
// HLS when WebRTC can't connect, WebRTC through the guest service, the three layouts, the party-full
// note and the ended note. With FIZZMOOT_SITE set, the service runs in a boxed site process
// started from that program, as hosting runs it by default.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launchChromium, waitFor } from '../support/chromium.mjs';

const hostBin = process.env.FIZZMOOT_WEB_HOST;
const mediaBin = process.env.FIZZMOOT_MEDIA;
const siteBin = process.env.FIZZMOOT_SITE;
const outDir = process.env.FIZZMOOT_TEST_OUTPUT || join(tmpdir(), 'fizzmoot-web-output');
const ports = { api: 42997, rtsp: 42554, hls: 42888, webrtc: 42889, ice: 42189 };
const children = [];
let work, browser;

function run(bin, args) {
  const child = spawn(bin, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  children.push(child);
  child.lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => child.lines.push(line));
  child.stderr.on('data', (data) => process.stderr.write(data));
  return child;
}

// Starts a guest service; `command` sends it a JSON line.
async function startHost(args) {
  const host = run(hostBin, siteBin ? [...args, '--site', siteBin] : args);
  const line = await waitFor(() => host.lines.find((l) => l.startsWith('Web: ')), 'the service address');
  host.url = line.slice(5);
  host.command = async (value) => {
    const before = host.lines.length;
    host.stdin.write(`${JSON.stringify(value)}\n`);
    await waitFor(() => host.lines.slice(before).some((l) => l.startsWith('ok ') || l === 'stopped'), `${value.do} done`);
  };
  return host;
}

before(async () => {
  assert.ok(hostBin && mediaBin, 'FIZZMOOT_WEB_HOST and FIZZMOOT_MEDIA name the programs');
  work = mkdtempSync(join(tmpdir(), 'fz-web-e2e-'));
  mkdirSync(outDir, { recursive: true });
  execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=30:d=4',
    '-f', 'lavfi', '-i', 'sine=r=48000:d=4', '-c:v', 'libx264', '-profile:v', 'main', '-pix_fmt', 'yuv420p',
    '-bf', '0', '-g', '30', '-c:a', 'libopus', '-b:a', '64k', '-ac', '2', '-ar', '48000', join(work, 'standby.mp4')]);
  writeFileSync(join(work, 'media.yml'), `logLevel: warn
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
    alwaysAvailableFile: ${JSON.stringify(join(work, 'standby.mp4'))}
`);
  run(mediaBin, [join(work, 'media.yml')]);
  await waitFor(async () => (await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/live`)).ok, 'the media server');
  run('ffmpeg', ['-nostdin', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=30',
    '-f', 'lavfi', '-i', 'sine=r=48000', '-t', '120', '-c:v', 'libx264', '-preset', 'veryfast', '-tune', 'zerolatency',
    '-pix_fmt', 'yuv420p', '-profile:v', 'main', '-bf', '0', '-g', '30', '-c:a', 'libopus', '-b:a', '64k', '-ac', '2',
    '-ar', '48000', '-f', 'rtsp', '-rtsp_transport', 'tcp', `rtsp://127.0.0.1:${ports.rtsp}/live`]);
  await waitFor(async () => (await (await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/live`)).json()).online,
    'the publisher');
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  for (const child of children) child.kill('SIGKILL');
  if (work) rmSync(work, { recursive: true, force: true });
});

const logTexts = (page) => page.$$eval('#log li', (items) => items.map((li) => li.textContent));

async function joinAs(page, typed) {
  await page.fill('#name-input', typed);
  await page.press('#name-input', 'Enter');
}

test('two guests chat, read subtitles and the guide, play HLS, and see the host leave', async () => {
  const host = await startHost(['--api', String(ports.api), '--hls', String(ports.hls), '--webrtc', String(ports.webrtc)]);

  const sam = await (await browser.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
  await sam.goto(host.url);
  await waitFor(async () => (await sam.textContent('#chat-state')) === '● connected', 'the chat socket');
  await joinAs(sam, "I'm Sam here!");
  await waitFor(async () => (await sam.textContent('#name-button')) === 'Sam', 'the name button');
  await waitFor(async () => (await logTexts(sam)).some((t) => t.startsWith('Sam joined')), 'Sam joined');

  // The second guest's clock is 30 s behind the host's.
  const alexContext = await browser.newContext({ viewport: { width: 390, height: 844 } });
  await alexContext.addInitScript(() => {
    const realNow = Date.now.bind(Date);
    Date.now = () => realNow() - 30000;
  });
  const alex = await alexContext.newPage();
  await alex.goto(host.url);
  await waitFor(async () => (await alex.textContent('#chat-state')) === '● connected', 'the second socket');
  await joinAs(alex, 'hi');
  assert.equal(await alex.textContent('#name-label'), "What's your name?");
  assert.ok(await alex.$eval('#name-label', (l) => l.classList.contains('ask')));
  assert.ok(await alex.isVisible('#name-form'));
  await joinAs(alex, 'Alex');
  await waitFor(async () => (await logTexts(sam)).some((t) => t.startsWith('Alexhi')), "Alex's hi");

  await sam.fill('#say-input', 'Hello <b>Alex</b>');
  await sam.press('#say-input', 'Enter');
  await waitFor(async () => (await logTexts(alex)).some((t) => t.startsWith('SamHello <b>Alex</b>')), "Sam's line");
  await alex.waitForTimeout(400); // one chat line per 300 ms
  await alex.fill('#say-input', '<img src=x onerror="document.title=1">');
  await alex.press('#say-input', 'Enter');
  await waitFor(async () => (await logTexts(sam)).some((t) => t.includes('<img src=x')), 'the markup as text');
  assert.equal(await sam.$$eval('#log img, #log b', (found) => found.length), 0);

  // The name rules, straight from the page's reader.
  const names = await sam.evaluate(() => ['hey Sam', 'guest', 'where is the film?', 'hiii', 'my name is Jo.',
    'Jo Al here', 'HI EVERYONE!'].map((typed) => window.fizzmootReadName(typed)));
  assert.deepEqual(names, [{ name: 'Sam', say: 'hey' }, { name: '', say: '' },
    { name: '', say: 'where is the film?' }, { name: '', say: 'hiii' }, { name: 'Jo', say: '' },
    { name: 'Jo Al', say: '' }, { name: '', say: 'HI EVERYONE!' }]);

  // Subtitles in time with the host's clock.
  await host.command({ do: 'subs', token: 't1', tracks: [
    { id: '0', label: 'English', lang: 'en', default: true, cues: [[0, 1000, 'Hello from the subtitles']] },
    { id: '1', label: 'Français', lang: 'fr', default: false, cues: [[0, 1000, 'Bonjour']] }] });
  await host.command({ do: 'position', token: 't1', seconds: 5 });
  await waitFor(async () => (await sam.textContent('#subtitles')) === 'Hello from the subtitles', 'the subtitles');
  await alex.click('#cc');
  await alex.click('#cc-menu >> text=Français');
  await waitFor(async () => (await alex.textContent('#subtitles')) === 'Bonjour', 'the chosen track');
  await alex.click('#cc-menu >> text=Show them later');
  assert.ok((await alex.textContent('#cc-menu')).includes('Timing: +0.5s'));
  await alex.click('#cc');

  // The guide, with the second guest's clock 30 s behind.
  const now = Math.floor(Date.now() / 1000);
  const nextStart = Math.ceil((now + 600) / 60) * 60 + 10;
  await host.command({ do: 'schedule', rows: [
    { title: 'Night Film', duration: 5400, start: now - 60, cc: true },
    { title: 'Second Feature', duration: 600, start: nextStart, cc: false }] });
  await waitFor(async () => (await alex.title()) === 'Night Film', 'the page title');
  await alex.click('#guide-button');
  const rows = await alex.$$eval('#guide-rows li', (items) => items.map((li) => ({
    start: li.querySelector('.start').textContent, title: li.querySelector('.title').textContent,
    tags: li.querySelector('.tags').textContent })));
  const expected = await alex.evaluate((start) => new Date((start - 30) * 1000)
    .toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }), nextStart);
  assert.equal(rows.length, 2);
  assert.equal(rows[0].title, 'Night Film');
  assert.ok(rows[0].tags.startsWith('ON NOW') && rows[0].tags.includes('CC') && rows[0].tags.includes('until'));
  assert.equal(rows[1].start, expected);
  assert.ok(rows[1].tags.startsWith('UP NEXT'));
  assert.ok((await alex.textContent('#guide-zone')).startsWith('times in your time zone ('));
  await alex.screenshot({ path: join(outDir, 'guest-guide.png') });
  await alex.click('#guide-close');

  // This browser offers no loopback candidates (Chromium leaves loopback out unless told), so
  // WHEP can't connect on a loopback-only network and the page falls back to HLS.
  await waitFor(async () => (await sam.textContent('#status')) === 'Live · HLS', 'HLS playback', 30000);
  await waitFor(() => sam.evaluate(() => document.querySelector('video').currentTime > 0.5), 'the video playing', 30000);
  assert.ok(await sam.$eval('#live-dot', (d) => d.classList.contains('live')));
  await waitFor(async () => (await sam.textContent('#viewers')) === '2 watching', 'the guest count', 8000);

  // The three layouts.
  assert.equal(await sam.getAttribute('#app', 'data-mode'), 'side');
  await sam.screenshot({ path: join(outDir, 'guest-side.png') });
  assert.equal(await alex.getAttribute('#app', 'data-mode'), 'stacked');
  await alex.screenshot({ path: join(outDir, 'guest-stacked.png') });
  await sam.setViewportSize({ width: 844, height: 390 });
  await waitFor(async () => (await sam.getAttribute('#app', 'data-mode')) === 'overlay', 'the overlay mode');
  await alex.fill('#say-input', 'A fresh line over the film');
  await alex.press('#say-input', 'Enter');
  await waitFor(() => sam.$eval('#log li.float:last-child', (li) => li.textContent.includes('A fresh line')), 'a floating line');
  await sam.screenshot({ path: join(outDir, 'guest-overlay.png') });

  // The host leaves: both pages end at once.
  await host.command({ do: 'stop' });
  for (const page of [sam, alex]) {
    await waitFor(async () => (await page.textContent('#ended-title')) === 'Your host quit the program.', 'the ended note', 5000);
    assert.equal(await page.textContent('#status'), 'Session ended');
    assert.ok((await page.textContent('#ended-text')).startsWith('Want to run your own? Check out '));
    assert.equal(await page.evaluate(() => sessionStorage.getItem('fizzmootName')), null);
  }
  await sam.screenshot({ path: join(outDir, 'guest-ended.png') });
});

test('a guest watches over WebRTC through the guest service', async () => {
  const host = await startHost(['--api', String(ports.api), '--hls', String(ports.hls), '--webrtc', String(ports.webrtc)]);
  // Loopback is the only network here: let Chromium gather it for WebRTC, and name it by its
  // address (Chromium hides host addresses behind mDNS names otherwise, which find no loopback).
  const rtcBrowser = await launchChromium(['--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
  try {
    const page = await (await rtcBrowser.newContext()).newPage();
    page.on('console', (m) => console.log('PAGE', m.text()));
    page.on('request', (r) => { if (r.url().includes('whep')) console.log('REQ', r.method(), r.url()); });
    page.on('response', async (r) => { if (r.url().includes('whep')) console.log('RES', r.status(), r.url(), JSON.stringify(r.headers()), (await r.text().catch(() => '')).split('\r\n').filter((l) => /candidate|ice|group|setup|m=/.test(l)).join(' | ')); });
    await page.goto(host.url);
    await waitFor(async () => (await page.textContent('#status')) === 'Live', 'WebRTC playback', 8000);
    await waitFor(() => page.evaluate(() => {
      const video = document.querySelector('video');
      return video.srcObject !== null && video.videoWidth > 0 && video.currentTime > 0.5;
    }), 'frames decoded', 15000);
    // The media server counts the guest as a WebRTC reader of the live path.
    const live = await (await fetch(`http://127.0.0.1:${ports.api}/v3/paths/get/live`)).json();
    assert.ok(live.readers.some((r) => r.type === 'webRTCSession'), JSON.stringify(live.readers));
    await page.screenshot({ path: join(outDir, 'guest-webrtc.png') });
  } finally {
    await rtcBrowser.close();
    await host.command({ do: 'stop' });
  }
});

test('a full party shows the full page and the full note', async () => {
  const host = await startHost(['--max', '1']);
  // This page is fetched while there is room; its script is held back until the party fills.
  const late = await (await browser.newContext()).newPage();
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  await late.route('**/assets/host.js', async (route) => { await gate; await route.continue(); });
  const loading = late.goto(host.url);

  const first = await (await browser.newContext()).newPage();
  await first.goto(host.url);
  await waitFor(async () => (await first.textContent('#chat-state')) === '● connected', 'the first guest');

  const refused = await (await browser.newContext()).newPage();
  const answer = await refused.goto(host.url);
  assert.equal(answer.status(), 503);
  assert.equal((await refused.textContent('body')).trim(), 'Sorry, the party is full.Try again later.');

  release();
  await loading;
  await waitFor(async () => (await late.textContent('#ended-title')) === 'Sorry, the party is full.', 'the full note');
  assert.equal(await late.textContent('#status'), 'Full');
  assert.equal(await late.textContent('#ended-text'), 'Try again later.');
  await late.screenshot({ path: join(outDir, 'guest-full.png') });
  await host.command({ do: 'stop' });
});
