// Sheets over the window: one at a time, in a layer that covers the window. A sheet is
// a box with a title, optional words, fields, an error line, buttons and an optional
// extra element under them. The shell's questions are sheets too.

import { fz } from "./bridge.js";

const layer = () => document.getElementById("sheets");
let current = null; // the open sheet's handle
const waiting = []; // questions that arrived while a sheet was open

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export function button(label, onClick, className = "") {
  const el = element("button", className, label);
  el.type = "button";
  el.addEventListener("click", onClick);
  return el;
}

// A field: { kind: "password" | "text" | "area" | "check", label, value, hidden }.
// Its read() gives the text typed, or "yes"/"" for a check box.
function makeField(field) {
  const wrap = element("label", `sheet-field ${field.kind}`);
  let input;
  if (field.kind === "area") {
    input = element("textarea");
    input.rows = 16;
    input.spellcheck = false;
    input.value = field.value || "";
  } else {
    input = element("input");
    input.type = field.kind === "check" ? "checkbox" : field.kind === "password" ? "password" : "text";
    if (field.kind === "check") input.checked = field.value === "yes";
    else input.value = field.value || "";
    if (field.kind !== "check") input.spellcheck = false;
  }
  const caption = element("span", "caption", field.label);
  if (field.kind === "check") wrap.append(input, caption);
  else wrap.append(caption, input);
  wrap.hidden = Boolean(field.hidden);
  return {
    wrap,
    input,
    caption,
    read: () => (field.kind === "check" ? (input.checked ? "yes" : "") : input.value),
  };
}

// Opens a sheet and gives its handle.
//   title, words, steps (a numbered list), fields (see makeField),
//   main: the main button's label; action(values) → a Promise of a message ("" closes);
//   check(values) → a message that stops the submit, or "";
//   cancellable (default true): a "Cancel" button and Escape close it;
//   dismissable: Escape closes it although it has no "Cancel";
//   extra: an element shown under the buttons; onClose(): after it closed;
//   body: an element shown between the words and the fields;
//   others: [{ label, onClick }], more buttons before the main one;
//   back(): instead of giving the focus back to the list, when it closes (not when
//   another sheet replaces it): how a sheet opened from the settings returns there.
export function openSheet(options) {
  if (current) current.close({ quiet: true });
  const { title, words, steps, fields = [], main = "OK", action, check, extra, body } = options;
  const cancellable = options.cancellable !== false;
  const box = element("form", "sheet");
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-modal", "true");
  box.setAttribute("aria-label", title);
  box.noValidate = true;
  box.append(element("h2", "sheet-title", title));
  if (words) box.append(element("p", "sheet-words", words));
  if (steps) {
    const list = element("ol", "sheet-steps");
    for (const step of steps) list.append(element("li", "", step));
    box.append(list);
  }
  if (body) box.append(body);
  const made = fields.map(makeField);
  for (const field of made) box.append(field.wrap);
  const error = element("p", "sheet-error");
  error.setAttribute("role", "alert");
  box.append(error);
  const row = element("div", "sheet-buttons");
  const mainButton = element("button", "main", main);
  mainButton.type = "submit";
  if (cancellable) row.append(button("Cancel", () => handle.close()));
  for (const other of options.others || []) row.append(button(other.label, other.onClick));
  row.append(mainButton);
  box.append(row);
  if (extra) box.append(extra);

  const values = () => made.map((field) => field.read());
  const showError = (message) => {
    error.textContent = message;
    const first = made.find((field) => !field.wrap.hidden && field.input.type !== "checkbox");
    if (first) first.input.select();
  };
  box.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (mainButton.disabled) return;
    const now = values();
    const refused = check ? check(now) : "";
    if (refused) return showError(refused);
    if (!action) return handle.close();
    mainButton.disabled = true;
    let message;
    try {
      message = await action(now);
    } catch (failure) {
      message = String(failure && failure.message ? failure.message : failure);
    }
    mainButton.disabled = false;
    if (current !== handle) return;
    if (message) showError(String(message));
    else handle.close();
  });

  const root = layer();
  root.replaceChildren(box);
  root.hidden = false;
  const handle = {
    box,
    fields: made,
    error,
    mainButton,
    questionId: null,
    showError,
    escape: () => (cancellable || options.dismissable) && handle.close(),
    // Takes the sheet away; { quiet } when another sheet replaces it.
    close({ quiet = false } = {}) {
      if (current !== handle) return;
      current = null;
      root.replaceChildren();
      root.hidden = true;
      if (options.onClose) options.onClose();
      if (quiet) return;
      if (options.back) return options.back();
      document.getElementById("list").focus();
      showNextQuestion();
    },
  };
  current = handle;
  (made.find((field) => !field.wrap.hidden)?.input || mainButton).focus();
  return handle;
}

// Opens a box of the page's own making (the settings) in the sheet layer.
export function openCustomSheet(box, { onEscape, onClose }) {
  if (current) current.close({ quiet: true });
  const root = layer();
  root.replaceChildren(box);
  root.hidden = false;
  const handle = {
    box,
    questionId: null,
    escape: onEscape,
    close({ quiet = false } = {}) {
      if (current !== handle) return;
      current = null;
      root.replaceChildren();
      root.hidden = true;
      if (onClose) onClose();
      if (quiet) return;
      document.getElementById("list").focus();
      showNextQuestion();
    },
  };
  current = handle;
  return handle;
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
  const answer = (label) => {
    sheet.close();
    fz.answer(question.id, label).catch(() => {});
  };
  const main = question.defaultButton || question.buttons[0] || "OK";
  const others = question.buttons.filter((label) => label !== main);
  const sheet = openSheet({
    title: question.title,
    words: question.message,
    main,
    cancellable: false,
    others: others.map((label) => ({ label, onClick: () => answer(label) })),
    action: async () => {
      answer(main);
      return "";
    },
  });
  sheet.questionId = question.id;
  sheet.escape = () => answer(question.cancelButton || null);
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

// Escape is the open sheet's wherever the focus is (a redrawn sheet may have lost it).
document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape" || !current) return;
  event.preventDefault();
  current.escape();
});

fz.on("question", showQuestion);
fz.on("answered", forget);
