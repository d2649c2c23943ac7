// What the whole page shares about this visit: whether it has ended, the guest's own
// connection number and chat name, and the clean-ups that run when it ends.

export const session = { ended: false, you: null, name: '' };

const endings = [];

// `clear(full)` runs once when the session ends; `full` tells a full party from a host leaving.
export function onEnd(clear) { endings.push(clear); }

export function runEndings(full) {
  for (const clear of endings) {
    try { clear(full); } catch (error) { console.error(error); }
  }
}
