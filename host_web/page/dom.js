// Page basics shared by every module: the party's base path, the product's name and home,
// finding and building elements. Outside text only ever reaches the page as textContent.

export const BASE = window.FIZZMOOT_BASE;
export const PRODUCT = 'Fizzmoot';
export const HOME_URL = 'https://fizzmoot.app/';

export const $ = (id) => document.getElementById(id);

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A button with a text (or nodes) and a click handler.
export function buttonEl(className, content, onClick) {
  const button = el('button', className);
  button.type = 'button';
  if (typeof content === 'string') button.textContent = content;
  else if (content) button.append(...[].concat(content));
  if (onClick) button.addEventListener('click', onClick);
  return button;
}
