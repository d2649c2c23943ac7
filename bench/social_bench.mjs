// Measures a poll vote over sockets (run through bench/social.sh): 500 WebSocket guests on
// loopback, how long one vote takes to reach every guest as a fresh view with the new counts,
// beside how long one chat line takes to reach them all.
import {
  chatLineToAll, connectGuests, ms, percentile, sleep, startHost, stopHost, waitUntil,
} from './socket_figures.mjs';

const GUESTS = 500;
const VOTES = 40;
const LINES = 20;

const { host, wsUrl } = await startHost(process.argv[2]);

let appId = 0;
const seenLine = new Map(); // chat line -> arrival times
const guests = await connectGuests(wsUrl, GUESTS, (ws, message) => {
  if (message.type === 'apps' && message.op === 'open') {
    appId = message.app.id;
    ws.view = message.app.view;
  }
  if (message.type === 'msg') seenLine.get(message.text)?.push(performance.now());
  if (message.type === 'app' && message.kind === 'view') ws.view = message.view;
});
const asker = guests[0];
asker.send(JSON.stringify({ type: 'join', name: 'Asker' }));
await sleep(500);
asker.send(JSON.stringify({ type: 'app_open', name: 'poll' }));
await waitUntil(() => appId > 0, 'the poll to open');
asker.send(JSON.stringify({ type: 'app', id: appId, kind: 'ask', question: 'Which one?', options: ['a', 'b', 'c'] }));
await waitUntil(() => guests.every((g) => g.view?.poll?.open), 'the question to reach everyone');

// Each vote comes from another guest; the total grows by one each time.
const voteToAll = [];
for (let n = 0; n < VOTES; n++) {
  const voter = guests[1 + n];
  const total = n + 1;
  const sent = performance.now();
  voter.send(JSON.stringify({ type: 'app', id: appId, kind: 'vote', i: n % 3 }));
  const counted = (g) => (g.view?.poll?.counts ?? []).reduce((a, b) => a + b, 0) === total;
  await waitUntil(() => guests.every(counted), `vote ${total} to reach every guest`);
  voteToAll.push(performance.now() - sent);
  await sleep(30);
}
const lineToAll = await chatLineToAll(asker, GUESTS, seenLine, LINES);

const voteP99 = percentile(voteToAll, 99);
const lineP99 = percentile(lineToAll, 99);
console.log(`guests connected:                     ${GUESTS}`);
console.log(`one vote to every view (p50):         ${ms(percentile(voteToAll, 50))}`);
console.log(`one vote to every view (p99):         ${ms(voteP99)}   (goal < 50 ms)`);
console.log(`one chat line to every guest (p50):   ${ms(percentile(lineToAll, 50))}`);
console.log(`one chat line to every guest (p99):   ${ms(lineP99)}`);
console.log(`vote p99 / chat line p99:             ${(voteP99 / lineP99).toFixed(2)}   (goal <= 1.5)`);

for (const ws of guests) ws.terminate();
await stopHost(host);
