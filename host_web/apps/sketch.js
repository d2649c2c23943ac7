// Sketch's page: the lobby card; in play a paper pad (tools only for the drawer while drawing)
// and a card at the top right with the word or its hint, the countdown, the guess input, the
// feed and the scores; after the game "Game over". Sends the lobby commands, the wall
// commands and "guess".
import { h, mount, board, input, lobby, sketch, timer } from './lib.js';

const TITLE = 'Sketch';
const RULES = 'Take turns drawing a word while everyone else guesses it. Sooner is more points; the artist scores for each right guess.';
const MAX_GUESS = 40;

function card(v, kit) {
  const parts = [];
  const word = String(v.word ?? '');
  if (v.phase === 'over') {
    parts.push(h('div', { class: 'fz-big' }, 'Game over'), board(v.board), h('p', { class: 'fz-dim' }, 'Back to the lobby in a moment.'));
    return parts;
  }
  if (v.phase === 'draw' && v.drawing) parts.push(h('div', { class: 'fz-big' }, `Draw: ${word.toUpperCase()}`));
  else if (v.phase === 'draw') parts.push(h('div', { class: 'fz-big sketch-hint' }, `${String(v.drawer ?? '?')} is drawing: ${String(v.hint ?? '')}`));
  else parts.push(h('div', { class: 'fz-big' }, `It was ${word}`));
  parts.push(v.phase === 'draw' ? h('p', null, timer(v.left)) : h('p', { class: 'fz-dim' }, 'Next turn soon'));
  if (v.phase === 'draw' && v.playing && !v.drawing && !word) {
    parts.push(input(kit, 'guess', 'Guess, Enter', (text) => kit.send({ kind: 'guess', guess: text }), { max: MAX_GUESS, size: 16 }));
  }
  const feed = Array.isArray(v.feed) ? v.feed : [];
  if (feed.length) parts.push(h('ul', { class: 'sketch-feed' }, feed.map((line) => h('li', null, String(line)))));
  parts.push(board(v.board));
  return parts;
}

const STYLE = `
.sketch-feed { list-style: none; margin: 0.3em 0; padding: 0; max-height: 9em; overflow: auto; }
.sketch-feed li { overflow-wrap: anywhere; }
.sketch-hint { letter-spacing: 0.05em; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('sketch-style')) document.head.append(h('style', { id: 'sketch-style' }, STYLE));
  const pad = sketch(ctx, [], { paper: true, tools: false });
  const lobbyPanel = mount(ctx, 'cover', (v, kit) => lobby(v && v.lobby, kit, TITLE, RULES));
  const cardPanel = mount(ctx, 'tr', (v, kit) => card(v || {}, kit));
  function draw(v) {
    const view = v && typeof v === 'object' ? v : { phase: 'lobby' };
    const inLobby = view.phase === 'lobby' || !view.phase;
    lobbyPanel.box.hidden = !inLobby;
    cardPanel.box.hidden = inLobby;
    pad.el.hidden = inLobby;
    if (inLobby) { lobbyPanel.draw(view); return; }
    pad.tools(view.phase === 'draw' && view.drawing === true);
    pad.setLines(view.lines);
    cardPanel.draw(view);
  }
  draw(view);
  return {
    view(next) { draw(next); },
    message(m) {
      if (!m || typeof m !== 'object') return;
      if (m.kind === 'line') pad.line(m.line);
      else if (m.kind === 'erase') pad.erase(m.ids);
      else if (m.kind === 'clear') pad.clear();
    },
    resize() { pad.resize(); },
    stop() { pad.stop(); lobbyPanel.box.remove(); cardPanel.box.remove(); },
  };
}
