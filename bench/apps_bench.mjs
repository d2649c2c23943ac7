// Measures a poll over sockets (run through bench/apps.sh): 200 WebSocket guests on loopback,
// how long one vote takes to reach every guest as a fresh view, beside how long one chat line
// takes to reach them all.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import WebSocket from '../node_modules/ws/index.js';
import { chatLineToAll, ms, percentile, sleep, waitUntil } from './socket_figures.mjs';

const GUESTS = 200;
const VOTES = 40;
const LINES = 20;

const host = spawn(process.argv[2], [], { stdio: ['pipe', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  createInterface({ input: host.stdout }).on('line', (line) => {
    if (line.startsWith('Web: ')) resolve(line.slice(5));
  });
});
const wsUrl = `${url.replace('http:', 'ws:')}ws`;

// Every guest remembers when it first saw each total of votes, and each chat line.
let appId = 0;
const seenTotal = new Map(); // total votes -> arrival times
const seenLine = new Map(); // line -> arrival times
const guests = [];
for (let i = 0; i < GUESTS; i += 50) {
  const batch = [];
  for (let j = i; j < Math.min(GUESTS, i + 50); j++) {
    const ws = new WebSocket(wsUrl);
    let lastTotal = 0;
    ws.on('message', (data) => {
      const now = performance.now();
      const message = JSON.parse(data.toString());
      if (message.type === 'apps' && message.op === 'open') appId = message.app.id;
      if (message.type === 'msg') seenLine.get(message.text)?.push(now);
      if (message.type !== 'app' || message.kind !== 'view' || !message.view.poll) return;
      const total = message.view.poll.counts.reduce((a, b) => a + b, 0);
      if (total > lastTotal) {
        lastTotal = total;
        seenTotal.get(total)?.push(now);
      }
    });
    guests.push(ws);
    batch.push(new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }));
  }
  await Promise.all(batch);
}
// Only the asker takes a name (voting needs none): 200 arrivals announced to 200 guests would
// overflow their queues.
const asker = guests[0];
asker.send(JSON.stringify({ type: 'join', name: 'Asker' }));
await sleep(500);
asker.send(JSON.stringify({ type: 'app_open', name: 'poll' }));
await waitUntil(() => appId > 0, 'the poll to open');
asker.send(JSON.stringify({
  type: 'app', id: appId, kind: 'ask', question: 'Which one?', options: ['this', 'that'],
}));
await sleep(300);

// One vote at a time, each from another guest, until every guest has the new count.
const voteToAll = [];
for (let n = 1; n <= VOTES; n++) {
  const times = [];
  seenTotal.set(n, times);
  const sent = performance.now();
  guests[n].send(JSON.stringify({ type: 'app', id: appId, kind: 'vote', i: n % 2 }));
  await waitUntil(() => times.length >= GUESTS, `vote ${n} to reach every guest`);
  voteToAll.push(Math.max(...times) - sent);
  await sleep(20);
}

const lineToAll = await chatLineToAll(asker, GUESTS, seenLine, LINES);

console.log(`guests connected:                    ${GUESTS}`);
console.log(`one vote to every view (p50):        ${ms(percentile(voteToAll, 50))}   (goal p99 < 25 ms)`);
console.log(`one vote to every view (p99):        ${ms(percentile(voteToAll, 99))}`);
console.log(`one chat line to every guest (p50):  ${ms(percentile(lineToAll, 50))}`);
console.log(`one chat line to every guest (p99):  ${ms(percentile(lineToAll, 99))}`);

for (const ws of guests) ws.terminate();
host.stdin.end();
await new Promise((resolve) => host.on('exit', resolve));
