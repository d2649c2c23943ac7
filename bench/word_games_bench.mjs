// Measures a Tiles play over sockets (run through bench/word_games.sh): 100 WebSocket guests on
// loopback, four of them playing, how long one accepted "play" takes to reach every guest as a
// fresh view, beside how long one chat line takes to reach them all.
import {
  chatLineToAll, connectGuests, ms, percentile, sleep, startHost, stopHost, waitUntil,
} from './socket_figures.mjs';

const GUESTS = 100;
const PLAYS = 30;
const LINES = 20;
// Two-letter words of the dictionary: enough to find a one-tile play on most boards.
const TWO = new Set(('AB AD AE AG AH AI AL AM AN AR AS AT AW AX AY BA BE BI BO BY DE DO ED EF EH EL EM EN ER ES ET EX '
  + 'FA GO HA HE HI HM HO ID IF IN IS IT JO KA LA LI LO MA ME MI MM MO MU MY NA NE NO NU OD OE OF OH OM ON OP OR OS '
  + 'OW OX OY PA PE PI RE SH SI SO TA TI TO UH UM UN UP US UT WE WO XI XU YA YE YO').split(' '));

const { host, wsUrl } = await startHost(process.argv[2]);

let appId = 0;
const seenLine = new Map(); // chat line -> arrival times
const guests = await connectGuests(wsUrl, GUESTS, (ws, message) => {
  if (message.type === 'apps' && message.op === 'open') {
    appId = message.app.id;
    ws.view = message.app.view;
  }
  if (message.type === 'msg') seenLine.get(message.text)?.push(performance.now());
  if (message.type === 'app' && message.kind === 'nope') ws.nope = message.why;
  if (message.type !== 'app' || message.kind !== 'view') return;
  ws.view = message.view;
  // When the board last changed here: a play is timed to its arrival, as a chat line is.
  const board = message.view.grid?.join();
  if (board !== ws.board) {
    ws.board = board;
    ws.boardAt = performance.now();
  }
});
const players = guests.slice(0, 4);
const app = (ws, fields) => ws.send(JSON.stringify({ type: 'app', id: appId, ...fields }));
players.forEach((p, i) => p.send(JSON.stringify({ type: 'join', name: `P${i + 1}` })));
await sleep(500);
players[0].send(JSON.stringify({ type: 'app_open', name: 'tiles' }));
await waitUntil(() => appId > 0, 'the game to open');
// Four players join and start; a game that ends is started again once its lobby opens.
async function startGame() {
  await waitUntil(() => players.every((p) => p.view?.phase === 'lobby'), 'the lobby', 40000);
  for (const p of players) app(p, { kind: 'join' });
  await waitUntil(() => players[0].view.lobby?.players?.length === players.length, 'the players');
  app(players[0], { kind: 'start' });
  await waitUntil(() => players.every((p) => p.view?.phase === 'play'), 'the start');
}
await startGame();

// A play this rack can make: two tiles across the centre on an empty board, else one tile
// beside a letter whose runs both ways are at most two letters and words.
function findPlay(view, refused) {
  const fresh = (tiles) => !refused.has(JSON.stringify(tiles));
  const grid = view.grid.map((row) => [...row]);
  const rack = [...view.rack];
  const at = (r, c) => (r >= 0 && r < 15 && c >= 0 && c < 15 ? grid[r][c] : '.');
  if (at(7, 7) === '.') {
    for (const a of rack.keys()) for (const b of rack.keys()) {
      const tiles = [{ r: 7, c: 7, l: rack[a] }, { r: 7, c: 8, l: rack[b] }];
      if (a !== b && TWO.has(rack[a] + rack[b]) && fresh(tiles)) return tiles;
    }
    return null;
  }
  const run = (r, c, dr, dc, l) => {
    let text = l;
    for (let i = 1; at(r - dr * i, c - dc * i) !== '.'; i++) text = at(r - dr * i, c - dc * i) + text;
    for (let i = 1; at(r + dr * i, c + dc * i) !== '.'; i++) text += at(r + dr * i, c + dc * i);
    return text;
  };
  for (let r = 0; r < 15; r++) for (let c = 0; c < 15; c++) {
    if (at(r, c) !== '.') continue;
    for (const l of new Set(rack)) {
      const across = run(r, c, 0, 1, l);
      const down = run(r, c, 1, 0, l);
      if (across.length + down.length < 3) continue; // touches nothing
      const ok = [across, down].every((w) => w.length === 1 || (w.length === 2 && TWO.has(w)));
      if (ok && fresh([{ r, c, l }])) return [{ r, c, l }];
    }
  }
  return null;
}

const playToAll = [];
const refused = new Set(); // plays the dictionary did not take
for (let n = 0; playToAll.length < PLAYS && n < PLAYS * 6; n++) {
  if (players[0].view.phase !== 'play') await startGame();
  const mover = players.find((p) => p.view.mine);
  if (!mover) break;
  const tiles = findPlay(mover.view, refused);
  if (!tiles) {
    app(mover, { kind: 'swap', letters: mover.view.rack.slice(0, Math.min(3, mover.view.bag)) });
    await waitUntil(() => !mover.view.mine || mover.view.phase !== 'play', 'the swap');
    continue;
  }
  const before = mover.view.grid.join();
  mover.nope = '';
  const sent = performance.now();
  app(mover, { kind: 'play', tiles });
  await waitUntil(() => mover.nope || mover.view.grid.join() !== before, 'the answer to a play');
  if (mover.nope) {
    refused.add(JSON.stringify(tiles));
    continue;
  }
  await waitUntil(() => guests.every((g) => g.board === mover.board), 'the play to reach every guest');
  playToAll.push(Math.max(...guests.map((g) => g.boardAt)) - sent);
  await sleep(30);
}

const lineToAll = await chatLineToAll(players[0], GUESTS, seenLine, LINES);

console.log(`guests connected:                     ${GUESTS}`);
console.log(`plays measured:                       ${playToAll.length}`);
console.log(`one play to every view (p50):         ${ms(percentile(playToAll, 50))}`);
console.log(`one play to every view (p99):         ${ms(percentile(playToAll, 99))}   (goal <= 30 ms)`);
console.log(`one chat line to every guest (p50):   ${ms(percentile(lineToAll, 50))}`);
console.log(`one chat line to every guest (p99):   ${ms(percentile(lineToAll, 99))}   (a play at most twice this)`);

for (const ws of guests) ws.terminate();
await stopHost(host);
