// Where replies are parsed: in the Markdown worker, so that a long parse never holds the
// page; on the page itself only where no worker can start.
import { useEffect, useState } from 'react';
import { parsedAlike, type ParsedBlock, type ReplyParse } from './markdown-blocks';

/** A view's text whole, or as what follows the first `from` characters of the text it had. */
export type WorkerRequest =
  | { view: number; text: string }
  | { view: number; from: number; more: string }
  | { view: number; drop: true };

export interface WorkerAnswer {
  view: number;
  /** The reply's blocks in order, by key. */
  keys: number[];
  /** The blocks the page does not hold yet. */
  fresh: [number, ParsedBlock][];
  sourceFrom?: number;
  error?: string;
}

export type OnParsed = (text: string, result: ReplyParse) => void;

export interface ReplyParsing {
  /**
   * The parse of `text` when it can be had at once; else `onParsed` gets it later.
   * `held`: the blocks the view shows from another parse; its next answer keeps those
   * of them that it parses alike, so they are not drawn again.
   */
  parse(view: number, text: string, onParsed: OnParsed, held?: readonly ParsedBlock[]): ReplyParse | undefined;
  /** Forgets a view that is gone. */
  drop(view: number): void;
}

type Parser = { update(text: string): ReplyParse };
let makeParser: (() => Parser) | undefined;
let loadingParser: Promise<void> | undefined;

/** Loads the parser onto the page: from then on short texts, and all where no worker runs, parse at once. */
export function loadPageParser(): Promise<void> {
  loadingParser ??= import('./markdown-parse').then((m) => {
    makeParser = () => new m.ReplyParser();
  });
  return loadingParser;
}

export function pageParserLoaded(): boolean {
  return makeParser !== undefined;
}

/**
 * Whether the page parser is in (loading it if not). Rows of replies are drawn once it
 * is, so that a short reply is drawn at its parsed height from its first frame. A parser
 * that fails to load leaves every text to the worker.
 */
export function usePageParser(): boolean {
  const [ready, setReady] = useState(pageParserLoaded);
  useEffect(() => {
    if (ready) return;
    let live = true;
    const done = () => live && setReady(true);
    loadPageParser().then(done, done);
    return () => {
      live = false;
    };
  }, [ready]);
  return ready;
}

/**
 * Texts up to this length parse on the page, at once: they are cheap, and a row is then
 * never drawn from unparsed text. Longer ones, and a long reply's growing tail, go to
 * the worker.
 */
export const PAGE_PARSE_CHARS = 8_000;

/** Short texts to the page once its parser is in, long ones to `worker`. */
export function splitParsing(worker: ReplyParsing, page: ReplyParsing, limit = PAGE_PARSE_CHARS): ReplyParsing {
  // The views parsed on the page, with their last parse.
  const onPage = new Map<number, ReplyParse | undefined>();
  return {
    parse(view, text, onParsed) {
      if (text.length <= limit && makeParser) {
        if (!onPage.has(view)) worker.drop(view);
        const result = page.parse(view, text, onParsed);
        onPage.set(view, result);
        return result;
      }
      const held = onPage.get(view)?.blocks;
      if (onPage.delete(view)) page.drop(view);
      return worker.parse(view, text, onParsed, held);
    },
    drop(view) {
      onPage.delete(view);
      page.drop(view);
      worker.drop(view);
    },
  };
}

function pageParsing(): ReplyParsing {
  const parsers = new Map<number, Parser>();
  const waiting = new Map<number, { text: string; onParsed: OnParsed }>();
  const run = (view: number, text: string): ReplyParse => {
    let parser = parsers.get(view);
    if (!parser) {
      parser = makeParser!();
      parsers.set(view, parser);
    }
    return parser.update(text);
  };
  return {
    parse(view, text, onParsed) {
      if (makeParser) return run(view, text);
      waiting.set(view, { text, onParsed });
      void loadPageParser().then(() => {
        for (const [v, w] of waiting) w.onParsed(w.text, run(v, w.text));
        waiting.clear();
      });
      return undefined;
    },
    drop(view) {
      parsers.delete(view);
      waiting.delete(view);
    },
  };
}

interface WorkerView {
  /** The text being parsed, and the newest one waiting for it. */
  busy: string | undefined;
  /** The text the worker holds for the view: a longer one is sent as what it adds. */
  posted: string | undefined;
  next: string | undefined;
  onParsed: OnParsed;
  blocks: Map<number, ParsedBlock>;
  /** Its parse held the worker too long: its texts show as their source from then on. */
  stuck: boolean;
  /** Blocks the view shows from the page's parse, kept by the next answer where it parses them alike. */
  held: readonly ParsedBlock[] | undefined;
}

/** `fresh` with each block parsed alike to one of `held` replaced by that one (each used once). */
function keepHeld(fresh: [number, ParsedBlock][], held: readonly ParsedBlock[]): [number, ParsedBlock][] {
  const bySource = new Map<string, ParsedBlock[]>();
  for (const block of held) {
    if (block.source === undefined) continue;
    const same = bySource.get(block.source);
    if (same) same.push(block);
    else bySource.set(block.source, [block]);
  }
  return fresh.map(([key, block]) => {
    const same = block.source === undefined ? undefined : bySource.get(block.source);
    const at = same ? same.findIndex((b) => parsedAlike(b, block)) : -1;
    if (!same || at < 0) return [key, block];
    return [key, same.splice(at, 1)[0]];
  });
}

/** A worker that has not answered for this long is taken to be stuck on the text it parses. */
export const PARSE_LIMIT_MS = 20_000;

const AS_SOURCE: ReplyParse = { blocks: [], sourceFrom: 0 };

export function workerParsing(start: () => Worker, fallback: () => ReplyParsing, limitMs = PARSE_LIMIT_MS): ReplyParsing {
  const views = new Map<number, WorkerView>();
  let broken: ReplyParsing | undefined;
  let worker: Worker;
  // Views in the order their texts went to the worker, which answers in that order.
  let order: number[] = [];
  // Answers still to come for texts of views dropped since: a view taken up again under the
  // same id must not take them for its own.
  const late = new Map<number, number>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = (): void => {
    clearTimeout(timer);
    timer = order.length > 0 ? setTimeout(stuck, limitMs) : undefined;
  };
  const post = (id: number, text: string): void => {
    const view = views.get(id);
    const had = view?.posted;
    worker.postMessage(
      (had !== undefined && text.length >= had.length && text.startsWith(had)
        ? { view: id, from: had.length, more: text.slice(had.length) }
        : { view: id, text }) satisfies WorkerRequest,
    );
    if (view) view.posted = text;
    order.push(id);
    if (order.length === 1) arm();
  };

  const onAnswer = (event: MessageEvent<WorkerAnswer>): void => {
    const a = event.data;
    const at = order.indexOf(a.view);
    if (at >= 0) order.splice(at, 1);
    arm();
    const stale = late.get(a.view);
    if (stale !== undefined) {
      if (stale > 1) late.set(a.view, stale - 1);
      else late.delete(a.view);
      return;
    }
    const view = views.get(a.view);
    if (!view || broken || view.stuck || view.busy === undefined) return;
    const text = view.busy;
    if (a.error) console.error('markdown parse error', a.error);
    const fresh = new Map(view.held ? keepHeld(a.fresh, view.held) : a.fresh);
    view.held = undefined;
    const blocks = a.keys.map((k) => fresh.get(k) ?? view.blocks.get(k)!);
    view.blocks = new Map(a.keys.map((k, i) => [k, blocks[i]]));
    const next = view.next;
    view.next = undefined;
    view.busy = next;
    if (next !== undefined) post(a.view, next);
    view.onParsed(text, a.sourceFrom === undefined ? { blocks } : { blocks, sourceFrom: a.sourceFrom });
  };
  // A worker that cannot start or dies hands its views to the page.
  const fail = (): void => {
    if (broken) return;
    clearTimeout(timer);
    broken = fallback();
    worker.terminate();
    for (const [id, view] of views) {
      const text = view.next ?? view.busy;
      if (text === undefined || view.stuck) continue;
      const now = broken.parse(id, text, view.onParsed);
      if (now) view.onParsed(text, now);
    }
    views.clear();
  };
  const begin = (): void => {
    worker = start();
    worker.onmessage = onAnswer;
    worker.onerror = (event) => {
      event.preventDefault();
      fail();
    };
    worker.onmessageerror = fail;
  };
  // The view whose text the worker is on shows it as source; a new worker takes the others.
  function stuck(): void {
    const held = views.get(order[0]);
    worker.terminate();
    order = [];
    late.clear();
    begin();
    for (const [id, view] of views) {
      view.blocks.clear();
      view.posted = undefined;
      const text = view.next ?? view.busy;
      view.busy = undefined;
      view.next = undefined;
      if (text === undefined) continue;
      if (view === held) {
        view.stuck = true;
        view.onParsed(text, AS_SOURCE);
      } else {
        view.busy = text;
        post(id, text);
      }
    }
  }
  begin();

  return {
    parse(id, text, onParsed, held) {
      if (broken) return broken.parse(id, text, onParsed);
      let view = views.get(id);
      if (!view) {
        view = { busy: undefined, posted: undefined, next: undefined, onParsed, blocks: new Map(), stuck: false, held: undefined };
        views.set(id, view);
      }
      if (held) view.held = held;
      if (view.stuck) return AS_SOURCE;
      view.onParsed = onParsed;
      if (view.busy === undefined) {
        view.busy = text;
        post(id, text);
      } else {
        view.next = text;
      }
      return undefined;
    },
    drop(id) {
      if (broken) {
        broken.drop(id);
        return;
      }
      if (!views.delete(id)) return;
      worker.postMessage({ view: id, drop: true } satisfies WorkerRequest);
      const pending = order.filter((v) => v === id).length;
      if (pending > 0) late.set(id, (late.get(id) ?? 0) + pending);
    },
  };
}

let workerUrl: string | URL | undefined;

/** Starts the worker from another address (a page that bundles this code itself). */
export function setWorkerAddress(url: string | URL): void {
  workerUrl = url;
  parsing = undefined;
}

function startWorker(): Worker {
  if (workerUrl !== undefined) return new Worker(workerUrl);
  return new Worker(new URL('./markdown-worker.ts', import.meta.url));
}

let parsing: ReplyParsing | undefined;

/** The page's reply parsing: the worker where one starts, else the page itself. */
export function replyParsing(): ReplyParsing {
  if (parsing) return parsing;
  try {
    parsing = typeof Worker !== 'undefined' ? splitParsing(workerParsing(startWorker, pageParsing), pageParsing()) : pageParsing();
  } catch {
    parsing = pageParsing();
  }
  return parsing;
}

type Escaper = (text: string) => string;
let escaper: Escaper | undefined;
let loadingEscaper: Promise<Escaper> | undefined;

/** The export's escape of raw HTML, once loaded (it needs the parser on the page). */
export function rawHtmlEscaper(): Escaper | undefined {
  return escaper;
}

export function loadRawHtmlEscaper(): Promise<Escaper> {
  loadingEscaper ??= import('./markdown-parse').then((m) => (escaper = m.escapeRawHtml));
  return loadingEscaper;
}
