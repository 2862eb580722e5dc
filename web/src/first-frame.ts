// Performance marks at the first frame painted after a point of the start-up, read by
// start-up measurements (performance.getEntriesByName). Each name is stamped once.
const stamped = new Set<string>();

/** Runs `fn` once the next frame has been painted. */
export function afterNextFrame(fn: () => void): void {
  // A task queued from a frame callback runs once that frame has been painted.
  requestAnimationFrame(() => setTimeout(fn, 0));
}

export function markNextFrame(name: string): void {
  if (stamped.has(name) || typeof performance.mark !== 'function') return;
  stamped.add(name);
  afterNextFrame(() => performance.mark(name));
}
