// Performance marks at the first frame painted after a point of the start-up, read by
// start-up measurements (performance.getEntriesByName). Each name is stamped once.
const stamped = new Set<string>();

export function markNextFrame(name: string): void {
  if (stamped.has(name) || typeof performance.mark !== 'function') return;
  stamped.add(name);
  // A task queued from a frame callback runs once that frame has been painted.
  requestAnimationFrame(() => setTimeout(() => performance.mark(name), 0));
}
