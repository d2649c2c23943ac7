// What the benchmarks over sockets share: the test host and its guests, waits, percentiles,
// and the chat line they measure an activity against.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import WebSocket from '../node_modules/ws/index.js';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

export const ms = (value) => `${value.toFixed(2)} ms`;

export async function waitUntil(test, what, limit = 10000) {
  const started = Date.now();
  while (!test()) {
    if (Date.now() - started > limit) throw new Error(`timed out waiting for ${what}`);
    await sleep(2);
  }
}

// Sends `count` chat lines from `sender`, 350 ms apart (the chat takes one line per 300 ms from
// a guest), and gives how long each took to reach all `guests`. The guests' handlers push each
// arrival time to `seenLine.get(text)`.
export async function chatLineToAll(sender, guests, seenLine, count) {
  const toAll = [];
  for (let n = 0; n < count; n++) {
    const times = [];
    const line = `line ${n}`;
    seenLine.set(line, times);
    const sent = performance.now();
    sender.send(JSON.stringify({ type: 'say', text: line }));
    await waitUntil(() => times.length >= guests, `line ${n} to reach every guest`);
    toAll.push(Math.max(...times) - sent);
    await sleep(350);
  }
  return toAll;
}

// Starts the test host program and waits for the guest service's address.
export async function startHost(program) {
  const host = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const url = await new Promise((resolve) => {
    createInterface({ input: host.stdout }).on('line', (line) => { if (line.startsWith('Web: ')) resolve(line.slice(5)); });
  });
  return { host, wsUrl: `${url.replace('http:', 'ws:')}ws` };
}

export async function stopHost(host) {
  host.stdin.end();
  await new Promise((resolve) => host.on('exit', resolve));
}

// Connects `count` guests, fifty at a time; `onMessage(ws, message)` gets each parsed message.
export async function connectGuests(wsUrl, count, onMessage) {
  const guests = [];
  for (let i = 0; i < count; i += 50) {
    const batch = [];
    for (let j = i; j < Math.min(count, i + 50); j++) {
      const ws = new WebSocket(wsUrl);
      ws.view = null;
      ws.on('message', (data) => onMessage(ws, JSON.parse(data.toString())));
      guests.push(ws);
      batch.push(new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); }));
    }
    await Promise.all(batch);
  }
  return guests;
}
