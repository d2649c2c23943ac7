// The page's own buttons get their icons as SVG from the icon script: a system without an
// emoji or symbol font would draw those characters as empty boxes.
import { $ } from './dom.js';
import { icon } from './kind_icons.js';

export function addPageIcons() {
  $('sound-on').prepend(icon('volume-x'));
  for (const id of ['sound-x', 'guide-close', 'picker-close']) $(id).replaceChildren(icon('x', 'x'));
}
