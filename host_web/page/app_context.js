// The context an activity script gets with its window: its layer, sending commands for its
// session, who the guest is, the 16:9 picture box, the party's base path, opening other
// kinds, closing itself, and where the film or document is now.
import { $, BASE } from './dom.js';
import { session } from './session.js';
import { send } from './socket.js';
import { clockPosition } from './clock.js';
import { pictureBox } from './placement.js';

function rectOf(element) {
  const r = element.getBoundingClientRect();
  return { x: r.left, y: r.top, w: r.width, h: r.height };
}

// `live()` tells whether this start of the script still owns the window; a script replaced
// or closed sends nothing more.
export function makeContext(record, live) {
  const id = record.info.id;
  return {
    layer: record.parts.body,
    base: BASE,
    send(message) {
      if (!live() || !message || typeof message !== 'object' || Array.isArray(message)) return;
      send({ ...message, type: 'app', id });
    },
    me() { return { id: session.you, name: session.name }; },
    videoBox() {
      const layer = rectOf(record.parts.body);
      const around = record.info.glass ? rectOf($('video')) : layer;
      const box = pictureBox(around);
      return { x: box.x - layer.x, y: box.y - layer.y, w: box.w, h: box.h };
    },
    open(name) { if (live()) send({ type: 'app_open', name: String(name) }); },
    close() { if (live()) send({ type: 'app_close', id }); },
    now() {
      const reading = $('app').classList.contains('doc');
      return { position: reading ? null : clockPosition(), page: null };
    },
  };
}
