// The forgiving reading of what a guest types into the name box: introductions are unwrapped,
// greetings and placeholders are no names, questions and long texts are said instead.

export const MAX_NAME = 30;

const GREETINGS = new Set(['hi', 'hey', 'hello', 'helo', 'hallo', 'hola', 'howdy', 'yo', 'sup',
  'wassup', 'hiya', 'heya', 'hai', 'greetings', 'morning', 'evening', 'ok', 'okay', 'lol', 'lmao',
  'haha', 'hm', 'test', 'testing', 'hi all', 'hi everyone', 'hi everybody', 'hi guys',
  'hi there', 'hi hi', 'hey all', 'hey everyone', 'hey guys', 'hey there', 'hey hey', 'hello all',
  'hello everyone', 'hello there', 'whats up', "what's up", 'yo yo', 'good morning', 'good evening']);
const PLACEHOLDERS = new Set(['me', 'name', 'my name', 'your name', 'guest', 'user', 'anon',
  'anonymous', 'nobody', 'someone', 'username', 'nickname']);
const INTRO = /^(?:(?:hi|hey|hello|yo|hiya)[\s\p{P}]*)?(?:i['’]m|im|i am|my name is|my name['’]s|this is|it['’]s|its|call me)\s+(.+)$/iu;
const TRAILING = /[\s\p{P}]+$/u;

// Reads what a guest typed into the name box: {name, say}; an empty name asks again.
export function readName(typed) {
  let text = String(typed || '').trim().replace(/\s+/g, ' ');
  if (!text) return { name: '', say: '' };
  let introduced = false;
  const intro = text.match(INTRO);
  if (intro) {
    let rest = intro[1].replace(TRAILING, '');
    rest = rest.replace(/\s+(?:here|lol)$/i, '').replace(TRAILING, '').trim();
    if (rest) { text = rest; introduced = true; }
  }
  const here = text.match(/^(\S+(?:\s\S+)?)\s+here[!.]?$/i);
  if (!introduced && here) text = here[1];
  const bare = text.toLowerCase().replace(/[^\p{L}\p{N}'’\s]/gu, ' ').replace(/\s+/g, ' ').trim();
  if (!bare) return { name: '', say: '' };
  if (GREETINGS.has(bare) || GREETINGS.has(bare.replace(/(.)\1+$/u, '$1'))) {
    return { name: '', say: String(typed).trim() };
  }
  if (PLACEHOLDERS.has(bare)) return { name: '', say: '' };
  if (!introduced) {
    const greeted = text.match(/^(hi|hey|hello|hiya|yo)[\s,!.]+(\S+(?:\s\S+)?)$/i);
    if (greeted) {
      const name = greeted[2].replace(TRAILING, '');
      if (name) return { name: Array.from(name).slice(0, MAX_NAME).join(''), say: greeted[1] };
    }
  }
  if (text.includes('?') || text.split(' ').length > 4) return { name: '', say: text };
  return { name: Array.from(text).slice(0, MAX_NAME).join(''), say: '' };
}
