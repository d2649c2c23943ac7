// The guest service for browser tests: the test host (tests/web/web_test_host.cpp) started
// with its activity host, in this process or, with `site`, in a boxed site process; and a
// guest page opened in Chromium that joins the chat under a name.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launchChromium, waitFor } from './chromium.mjs';

// Starts the test host; resolves to {url, process, stop()} once it prints its address.
export async function startService(hostBin, site, extraArgs = []) {
  // ("--site" must not come first: as the first argument it names the site's own role.)
  const args = [...extraArgs, ...(site ? ['--site', site] : [])];
  const child = spawn(hostBin, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  const url = (await waitFor(() => lines.find((l) => l.startsWith('Web: ')), 'the service address')).slice(5);
  return {
    url,
    process: child,
    stop() { child.stdin.end(); child.kill('SIGKILL'); },
  };
}

// A guest page in a context of its own, connected and named; page errors are kept in
// `page.errors`. `viewport` is {width, height}, with "touch" for a phone.
export async function joinAs(browser, url, viewport, name) {
  // A viewport with "touch" is a phone's: a touch screen and a mobile page.
  const { touch, ...size } = viewport;
  const phone = touch ? { hasTouch: true, isMobile: true } : {};
  const page = await (await browser.newContext({ viewport: size, ...phone })).newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(url);
  await waitFor(async () => (await page.textContent('#chat-state')) === '● connected', `${name}'s chat socket`);
  await page.fill('#name-input', name);
  await page.press('#name-input', 'Enter');
  await waitFor(async () => (await page.textContent('#name-button')) === name, `${name}'s name`);
  return page;
}

// The set-up of a browser suite against the service: `hooks` are node:test's `before` and
// `after`. Before the suite it starts the service named by FIZZMOOT_WEB_HOST (in a boxed site
// when FIZZMOOT_SITE names the program) and one Chromium; after it, ends both. Screenshots go to
// `outDir` (FIZZMOOT_TEST_OUTPUT). `guest(viewport, name)` opens a named guest page.
export function serviceSuite({ before, after }, extraArgs = []) {
  const suite = {
    outDir: process.env.FIZZMOOT_TEST_OUTPUT || join(tmpdir(), 'fizzmoot-web-output'),
    browser: null,
    host: null,
    guest: (viewport, name) => joinAs(suite.browser, suite.host.url, viewport, name),
  };
  before(async () => {
    const hostBin = process.env.FIZZMOOT_WEB_HOST;
    if (!hostBin) throw new Error('FIZZMOOT_WEB_HOST names the test host');
    mkdirSync(suite.outDir, { recursive: true });
    suite.host = await startService(hostBin, process.env.FIZZMOOT_SITE, extraArgs);
    suite.browser = await launchChromium();
  });
  after(async () => {
    await suite.browser?.close();
    suite.host?.stop();
  });
  return suite;
}
