// Shared by both engines' runs. report() prints one engine's figures: both paths' times and longest frame gaps, the paste's steps
// (each with the longest frame gap that ended within it), the ratio and the gap goal.
const GOAL_RATIO = 10;
const GOAL_GAP_MS = 100;

// Seeded pixels (xorshift32): noise that no encoder shrinks, the same every run.
export function seeded(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x & 255;
  };
}

const verdict = (ok) => (ok ? 'PASS' : 'FAIL');
const maxGap = (r) => Math.max(0, ...r.frames.slice(1).map((t, i) => t - r.frames[i]));

export function report(title, { fresh, base }) {
  const freshMs = fresh.end - fresh.start;
  const baseMs = base.end - base.start;
  const ratio = baseMs / freshMs;
  console.log(title);
  console.log(`  request-body path, paste to mention: ${freshMs.toFixed(0)} ms, longest frame gap ${maxGap(fresh).toFixed(0)} ms`);
  const steps = Object.entries(fresh.marks ?? {}).sort((a, b) => a[1] - b[1]);
  steps.push(['saved and mentioned', fresh.end]);
  let from = fresh.start;
  for (const [name, at] of steps) {
    const f = fresh.frames;
    let gap = 0;
    for (let i = 1; i < f.length; i++) if (f[i] > from && f[i] <= at + 0.5) gap = Math.max(gap, f[i] - f[i - 1]);
    console.log(`    to ${name}: ${(at - from).toFixed(0)} ms, longest frame gap ending in it ${gap.toFixed(0)} ms`);
    from = at;
  }
  console.log(`  list-of-integers path, bytes to mention: ${baseMs.toFixed(0)} ms, longest frame gap ${maxGap(base).toFixed(0)} ms`);
  console.log(`ratio list / request body: ${ratio.toFixed(1)} (goal >= ${GOAL_RATIO}) ${verdict(ratio >= GOAL_RATIO)}`);
  const gap = maxGap(fresh);
  console.log(`longest frame gap of the paste: ${gap.toFixed(0)} ms (goal < ${GOAL_GAP_MS}) ${verdict(gap < GOAL_GAP_MS)}`);
}
