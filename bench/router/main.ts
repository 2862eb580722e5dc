// Router benchmark page: a seeded stream of agent lines for four tabs goes, in chunks as the
// native event hub writes them, through the channel script's delivery and the real router
// into each tab's reducer, with animation frames stepped by hand, and once more with every
// delta delivered as its own action. run.mjs calls `window.runBench()`.
import { reduce } from '../../web/src/App/reduce';
import { Router, type RouterHooks } from '../../web/src/App/router';
import { initialState } from '../../web/src/App/state';
import type { Action, State } from '../../web/src/App/types';
import { readAgentLine, type AgentLine } from '../../web/src/protocol';
import { seeded } from '../seeded';

export interface BenchOptions {
  lines?: number;
  deltasPerFrame?: number;
  runs?: number;
  /** Passes of the stable figure (each frame beside its parse, summed). */
  samples?: number;
  seed?: number;
}

const TABS = ['tab-a', 'tab-b', 'tab-c', 'tab-d'];
// Fixed clock handed to the reducer: both variants stamp the same times.
const NOW = 1_760_000_000_000;

const WORDS = (
  'the a value of state tab line frame text reply turn model call file path into from with ' +
  'returns reads writes each when then list item batch router reducer event agent parse check ' +
  'first last next before after every one two more less this that which while until result'
).split(' ');
const FILES = ['src/App/router.ts', 'src/App/reduce.ts', 'src/protocol/reader.ts', 'README.md', 'src/main.tsx'];

interface Workload {
  lines: string[];
  /** Per frame, its lines as the hub's chunks: each record raw, as its own payload. */
  chunks: string[][];
  /** The same with every line as text in {data}, as the hub wrote every line before. */
  textChunks: string[][];
  /** Index one past the last line of each frame; the last frame may hold fewer deltas. */
  frameEnds: number[];
  fullFrames: number;
  counts: Record<string, number>;
  /** Streamed characters per tab, content and reasoning together. */
  streamedChars: number[];
}

interface TabCursor {
  id: string;
  turn: number;
  open: boolean;
  channel: 'content' | 'reasoning';
  pendingCall: string | null;
  calls: number;
}

function generate(total: number, deltasPerFrame: number, seed: number): Workload {
  const rand = seeded(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const tabs: TabCursor[] = TABS.map((id) => ({
    id,
    turn: 0,
    open: false,
    channel: 'reasoning',
    pendingCall: null,
    calls: 0,
  }));
  const lines: string[] = [];
  const frameEnds: number[] = [];
  const counts: Record<string, number> = {};
  const streamedChars = TABS.map(() => 0);
  let deltas = 0;
  const emit = (event: Record<string, unknown>): void => {
    const type = event.type as string;
    counts[type] = (counts[type] ?? 0) + 1;
    lines.push(JSON.stringify(event));
  };

  for (let n = 0; n < total; n++) {
    const ti = Math.floor(rand() * tabs.length);
    const tab = tabs[ti];
    const tabId = tab.id;
    if (!tab.open) {
      tab.turn++;
      tab.open = true;
      tab.channel = 'reasoning';
      emit({ type: 'model.turn.started', tabId, turn: tab.turn, model: 'model-pro' });
      continue;
    }
    const r = rand();
    if (tab.pendingCall !== null && r < 0.1) {
      emit({ type: 'tool.result', tabId, callId: tab.pendingCall, output: `${pick(WORDS)} ${pick(WORDS)}\nok`, ok: true });
      tab.pendingCall = null;
      tab.channel = 'reasoning';
      continue;
    }
    if (tab.pendingCall === null && r < 0.018) {
      tab.calls++;
      tab.pendingCall = `call-${tabId}-${tab.calls}`;
      emit({
        type: 'tool.intent',
        tabId,
        turn: tab.turn,
        callId: tab.pendingCall,
        name: 'read_file',
        args: JSON.stringify({ path: pick(FILES) }),
      });
      continue;
    }
    if (tab.pendingCall === null && r < 0.028) {
      const completion = 50 + Math.floor(rand() * 900);
      emit({
        type: 'model.final',
        tabId,
        turn: tab.turn,
        usage: { prompt_tokens: 4000, prompt_cache_hit_tokens: 3500, prompt_cache_miss_tokens: 500, completion_tokens: completion },
        costUsd: 0.0012,
      });
      tab.open = false;
      continue;
    }
    if (rand() < 0.04) tab.channel = tab.channel === 'content' ? 'reasoning' : 'content';
    const words = 1 + Math.floor(rand() * 4);
    let text = '';
    for (let w = 0; w < words; w++) text += ` ${pick(WORDS)}`;
    if (rand() < 0.03) text += '.\n\n"Next"';
    streamedChars[ti] += text.length;
    emit({ type: 'model.delta', tabId, turn: tab.turn, channel: tab.channel, text });
    deltas++;
    if (deltas % deltasPerFrame === 0) frameEnds.push(lines.length);
  }
  const fullFrames = frameEnds.length;
  if (frameEnds.length === 0 || frameEnds[frameEnds.length - 1] !== lines.length) frameEnds.push(lines.length);
  const chunksOf = (item: (line: string) => string) => {
    let start = 0;
    return frameEnds.map((end) => {
      const frame = hubChunks(lines.slice(start, end).map(item));
      start = end;
      return frame;
    });
  };
  return {
    lines,
    chunks: chunksOf((l) => l),
    textChunks: chunksOf((l) => JSON.stringify({ data: l })),
    frameEnds,
    fullFrames,
    counts,
    streamedChars,
  };
}

/** The event name of the bench's lines: not rpc:event, so the window's own router stays out of it. */
const EVENT = 'bench:line';
/** The native hub's bounds on one script call. */
const CHUNK_ITEMS = 4096;
const CHUNK_BYTES = 512 * 1024;

/**
 * Payloads as the hub takes them into chunks: at most CHUNK_ITEMS, and CHUNK_BYTES past the
 * first, in one run of the event's name.
 */
function hubChunks(items: readonly string[]): string[] {
  const out: string[] = [];
  let at = 0;
  while (at < items.length) {
    let end = at;
    let bytes = 0;
    while (end < items.length && end - at < CHUNK_ITEMS && (end === at || bytes + items[end].length <= CHUNK_BYTES)) {
      bytes += items[end].length;
      end++;
    }
    out.push(`[[${JSON.stringify(EVENT)},${items.slice(at, end).join(',')}]]`);
    at = end;
  }
  return out;
}

interface Channel {
  listenPayloads(event: string, handler: (payload: AgentLine) => void): Promise<number>;
  deliver(batch: string): void;
}

/** The page's channel script (the window's own; in Chromium, injected by run.mjs). */
function channel(): Channel {
  const ipc = (window as unknown as { __VARNOSIL_IPC__?: Channel }).__VARNOSIL_IPC__;
  if (!ipc) throw new Error('no channel script in the page');
  return ipc;
}

/** Where the channel's listener hands each line: the router of the run under way. */
const sink: { line: (data: AgentLine) => void } = { line: () => {} };

const HOOKS: RouterHooks = {
  tabOpened() {},
  tabClosed() {},
  workspaceChanged() {},
  endedBeforeTabs() {},
};

interface RunResult {
  totalMs: number;
  frameMs: number[];
  /** Calls of the tabs' dispatchers; `actions` counts the actions inside them. */
  deliveries: number;
  actions: number;
  batches: number;
  batchItems: number;
  states: State[];
}

/**
 * One pass over the lines. Batched: the router's frame request is recorded and run at
 * each frame end. Per delta: the frame request runs at once, so every delta leaves the
 * router as its own one-item `batch_delta`. Without `reduceStates` the tabs only count
 * what reaches them (the routing share of the breakdown).
 */
/**
 * With `parseMs`, each frame's lines are also parsed with JSON.parse, off the frame's
 * clock, and that time is pushed: the baseline, taken beside each frame so that both meet
 * the same heap (an engine that cannot be asked to collect does so on whoever's clock runs).
 * The parse runs just before its frame, or just after it with `parseAfter`.
 */
function runOnce(
  work: Workload,
  batched: boolean,
  reduceStates = true,
  chunks: string[][] = work.chunks,
  parseMs?: number[],
  parseAfter = false,
): RunResult {
  const frame: { cb: (() => void) | null } = { cb: null };
  const requestFrame = batched
    ? (cb: () => void) => {
        frame.cb = cb;
      }
    : (cb: () => void) => cb();
  // What a task hands each tab goes over at its end, before the frame, as the shell's microtask does.
  const group: { cb: (() => void) | null } = { cb: null };
  const deliverLater = batched
    ? (cb: () => void) => {
        group.cb = cb;
      }
    : (cb: () => void) => cb();
  const router = new Router(HOOKS, { requestFrame, group: deliverLater });
  const states = TABS.map(() => initialState());
  const tally = { deliveries: 0, actions: 0, batches: 0, batchItems: 0 };
  const count = (action: Action): void => {
    if (action.t === 'actions') {
      for (const a of action.actions) count(a);
      return;
    }
    tally.actions++;
    if (action.t === 'batch_delta') {
      tally.batches++;
      tally.batchItems += action.items.length;
    }
  };
  TABS.forEach((id, i) =>
    router.registerDispatch(id, (action: Action) => {
      tally.deliveries++;
      count(action);
      if (reduceStates) states[i] = reduce(states[i], action, NOW);
    }),
  );

  const ipc = channel();
  sink.line = (data) => router.line(data);
  const frameMs: number[] = [];
  let totalMs = 0;
  let kept = 0;
  let line = 0;
  const parseFrame = (k: number): void => {
    if (!parseMs) return;
    const p0 = performance.now();
    for (; line < work.frameEnds[k]; line++) if (JSON.parse(work.lines[line]) !== null) kept++;
    parseMs.push(performance.now() - p0);
  };
  for (let k = 0; k < chunks.length; k++) {
    if (!parseAfter) parseFrame(k);
    const start = performance.now();
    const frameChunks = chunks[k];
    // Each chunk is one script call of the hub, a task of its own: the group goes at its end.
    for (const chunk of frameChunks) {
      ipc.deliver(chunk);
      const deliver = group.cb;
      group.cb = null;
      if (deliver) deliver();
    }
    const deliver = group.cb;
    group.cb = null;
    if (deliver) deliver();
    const cb = frame.cb;
    frame.cb = null;
    if (cb) cb();
    const ms = performance.now() - start;
    frameMs.push(ms);
    totalMs += ms;
    if (parseAfter) parseFrame(k);
  }
  sink.line = () => {};
  if (kept < 0) console.log(kept);
  return { totalMs, frameMs, ...tally, states };
}

/** JSON.parse of each frame's lines alone: the baseline of the routed frame. */
function parseFrames(work: Workload): number[] {
  const out: number[] = [];
  let i = 0;
  let kept = 0;
  for (const end of work.frameEnds) {
    const t0 = performance.now();
    for (; i < end; i++) if (JSON.parse(work.lines[i]) !== null) kept++;
    out.push(performance.now() - t0);
  }
  if (kept < 0) console.log(kept);
  return out;
}

/** Per frame, the fastest of the runs. */
function fastestPerFrame(runs: readonly number[][]): number[] {
  return runs[0].map((_, k) => Math.min(...runs.map((r) => r[k])));
}

/** Time of `fn` over every line, for the breakdown. */
function timeLines(lines: readonly string[], fn: (line: string) => unknown): number {
  let kept = 0;
  const t0 = performance.now();
  for (const line of lines) if (fn(line) !== null) kept++;
  const ms = performance.now() - t0;
  if (kept < 0) console.log(kept);
  return ms;
}

function collectGarbage(): void {
  (globalThis as { gc?: () => void }).gc?.();
}

const pause = (): Promise<void> => new Promise((ok) => setTimeout(ok, 0));

function sum(values: readonly number[]): number {
  let n = 0;
  for (const v of values) n += v;
  return n;
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Streamed characters that ended up in each tab's assistant text and reasoning segments. */
function shownChars(states: readonly State[]): number[] {
  return states.map((s) => {
    let n = 0;
    for (const m of s.messages) {
      if (m.kind !== 'assistant') continue;
      for (const seg of m.segments) if (seg.kind === 'text' || seg.kind === 'reasoning') n += seg.text.length;
    }
    return n;
  });
}

interface VariantSummary {
  runsMs: number[];
  totalMs: number;
  linesPerSecond: number;
  frameMedianMs: number;
  frameMaxMs: number;
  firstFrameMs: number;
  lastFullFrameMs: number;
  deliveries: number;
  actions: number;
  batches: number;
  batchItems: number;
}

function summarise(runs: RunResult[], work: Workload): VariantSummary {
  const best = runs.reduce((a, b) => (b.totalMs < a.totalMs ? b : a));
  const full = best.frameMs.slice(0, work.fullFrames);
  return {
    runsMs: runs.map((r) => r.totalMs),
    totalMs: best.totalMs,
    linesPerSecond: work.lines.length / (best.totalMs / 1000),
    frameMedianMs: median(full),
    frameMaxMs: Math.max(...full),
    firstFrameMs: full[0],
    lastFullFrameMs: full[full.length - 1],
    deliveries: best.deliveries,
    actions: best.actions,
    batches: best.batches,
    batchItems: best.batchItems,
  };
}

async function runBench(options: BenchOptions = {}) {
  const total = options.lines ?? 200_000;
  const deltasPerFrame = options.deltasPerFrame ?? 10_000;
  const runs = options.runs ?? 3;
  const samples = options.samples ?? 40;
  const work = generate(total, deltasPerFrame, options.seed ?? 20240611);
  // As the interface listens to rpc:event: each payload alone.
  await channel().listenPayloads(EVENT, (payload) => sink.line(payload));

  // Warm-up, and the check that every variant builds the same tab states.
  const warmRouted = runOnce(work, true);
  collectGarbage();
  const warmBaseline = runOnce(work, false);
  collectGarbage();
  const warmText = runOnce(work, true, true, work.textChunks);
  const routedStates = JSON.stringify(warmRouted.states);
  const sameStates = routedStates === JSON.stringify(warmBaseline.states) && routedStates === JSON.stringify(warmText.states);
  const shown = shownChars(warmRouted.states);
  const allText = shown.every((n, i) => n === work.streamedChars[i]);
  const warmRoutedMs = warmRouted.totalMs;
  const warmBaselineMs = warmBaseline.totalMs;

  const routedRuns: RunResult[] = [];
  const baselineRuns: RunResult[] = [];
  const textRuns: RunResult[] = [];
  const parseRuns: number[][] = [];
  const besideRuns: number[][] = [];
  const textParseRuns: number[][] = [];
  for (let r = 0; r < runs; r++) {
    for (const [list, batched, chunks] of [
      [routedRuns, true, work.chunks],
      [baselineRuns, false, work.chunks],
      [textRuns, true, work.textChunks],
    ] as const) {
      collectGarbage();
      await pause();
      const parseMs: number[] = [];
      const result = runOnce(work, batched, true, chunks as string[][], list === baselineRuns ? undefined : parseMs);
      result.states = [];
      list.push(result);
      if (list === routedRuns) besideRuns.push(parseMs);
      if (list === textRuns) textParseRuns.push(parseMs);
    }
    collectGarbage();
    await pause();
    parseRuns.push(parseFrames(work));
  }
  // The routed frame against JSON.parse of the same lines, frame by frame (full frames only).
  const routedPerFrame = fastestPerFrame(routedRuns.map((x) => x.frameMs)).slice(0, work.fullFrames);
  const parsePerFrame = fastestPerFrame(parseRuns).slice(0, work.fullFrames);
  const frameRatios = routedPerFrame.map((ms, k) => ms / parsePerFrame[k]);
  const textPerFrame = fastestPerFrame(textRuns.map((x) => x.frameMs)).slice(0, work.fullFrames);
  const textParsePerFrame = fastestPerFrame(textParseRuns).slice(0, work.fullFrames);
  const textRatios = textPerFrame.map((ms, k) => ms / textParsePerFrame[k]);
  const besidePerFrame = fastestPerFrame(besideRuns).slice(0, work.fullFrames);
  const besideRatios = routedPerFrame.map((ms, k) => ms / besidePerFrame[k]);

  // The stable figure: passes in which every frame alternates with JSON.parse of its lines
  // (before it in one pass, after it in the next), each side summed over the full frames, so
  // that a clock of whole milliseconds still measures it; the ratio of the sums, per pass.
  const passes: { routedMs: number; parseMs: number; ratio: number }[] = [];
  for (let p = 0; p < samples; p++) {
    collectGarbage();
    await pause();
    const beside: number[] = [];
    const result = runOnce(work, true, true, work.chunks, beside, p % 2 === 1);
    const routedMs = sum(result.frameMs.slice(0, work.fullFrames));
    const parsedMs = sum(beside.slice(0, work.fullFrames));
    passes.push({ routedMs, parseMs: parsedMs, ratio: routedMs / parsedMs });
  }
  const ratios = passes.map((x) => x.ratio).sort((a, b) => a - b);

  const parseMs: number[] = [];
  const readMs: number[] = [];
  const routeOnlyMs: number[] = [];
  const perDeltaRouteOnlyMs: number[] = [];
  const chunkParseMs: number[] = [];
  const deliverOnlyMs: number[] = [];
  const allChunks = work.chunks.flat();
  for (let r = 0; r < runs; r++) {
    collectGarbage();
    parseMs.push(timeLines(work.lines, (l) => JSON.parse(l)));
    collectGarbage();
    chunkParseMs.push(timeLines(allChunks, (c) => JSON.parse(c)));
    collectGarbage();
    deliverOnlyMs.push(timeLines(allChunks, (c) => channel().deliver(c)));
    collectGarbage();
    readMs.push(timeLines(work.lines, readAgentLine));
    collectGarbage();
    routeOnlyMs.push(runOnce(work, true, false).totalMs);
    collectGarbage();
    perDeltaRouteOnlyMs.push(runOnce(work, false, false).totalMs);
  }

  const routed = summarise(routedRuns, work);
  const baseline = summarise(baselineRuns, work);
  return {
    lines: work.lines.length,
    tabs: TABS.length,
    deltasPerFrame,
    fullFrames: work.fullFrames,
    frames: work.frameEnds.length,
    counts: work.counts,
    bytes: work.lines.reduce((n, l) => n + l.length, 0),
    messagesPerTab: warmRouted.states.map((s) => s.messages.length),
    sameStates,
    allText,
    crossOriginIsolated: globalThis.crossOriginIsolated === true,
    gcBetweenRuns: typeof (globalThis as { gc?: unknown }).gc === 'function',
    warmup: { routedMs: warmRoutedMs, baselineMs: warmBaselineMs },
    routed,
    baseline,
    ratio: baseline.totalMs / routed.totalMs,
    frameVsParseSummed: {
      passes: passes.length,
      framesPerPass: work.fullFrames,
      ratioMedian: median(ratios),
      ratioMin: ratios[0],
      ratioMax: ratios[ratios.length - 1],
      ratioQ1: ratios[Math.floor((ratios.length - 1) / 4)],
      ratioQ3: ratios[Math.ceil(((ratios.length - 1) * 3) / 4)],
      routedFrameMs: median(passes.map((x) => x.routedMs)) / work.fullFrames,
      parseFrameMs: median(passes.map((x) => x.parseMs)) / work.fullFrames,
      ratios: passes.map((x) => x.ratio),
    },
    frameVsParse: {
      routedMedianMs: median(routedPerFrame),
      parseMedianMs: median(parsePerFrame),
      ratioMedian: median(frameRatios),
      ratioMax: Math.max(...frameRatios),
      textMedianMs: median(textPerFrame),
      textRatioMedian: median(textRatios),
      besideMedianMs: median(besidePerFrame),
      besideRatioMedian: median(besideRatios),
    },
    reducer: reducerFigures(),
    jsonParseMs: Math.min(...parseMs),
    chunkParseMs: Math.min(...chunkParseMs),
    deliverOnlyMs: Math.min(...deliverOnlyMs),
    readAgentLineMs: Math.min(...readMs),
    routeOnlyMs: Math.min(...routeOnlyMs),
    perDeltaRouteOnlyMs: Math.min(...perDeltaRouteOnlyMs),
  };
}

// ---------------------------------------------------------------------------
// Reducer lookups on long conversations

/** A stored session of `calls` read_file calls on distinct files, one per reply. */
function sessionWithReads(calls: number): Action {
  const messages: unknown[] = [];
  for (let i = 0; i < calls; i++) {
    messages.push({ kind: 'user', text: `read ${i}` });
    messages.push({
      kind: 'assistant',
      turn: i + 1,
      segments: [{ kind: 'tool', callId: `c${i}`, name: 'read_file', args: JSON.stringify({ path: `src/dir${i % 97}/file${i}.ts` }), result: 'ok', ok: true }],
    });
  }
  const event = readAgentLine(
    JSON.stringify({ type: '$session_loaded', tabId: 'T', name: 's', messages, carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 } }),
  );
  if (event === null) throw new Error('session line refused');
  return { t: 'incoming', event };
}

/** Best time of `fn` over `runs` runs. */
function best(runs: number, fn: () => void): number {
  let min = Infinity;
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    fn();
    min = Math.min(min, performance.now() - t0);
  }
  return min;
}

/** One turn's actions: start, a call and its result, 50 deltas, the end. */
function turnActions(turn: number): Action[] {
  const events = [
    { type: 'model.turn.started', turn, model: 'm' },
    { type: 'tool.intent', turn, callId: `new${turn}`, name: 'read_file', args: '{"path":"x.ts"}' },
    { type: 'tool.result', callId: `new${turn}`, output: 'ok', ok: true },
  ].map((e): Action => ({ t: 'incoming', event: readAgentLine(JSON.stringify({ ...e, tabId: 'T' }))! }));
  const final = readAgentLine(JSON.stringify({ type: 'model.final', tabId: 'T', turn, usage: { prompt_tokens: 10 } }))!;
  const items = Array.from({ length: 50 }, () => ({ turn, channel: 'content' as const, text: 'word ' }));
  return [...events, { t: 'batch_delta', items }, { t: 'incoming', event: final }];
}

/** Milliseconds per turn, over 20 turns, on a tab that holds `loaded`. */
function turnOn(loaded: State, firstTurn: number): number {
  const turns = Array.from({ length: 21 }, (_, k) => turnActions(firstTurn + k));
  // The first turn also builds the lookup tables of the freshly loaded list: not timed, and
  // collected after where the engine lets the page ask (Chromium), so that promoting the new
  // tables does not land in the turns timed.
  let s = loaded;
  for (const a of turns[0]) s = reduce(s, a, NOW);
  collectGarbage();
  const t0 = performance.now();
  for (const actions of turns.slice(1)) for (const a of actions) s = reduce(s, a, NOW);
  return (performance.now() - t0) / 20;
}

function reducerFigures() {
  const small = sessionWithReads(2_000);
  const large = sessionWithReads(20_000);
  const loadSmallMs = best(3, () => reduce(initialState(), small, NOW));
  const loadLargeMs = best(3, () => reduce(initialState(), large, NOW));
  const short = reduce(initialState(), sessionWithReads(50), NOW);
  const long = reduce(initialState(), large, NOW);
  const turnShortMs = Math.min(turnOn(short, 100), turnOn(short, 100));
  const turnLongMs = Math.min(turnOn(long, 40_000), turnOn(long, 40_000));
  // The floor under copy-on-write: each of the five actions of a turn copies the message list
  // once, and the call copies the list of session files; the copies are kept, as states are.
  let copies: unknown[] = [];
  const copyFloorMs = best(3, () => {
    copies = [];
    for (let k = 0; k < 20; k++) {
      for (let c = 0; c < 5; c++) copies.push(long.messages.slice());
      copies.push(long.sessionFiles.slice());
    }
  }) / 20;
  // 10,000 replies that share one turn number: a delta reaches every one of them.
  const sameTurn = readAgentLine(
    JSON.stringify({
      type: '$session_loaded',
      tabId: 'T',
      name: 's',
      messages: Array.from({ length: 10_000 }, () => ({ kind: 'assistant', turn: 1, segments: [{ kind: 'text', text: 'x' }] })),
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
    }),
  )!;
  const same = reduce(initialState(), { t: 'incoming', event: sameTurn }, NOW);
  const sameTurnDeltaMs = best(5, () => reduce(same, { t: 'batch_delta', items: [{ turn: 1, channel: 'content', text: 'y' }] }, NOW));
  return {
    files: long.sessionFiles.length,
    loadSmallMs,
    loadLargeMs,
    turnShortMs,
    turnLongMs,
    copyFloorMs: copies.length > 0 ? copyFloorMs : 0,
    sameTurnDeltaMs,
  };
}

export type BenchResult = Awaited<ReturnType<typeof runBench>>;

(window as unknown as { runBench: typeof runBench }).runBench = runBench;
document.title = 'router bench ready';
