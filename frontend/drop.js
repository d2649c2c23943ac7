// Files dropped on the window. While something is dragged over it, a line marks where
// the files will go: above the first row whose middle lies below the pointer, or below
// the last row. The native window reports the drag with "dragover" ({x, y}) and
// "dragleave" events and hands the dropped paths over in a "drop" event ({paths, x, y},
// in the page's pixels); in a browser, files dragged from a file manager carry file:
// URIs.

import { call } from "./call.js";
import { rowAt } from "./rows.js";

const list = () => document.getElementById("list");
const mark = () => document.getElementById("drop-line");

// The insertion index at a height of the window, and the height of the line there.
export function insertionAt(y) {
  const rows = [...list().querySelectorAll(".row")];
  for (let i = 0; i < rows.length; i++) {
    const box = rows[i].getBoundingClientRect();
    if (box.top + box.height / 2 > y) return { index: i, lineY: box.top };
  }
  if (!rows.length) return { index: -1, lineY: null };
  return { index: rows.length, lineY: rows[rows.length - 1].getBoundingClientRect().bottom };
}

function showMark(y) {
  const { lineY } = insertionAt(y);
  const line = mark();
  if (lineY === null) {
    line.hidden = true;
    return;
  }
  const box = list().getBoundingClientRect();
  line.style.top = `${Math.min(Math.max(lineY, box.top), box.bottom) - 1}px`;
  line.style.left = `${box.left}px`;
  line.style.width = `${box.width}px`;
  line.hidden = false;
}

function hideMark() {
  mark().hidden = true;
}

function addAt(paths, x, y) {
  hideMark();
  if (!paths.length) return;
  call("AddPaths", paths, rowAt(x, y), insertionAt(y).index);
}

// file: URIs of a drag from a file manager, as paths.
export function pathsFromUriList(text) {
  const paths = [];
  for (const line of (text || "").split(/\r?\n/)) {
    const uri = line.trim();
    if (!uri || uri.startsWith("#")) continue;
    try {
      const url = new URL(uri);
      if (url.protocol === "file:" && (url.host === "" || url.host === "localhost"))
        paths.push(decodeURIComponent(url.pathname));
    } catch {
      // not a URI
    }
  }
  return paths;
}

export function setUpDrop(fz) {
  window.addEventListener("dragover", (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    showMark(event.clientY);
  });
  window.addEventListener("dragleave", (event) => {
    // Only leaving the window, not moving between its elements.
    if (!event.relatedTarget) hideMark();
  });
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    if (fz.shell === "native") return hideMark(); // the shell sends the paths
    const paths = pathsFromUriList(event.dataTransfer && event.dataTransfer.getData("text/uri-list"));
    addAt(paths, event.clientX, event.clientY);
  });
  // The native window reports the drag itself.
  fz.on("dragover", (point) => showMark(Number(point && point.y) || 0));
  fz.on("dragleave", hideMark);
  fz.on("drop", (drop) => {
    if (drop && Array.isArray(drop.paths)) addAt(drop.paths, Number(drop.x) || 0, Number(drop.y) || 0);
  });
}
