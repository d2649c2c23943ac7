// The play tile and the link tile, drawn from the view; each is redrawn only when
// what it shows changed.

import { icon } from "./icons.js";
import { call } from "./call.js";

const drawn = new Map(); // tile element → the key of what it shows

function drawTile(tile, { iconName, on, press, note, classes, label }) {
  const key = JSON.stringify([iconName, on, press, note, classes, label]);
  if (drawn.get(tile) === key) return;
  drawn.set(tile, key);
  tile.querySelector(".icon").innerHTML = icon(iconName);
  tile.querySelector(".note").textContent = note || "";
  tile.className = ["tile", on ? "on" : "", press ? "press" : "", ...classes].filter(Boolean).join(" ");
  tile.setAttribute("aria-label", label);
  tile.setAttribute("aria-disabled", press ? "false" : "true");
}

export function renderTiles(view) {
  const stop = view.play === "stop";
  drawTile(document.getElementById("play"), {
    iconName: view.play,
    on: view.playOn,
    press: view.playOn,
    note: "",
    classes: [stop ? "stop" : "play"],
    label: stop ? "Stop" : "Play",
  });
  drawTile(document.getElementById("link"), {
    iconName: view.link,
    on: view.linkOn,
    press: view.linkPress,
    note: view.linkNote,
    classes: ["link", view.link === "spinner" ? "turning" : ""],
    label: view.linkNote ? `Copy link: ${view.linkNote}` : "Copy link",
  });
}

// `currentView()` gives the last view received.
export function setUpTiles(currentView) {
  document.getElementById("play").addEventListener("click", () => {
    if (currentView()?.playOn) call("PlayClicked");
  });
  document.getElementById("link").addEventListener("click", () => {
    if (currentView()?.linkPress) call("LinkClicked");
  });
}
