// The playhead or page slider with its time label. While the host holds it, views
// no longer move it; letting go shows the last view again.

import { call } from "./call.js";

let held = false;
let lastSlider = null; // the slider of the last view

const input = () => document.getElementById("slider");
const label = () => document.getElementById("time");

// Seconds as hours, a colon, two-digit minutes, a colon and two-digit seconds.
export function clockText(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = String(Math.floor((whole % 3600) / 60)).padStart(2, "0");
  const s = String(whole % 60).padStart(2, "0");
  return `${h}:${m}:${s}`;
}

function heldLabel(slider, value) {
  if (!slider.pages) return clockText(value);
  const total = (slider.label.split(" / ")[1] || "").trim();
  return `${Math.round(value)} / ${total}`;
}

function draw(slider) {
  const el = input();
  el.min = slider.min;
  el.max = slider.max;
  el.step = slider.pages ? "1" : "any";
  el.value = slider.value;
  el.disabled = !slider.on;
  label().textContent = slider.label;
}

export function renderSlider(slider) {
  lastSlider = slider;
  if (!held) draw(slider);
}

// Lets go on the next turn of the event loop and shows the last view.
function release() {
  setTimeout(() => {
    held = false;
    if (lastSlider) draw(lastSlider);
  }, 0);
}

export function setUpSlider() {
  const el = input();
  el.addEventListener("pointerdown", () => {
    held = true;
  });
  el.addEventListener("input", () => {
    held = true;
    if (lastSlider) label().textContent = heldLabel(lastSlider, Number(el.value));
  });
  el.addEventListener("change", () => {
    if (lastSlider && lastSlider.on) {
      const value = Number(el.value);
      if (lastSlider.pages) call("ShowPage", Math.round(value));
      else call("Seek", value);
    }
    release();
  });
  for (const type of ["pointerup", "pointercancel"]) window.addEventListener(type, () => held && release());
  // The slider's own arrow keys are not the list's.
  el.addEventListener("keydown", (event) => event.stopPropagation());
}
