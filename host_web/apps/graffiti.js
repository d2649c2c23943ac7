// The graffiti wall's page: the drawing pad over the whole picture, where clearing asks first.
// When the wall has been photographed ("turn"), the drawing fades out over 1.2 s and any line
// drawn meanwhile stays. Sends the wall commands.
import { sketch } from './lib.js';

export default function start(ctx, view) {
  const pad = sketch(ctx, view && Array.isArray(view.lines) ? view.lines : [], { askClear: true });
  return {
    view(next) {
      // While the old drawing fades, the lines drawn since come as events.
      if (!pad.fading() && next && Array.isArray(next.lines)) pad.setLines(next.lines);
    },
    message(m) {
      if (!m || typeof m !== 'object') return;
      if (m.kind === 'line') pad.line(m.line);
      else if (m.kind === 'erase') pad.erase(m.ids);
      else if (m.kind === 'clear') pad.clear();
      else if (m.kind === 'turn') pad.fade();
    },
    resize() { pad.resize(); },
    stop() { pad.stop(); },
  };
}
