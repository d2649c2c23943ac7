// The poll's page: the question with who asked it, one button per answer with its bar and
// count, the countdown (and "Close it" for the asker) or "Closed.", and a form to ask when the
// host allows it. Sends "ask", "vote" and "close".
import { h, mount, button, field, timer } from './lib.js';

const ANSWER_FIELDS = 4;
const MAX_TEXT = 80;

function results(poll, kit) {
  const options = Array.isArray(poll.options) ? poll.options : [];
  const counts = Array.isArray(poll.counts) ? poll.counts : [];
  const total = counts.reduce((sum, n) => sum + (Number.isFinite(n) && n > 0 ? n : 0), 0);
  return h('ol', { class: 'poll-options' }, options.map((option, i) => {
    const count = Number.isFinite(counts[i]) && counts[i] > 0 ? counts[i] : 0;
    const share = total ? Math.round((count / total) * 100) : 0;
    return h('li', null,
      button(String(option), () => kit.send({ kind: 'vote', i }), { disabled: !poll.open, on: poll.choice === i }),
      h('span', { class: 'poll-bar' }, h('span', { style: { width: `${share}%` } })),
      h('span', { class: 'poll-count' }, String(count)));
  }));
}

function askForm(kit) {
  const question = field(kit, 'question', 'Ask a question…', { max: MAX_TEXT, size: 30 });
  const answers = [];
  for (let i = 0; i < ANSWER_FIELDS; i += 1) answers.push(field(kit, `answer${i}`, `Answer ${i + 1}`, { max: MAX_TEXT, size: 20 }));
  const ask = () => {
    const text = question.value.trim();
    const options = answers.map((a) => a.value.trim()).filter(Boolean);
    if (!text || options.length < 2) { kit.note('A question and at least two answers'); return; }
    kit.send({ kind: 'ask', question: text, options });
    question.value = '';
    for (const a of answers) a.value = '';
  };
  for (const f of [question, ...answers]) {
    f.onkeydown = (event) => { if (event.key === 'Enter' && !event.isComposing) { event.preventDefault(); ask(); } };
  }
  return h('div', { class: 'poll-ask' }, question, h('div', { class: 'poll-answers' }, answers), button('Ask', ask));
}

function render(view, kit) {
  const v = view && typeof view === 'object' ? view : {};
  const poll = v.poll && typeof v.poll === 'object' ? v.poll : null;
  const parts = [];
  if (poll) {
    parts.push(h('div', { class: 'fz-big' }, String(poll.question ?? '')));
    if (poll.by) parts.push(h('p', { class: 'fz-dim' }, `asked by ${String(poll.by)}`));
    parts.push(results(poll, kit));
    if (poll.open) {
      parts.push(h('p', null, 'Closes in ', timer(poll.left), ' ',
        poll.mine ? button('Close it', () => kit.send({ kind: 'close' })) : null));
    } else {
      parts.push(h('p', { class: 'fz-dim' }, 'Closed.'));
    }
  } else if (!v.canAsk) {
    parts.push(h('p', { class: 'fz-dim' }, 'No poll yet. Type your name in the chat to ask one.'));
  }
  if (v.canAsk) parts.push(askForm(kit));
  return parts;
}

const STYLE = `
.poll-options { list-style: none; margin: 0.4em 0; padding: 0; display: grid; gap: 0.35em; }
.poll-options li { display: grid; grid-template-columns: minmax(0, 1fr) 30% 2.5em; align-items: center; gap: 0.5em; }
.poll-options button { text-align: left; overflow-wrap: anywhere; }
.poll-bar { height: 0.7em; background: #0d3318; border-radius: 3px; overflow: hidden; }
.poll-bar span { display: block; height: 100%; background: #33ff66; }
.poll-count { text-align: right; }
.poll-ask { display: grid; gap: 0.35em; margin-top: 0.6em; }
.poll-ask input { width: 100%; box-sizing: border-box; }
.poll-answers { display: grid; grid-template-columns: repeat(auto-fill, minmax(9em, 1fr)); gap: 0.35em; }
.poll-ask button { justify-self: start; }
`;

export default function start(ctx, view) {
  if (!document.getElementById('poll-style')) {
    document.head.append(h('style', { id: 'poll-style' }, STYLE));
  }
  const panel = mount(ctx, 'cover', render);
  panel.draw(view);
  return {
    view(next) { panel.draw(next); },
  };
}
