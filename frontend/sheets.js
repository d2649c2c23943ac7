// Sheets over the window: one at a time, in a layer that covers the window. This first
// version carries the shell's questions and the welcome sheet.

import { fz } from "./bridge.js";

const layer = () => document.getElementById("sheets");
let current = null; // { close(), questionId }
const waiting = []; // questions that arrived while a sheet was open

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Opens a sheet: { title, words, steps, buttons: [{label, main, onClick}], onEscape }.
// Returns a handle whose close() takes it away.
export function openSheet({ title, words, steps, buttons, onEscape }) {
  if (current) current.close(false);
  const box = element("div", "sheet");
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-modal", "true");
  box.append(element("h2", "sheet-title", title));
  if (words) box.append(element("p", "sheet-words", words));
  if (steps) {
    const list = element("ol", "sheet-steps");
    for (const step of steps) list.append(element("li", "", step));
    box.append(list);
  }
  const row = element("div", "sheet-buttons");
  let mainButton = null;
  for (const choice of buttons) {
    const button = element("button", choice.main ? "main" : "", choice.label);
    button.type = "button";
    button.addEventListener("click", choice.onClick);
    row.append(button);
    if (choice.main) mainButton = button;
  }
  box.append(row);
  const onKey = (event) => {
    if (event.key === "Escape" && onEscape) {
      event.preventDefault();
      onEscape();
    }
  };
  box.addEventListener("keydown", onKey);
  const root = layer();
  root.replaceChildren(box);
  root.hidden = false;
  (mainButton || row.querySelector("button"))?.focus();
  current = {
    close(showNext = true) {
      if (current !== this) return;
      root.replaceChildren();
      root.hidden = true;
      current = null;
      document.getElementById("list").focus();
      if (showNext) showNextQuestion();
    },
  };
  return current;
}

export function closeSheet() {
  if (current) current.close();
}

export function sheetOpen() {
  return current !== null;
}

// The shell's question: its buttons in order, the default one as the main button;
// Escape picks the cancel button (or dismisses it when there is none).
function showQuestion(question) {
  const known = (q) => q.id === question.id;
  if ((current && current.questionId === question.id) || waiting.some(known)) return;
  if (current) {
    waiting.push(question);
    return;
  }
  const answer = (button) => {
    sheet.close();
    fz.answer(question.id, button).catch(() => {});
  };
  const sheet = openSheet({
    title: question.title,
    words: question.message,
    buttons: question.buttons.map((label) => ({
      label,
      main: label === question.defaultButton,
      onClick: () => answer(label),
    })),
    onEscape: () => answer(question.cancelButton || null),
  });
  sheet.questionId = question.id;
}

function showNextQuestion() {
  if (!current && waiting.length) showQuestion(waiting.shift());
}

// Another page answered, or the question failed: take it away here too.
function forget({ id }) {
  const index = waiting.findIndex((q) => q.id === id);
  if (index >= 0) waiting.splice(index, 1);
  if (current && current.questionId === id) current.close();
}

export function openWelcome() {
  const sheet = openSheet({
    title: "Welcome to Fizzmoot",
    steps: ["Drag in a movie", "Copy the link and send it to friends", "Press Play"],
    buttons: [{ label: "Get Started", main: true, onClick: () => sheet.close() }],
    onEscape: () => sheet.close(),
  });
}

fz.on("question", showQuestion);
fz.on("answered", forget);
