// Runs a bound operation whose answer the page does not need. Such calls go one after
// another, so that the application sees a select, a move and a removal in the order
// the host made them; a failure is only logged.

import { fz } from "./bridge.js";

let last = Promise.resolve();

export function call(name, ...args) {
  const run = () => fz.call(name, ...args).catch((error) => console.error(`${name} failed:`, error));
  last = last.then(run, run);
  return last;
}
