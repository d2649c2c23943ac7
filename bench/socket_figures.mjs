// What the benchmarks over sockets share: waits, percentiles, and the chat line they measure an
// activity against.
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
