// Werewolf's page: the lobby card; in play the night or the day with its countdown, the
// viewer's role, the news, the choices with their counts ("Nobody" by day) and the village
// with the dead struck through; confetti at the end. Everything shown comes from this
// viewer's own view. Sends the lobby commands, "kill", "see" and "exile".
import { h, mount, button, confetti, lobby, timer } from './lib.js';

const TITLE = 'Werewolf';
const RULES = 'Four or more. Wolves hide among the village; each night they eat someone, each day everyone argues in the chat and votes someone out.';
const ROLES = {
  wolf: 'a WEREWOLF. At night, choose someone to eat with the other wolves.',
  seer: 'the SEER. At night, choose someone to learn what they are.',
  villager: 'a VILLAGER. Find the wolves and vote them out by day.',
};

function list(value) {
  return Array.isArray(value) ? value : [];
}

// The command a click on a choice sends, or null when this viewer has nothing to choose.
function act(v) {
  if (!v.alive) return null;
  if (v.phase === 'day') return 'exile';
  if (v.phase === 'night' && v.role === 'wolf') return 'kill';
  if (v.phase === 'night' && v.role === 'seer' && !v.seeing) return 'see';
  return null;
}

function choices(v, kit) {
  const word = act(v);
  const counts = list(v.counts);
  const names = list(v.choices).map((c) => String((c && c.name) ?? '?'));
  if (v.phase === 'day') names.push('Nobody');
  if (!word && !counts.length) return null;
  return h('div', { class: 'ww-choices' }, names.map((name, i) => {
    const count = Number.isFinite(counts[i]) && counts[i] > 0 ? ` · ${counts[i]}` : '';
    return button(`${name}${count}`, () => kit.send({ kind: word, i }), { disabled: !word, on: v.choice === i });
  }));
}

function village(v) {
  const players = list(v.players);
  return h('div', { class: 'ww-village' }, h('div', { class: 'fz-dim' }, 'The village'),
    h('ul', null, players.map((p) => {
      const role = p && p.role ? ` (${String(p.role)})` : '';
      const name = `${String((p && p.name) ?? '?')}${role}`;
      return h('li', null, p && p.alive === false ? h('s', null, name) : name);
    })));
}

function game(v, kit) {
  const parts = [];
  if (v.phase === 'night') parts.push(h('div', { class: 'fz-big' }, '☾ Night ', timer(v.left)));
  else if (v.phase === 'day') parts.push(h('div', { class: 'fz-big' }, `☀ Day ${Number(v.day) || 1} `, timer(v.left)));
  else parts.push(h('div', { class: 'fz-big' }, v.winner === 'wolves' ? 'The wolves win.' : 'The village wins.'));
  if (ROLES[v.role]) parts.push(h('p', { class: 'ww-role' }, `You are ${ROLES[v.role]}`));
  if (v.role && !v.alive && v.phase !== 'over') parts.push(h('p', { class: 'fz-dim' }, 'You are out of the game.'));
  if (v.seeing) parts.push(h('p', null, `Tonight you look into ${String(v.seeing)}.`));
  parts.push(h('ul', { class: 'ww-news' }, list(v.news).map((line) => h('li', null, String(line)))));
  if (v.phase !== 'over') parts.push(choices(v, kit));
  parts.push(village(v));
  return parts;
}

const STYLE = `
.ww-choices { display: flex; flex-wrap: wrap; gap: 0.4em; margin: 0.5em 0; }
.ww-choices button { min-height: 44px; min-width: 44px; overflow-wrap: anywhere; }
.ww-news { list-style: none; margin: 0.4em 0; padding: 0; }
.ww-news li { overflow-wrap: anywhere; }
.ww-village ul { margin: 0.2em 0; padding-left: 1.2em; }
.ww-village li { overflow-wrap: anywhere; }
.ww-role { font-weight: bold; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('werewolf-style')) document.head.append(h('style', { id: 'werewolf-style' }, STYLE));
  let last = view && typeof view === 'object' ? view : {};
  const panel = mount(ctx, 'cover', (v, kit) => {
    const state = v && typeof v === 'object' ? v : {};
    if (state.phase === 'lobby' || !state.phase) return lobby(state.lobby, kit, TITLE, RULES);
    return game(state, kit);
  });
  panel.draw(last);
  return {
    view(next) {
      const v = next && typeof next === 'object' ? next : {};
      if (v.phase === 'over' && last.phase !== 'over') confetti(ctx);
      last = v;
      panel.draw(v);
    },
  };
}
