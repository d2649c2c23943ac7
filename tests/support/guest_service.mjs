// The guest service for browser tests: the test host (tests/web/web_test_host.cpp) started
// with its activity host, in this process or, with `site`, in a boxed site process; and a
// guest page opened in Chromium that joins the chat under a name.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { waitFor } from './chromium.mjs';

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
// `page.errors`.
export async function joinAs(browser, url, viewport, name) {
  const page = await (await browser.newContext({ viewport })).newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(url);
  await waitFor(async () => (await page.textContent('#chat-state')) === '● connected', `${name}'s chat socket`);
  await page.fill('#name-input', name);
  await page.press('#name-input', 'Enter');
  await waitFor(async () => (await page.textContent('#name-button')) === name, `${name}'s name`);
  return page;
}
