// A party without a host program, for browser tests of the guest page's desk: every request
// of the page is answered from the source tree and the built guest page (FIZZMOOT_GUEST_PAGE,
// the folder that holds the joined host.js and icons.js), and the chat socket is played by the
// test. Extra activity scripts can be served by name.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../support/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const built = process.env.FIZZMOOT_GUEST_PAGE || join(root, 'build', 'guest_page');
export const KEY = 'k3yk3yk3yk3yk3yk3yk3yk';
export const ORIGIN = 'http://party.test';
export const PAGE_URL = `${ORIGIN}/${KEY}/`;

// The registry as the host greets with it.
export const KINDS = [
  ['graffiti', 'Graffiti', 'spray-can', 1], ['stickies', 'Stickies', 'sticky-note', 1], ['room', 'Room', 'door-open', 1],
  ['call', 'Call', 'phone', 1], ['bingo', 'Bingo', 'grid-3x3', 1], ['wordgrid', 'Word Grid', 'dices', 1],
  ['tiles', 'Tiles', 'spell-check', 1], ['anagram', 'Anagrams', 'shuffle', 1], ['sketch', 'Sketch', 'pencil-line', 2],
  ['blanks', 'Blanks', 'text-cursor-input', 1], ['spies', 'Spies', 'venetian-mask', 4], ['werewolf', 'Werewolf', 'moon-star', 4],
  ['poll', 'Polls', 'chart-column', 1], ['write', 'Document', 'file-text', 1], ['outline', 'Outline', 'list-tree', 1],
  ['deck', 'Slides', 'presentation', 1], ['sheet', 'Sheet', 'sheet', 1], ['diagram', 'Diagram', 'workflow', 1],
  ['draw', 'Drawing', 'pen-tool', 1], ['pinboard', 'Pinboard', 'layout-dashboard', 1], ['reel', 'Graffiti Reel', 'film', 1],
].map(([name, title, icon, min]) => ({ name, title, icon, min }));

export function pollInfo(id, extra = {}) {
  return { id, name: 'poll', script: 'poll', title: 'Polls', icon: 'chart-column', glass: false, size: 'small',
    by: 'Ann', view: { canAsk: true }, ...extra };
}

const text = (path) => readFileSync(path, 'utf8');
const TYPES = { js: 'text/javascript', css: 'text/css; charset=utf-8', html: 'text/html; charset=utf-8' };

// Opens the page in a new context of `browser`. `scripts` maps extra activity script names to
// their text, or to a function (route) that answers it. Gives {page, socket, sent, greet}:
// `sent` collects what the page sent, `socket.send(obj)` talks to it.
export async function openParty(browser, { viewport, scripts = {}, hello = {}, init } = {}) {
  const context = await browser.newContext({ viewport });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(`${ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname.slice(KEY.length + 2);
    const answer = (body, type) => route.fulfill({ status: 200, contentType: type, body });
    if (path === '') return answer(text(join(root, 'host_web/viewer.html')).replaceAll('{{KEY}}', KEY), TYPES.html);
    if (path === 'assets/host.js') return answer(text(join(built, 'host.js')), TYPES.js);
    if (path === 'assets/host.css') return answer(text(join(root, 'host_web/host.css')), TYPES.css);
    if (path === 'status') return answer(JSON.stringify({ viewers: 1, standby: true, iceServers: [] }), 'application/json');
    if (path === 'apps/icons.js') return answer(text(join(built, 'icons.js')), TYPES.js);
    const script = path.match(/^apps\/([a-z]+)\.js$/);
    if (script && typeof scripts[script[1]] === 'function') return scripts[script[1]](route);
    if (script && typeof scripts[script[1]] === 'string') return answer(scripts[script[1]], TYPES.js);
    if (script && ['lib', 'poll'].includes(script[1])) return answer(text(join(root, 'host_web/apps', `${script[1]}.js`)), TYPES.js);
    return route.fulfill({ status: 404, contentType: 'text/plain', body: '404 page not found' });
  });
  const sent = [];
  let socket = null;
  await page.routeWebSocket(`ws://party.test/${KEY}/ws`, (ws) => {
    socket = ws;
    ws.onMessage((message) => sent.push(JSON.parse(message)));
    ws.send(JSON.stringify({ type: 'hello', history: [], online: [], you: 7, kinds: KINDS, appsMax: 8, apps: [], ...hello }));
  });
  await page.goto(PAGE_URL);
  await waitFor(() => socket, 'the chat socket');
  return {
    page, sent, errors,
    send: (message) => socket.send(JSON.stringify(message)),
    close: (code) => socket.close({ code }),
    sentOf: (type) => sent.filter((m) => m.type === type),
  };
}

// The place of a window as fractions of the desk.
export function placeOf(page, id) {
  return page.evaluate((windowId) => {
    const win = document.querySelector(`.app-window[data-id="${windowId}"]`);
    const desk = win.parentElement.getBoundingClientRect();
    const r = win.getBoundingClientRect();
    return { x: (r.left - desk.left) / desk.width, y: (r.top - desk.top) / desk.height, w: r.width / desk.width,
      h: r.height / desk.height, px: r.width, py: r.height };
  }, id);
}
