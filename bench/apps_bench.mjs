// Measures a poll over sockets (run through bench/apps.sh): 200 WebSocket guests on loopback,
// how long one vote takes to reach every guest as a fresh view, beside how long one chat line
// takes to reach them all.
import {
  chatLineToAll, connectGuests, ms, percentile, sleep, startHost, stopHost, waitUntil,
} from './socket_figures.mjs';

const GUESTS = 200;
const VOTES = 40;
const LINES = 20;

const { host, wsUrl } = await startHost(process.argv[2]);

// Every guest remembers when it first saw each total of votes, and each chat line.
let appId = 0;
const seenTotal = new Map(); // total votes -> arrival times
const seenLine = new Map(); // line -> arrival times
const guests = await connectGuests(wsUrl, GUESTS, (ws, message) => {
  const now = performance.now();
  if (message.type === 'apps' && message.op === 'open') appId = message.app.id;
  if (message.type === 'msg') seenLine.get(message.text)?.push(now);
  if (message.type !== 'app' || message.kind !== 'view' || !message.view.poll) return;
  const total = message.view.poll.counts.reduce((a, b) => a + b, 0);
  if (total > (ws.lastTotal ?? 0)) {
    ws.lastTotal = total;
    seenTotal.get(total)?.push(now);
  }
});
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
await stopHost(host);
