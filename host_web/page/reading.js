// The rules of reading a shared document together, free of the page: which page is shown,
// the pace list and its words, the page word, letter paper for the "write" editor, and where
// a database frame may point.

// Seconds per page, slowest first after "off".
export const PACES = [0, 300, 180, 120, 90, 60, 45, 30, 20, 15, 10, 5];
// Rest before a turn is sent, before an own page is reported, and before an unconfirmed turn
// is given up.
export const TURN_REST_MS = 400;
export const READ_REST_MS = 1200;
export const TURN_GIVE_UP_MS = 3000;

export function pageWord(doc) {
  return doc && doc.app === 'deck' ? 'slide' : 'page';
}

export function pageCount(doc) {
  return Math.max(1, Number.isInteger(doc && doc.pages) ? doc.pages : 0);
}

// The page drawn: the own page when reading alone, else the pending turn, else everyone's,
// always within 1 … pages.
export function shownPage(state, doc) {
  let page = doc && Number.isInteger(doc.page) ? doc.page : 1;
  if (state.alone && Number.isInteger(state.myPage)) page = state.myPage;
  else if (Number.isInteger(state.turning)) page = state.turning;
  return Math.min(pageCount(doc), Math.max(1, page));
}

// The pace bar's words.
export function paceLabel(seconds, word) {
  if (!seconds) return 'pace: off';
  if (seconds === 60) return `a ${word} a minute`;
  if (seconds >= 120 && seconds % 60 === 0) return `a ${word} every ${seconds / 60} min`;
  return `a ${word} every ${seconds} s`;
}

// The next pace towards "off" ("−", slower) or towards 5 s ("+", faster); null at the end.
export function slowerPace(pace) {
  const i = PACES.indexOf(pace);
  return i > 0 ? PACES[i - 1] : null;
}
export function fasterPace(pace) {
  const i = PACES.indexOf(pace);
  return i >= 0 && i < PACES.length - 1 ? PACES[i + 1] : null;
}

// A text given letter paper: "paper: letter" in its front-matter block, added to the block at
// its start or as a new one.
export function withLetterPaper(text) {
  const source = String(text || '');
  const block = /^---\r?\n([\s\S]*?)\r?\n---(\r?\n|$)/.exec(source);
  if (!block) return `---\npaper: letter\n---\n${source}`;
  const lines = block[1].split(/\r?\n/).filter((line) => !/^paper\s*:/.test(line));
  lines.push('paper: letter');
  return `---\n${lines.join('\n')}\n---\n${source.slice(block[0].length)}`;
}

// Where the database frame goes for a place: "data/{token}/" and the place without its leading
// slash, under the party's base. A place that could lead elsewhere once the browser resolves
// it (a "." or ".." step, escaped or not, a backslash, a second leading slash, a scheme) gives
// null, and the frame stays where it is.
export function frameAddress(base, token, at) {
  if (!/^[0-9]+$/.test(String(token))) return null;
  const place = at === undefined || at === null || at === '' ? '/' : String(at);
  if (!place.startsWith('/') || place.startsWith('//') || place.includes('\\')) return null;
  const path = place.split(/[?#]/)[0];
  let decoded;
  try { decoded = decodeURIComponent(path); } catch { return null; }
  if (decoded.includes('\\')) return null;
  if (decoded.split('/').some((step) => step === '.' || step === '..')) return null;
  const address = `${base}/data/${token}/${place.slice(1)}`;
  // The same check as the browser will make: the address must stay inside the database's pages.
  const origin = 'http://frame.check';
  const resolved = new URL(address, origin);
  if (resolved.origin !== origin || !resolved.pathname.startsWith(`${base}/data/${token}/`)) return null;
  return address;
}
