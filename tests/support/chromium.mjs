// Debian's Chromium through playwright-core, as every browser test starts it: headless, no
// downloaded browser, nothing fetched in the background. `extraArgs` adds switches.
import { chromium } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
const BASE_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export function launchChromium(extraArgs = []) {
  return chromium.launch({ executablePath: CHROMIUM, args: [...BASE_ARGS, ...extraArgs] });
}

// Resolves once `predicate()` gives something truthy (checked every `every` ms); fails after
// `ms`.
export function waitFor(predicate, what, ms = 15000, every = 100) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const tick = async () => {
      let found;
      try { found = await predicate(); } catch { found = undefined; }
      if (found) return resolve(found);
      if (Date.now() - started > ms) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, every);
    };
    tick();
  });
}
