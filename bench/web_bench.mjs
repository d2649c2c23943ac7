// Measures the guest service (run through bench/web.sh): 1,000 WebSocket guests on loopback.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import http from 'node:http';
import WebSocket from '../node_modules/ws/index.js';

const GUESTS = 1000;
const LINES = 30;
const PAGE_SECONDS = 3;
const PAGE_CONCURRENCY = 32;

const hostBin = process.argv[2];
const host = spawn(hostBin, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  createInterface({ input: host.stdout }).on('line', (line) => {
    if (line.startsWith('Web: ')) resolve(line.slice(5));
  });
});
const wsUrl = `${url.replace('http:', 'ws:')}ws`;

const rssKiB = () => Number(readFileSync(`/proc/${host.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const ms = (value) => `${value.toFixed(2)} ms`;

// Guests connect in batches; each counts the chat lines it receives.
const before = rssKiB();
const guests = [];
const arrivals = new Map(); // line text -> array of arrival times
for (let i = 0; i < GUESTS; i += 100) {
  const batch = [];
  for (let j = i; j < Math.min(GUESTS, i + 100); j++) {
    const ws = new WebSocket(wsUrl);
    ws.on('message', (data) => {
      const text = data.toString();
      if (!text.startsWith('{"type":"msg"')) return;
      const line = JSON.parse(text).text;
      const list = arrivals.get(line);
      if (list) list.push(performance.now());
    });
    guests.push(ws);
    batch.push(new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }));
  }
  await Promise.all(batch);
}
await new Promise((resolve) => setTimeout(resolve, 500));
const after = rssKiB();

// One guest says LINES lines, 350 ms apart (the chat takes one line per 300 ms).
const speaker = guests[0];
speaker.send(JSON.stringify({ type: 'join', name: 'Bench' }));
await new Promise((resolve) => setTimeout(resolve, 400));
const reachAll = [];
const each = [];
for (let n = 0; n < LINES; n++) {
  const line = `line ${n}`;
  const times = [];
  arrivals.set(line, times);
  const sent = performance.now();
  speaker.send(JSON.stringify({ type: 'say', text: line }));
  const started = Date.now();
  while (times.length < GUESTS && Date.now() - started < 5000) await new Promise((r) => setTimeout(r, 5));
  if (times.length < GUESTS) throw new Error(`line ${n} reached only ${times.length} guests`);
  reachAll.push(Math.max(...times) - sent);
  for (const t of times) each.push(t - sent);
  await new Promise((resolve) => setTimeout(resolve, 350));
}

// The guest page route over keep-alive connections.
const agent = new http.Agent({ keepAlive: true, maxSockets: PAGE_CONCURRENCY });
let pages = 0;
const until = Date.now() + PAGE_SECONDS * 1000;
const get = () => new Promise((resolve, reject) => {
  http.get(url, { agent }, (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); }).on('error', reject);
});
const pageStart = performance.now();
await Promise.all(Array.from({ length: PAGE_CONCURRENCY }, async () => {
  while (Date.now() < until) {
    if ((await get()) !== 200) throw new Error('the guest page did not answer 200');
    pages++;
  }
}));
const pageSeconds = (performance.now() - pageStart) / 1000;

console.log(`guests connected:                 ${GUESTS}`);
console.log(`one chat line to reach all (p50):  ${ms(percentile(reachAll, 50))}`);
console.log(`one chat line to reach all (p99):  ${ms(percentile(reachAll, 99))}`);
console.log(`one delivery to one guest (p50):   ${ms(percentile(each, 50))}`);
console.log(`one delivery to one guest (p99):   ${ms(percentile(each, 99))}`);
console.log(`memory per connection:             ${(((after - before) * 1024) / GUESTS / 1024).toFixed(1)} KiB (service RSS ${before} -> ${after} KiB)`);
console.log(`guest page requests per second:    ${(pages / pageSeconds).toFixed(0)} (${PAGE_CONCURRENCY} keep-alive connections, ${PAGE_SECONDS} s)`);

for (const ws of guests) ws.terminate();
host.stdin.end();
agent.destroy();
await new Promise((resolve) => host.on('exit', resolve));
