import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ParsedBlock, ReplyParse } from '../src/markdown-blocks';
import { ReplyParser } from '../src/markdown-parse';
import { loadPageParser, splitParsing, workerParsing, type ReplyParsing, type WorkerAnswer, type WorkerRequest } from '../src/markdown-service';

/** A stand-in worker that records what it is sent and answers when told to. */
class FakeWorker {
  static all: FakeWorker[] = [];
  sent: WorkerRequest[] = [];
  terminated = false;
  onmessage: ((e: MessageEvent<WorkerAnswer>) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  constructor() {
    FakeWorker.all.push(this);
  }
  postMessage(m: WorkerRequest): void {
    this.sent.push(m);
  }
  terminate(): void {
    this.terminated = true;
  }
  answer(view: number): void {
    this.onmessage?.({ data: { view, keys: [], fresh: [] } } as unknown as MessageEvent<WorkerAnswer>);
  }
}

const noFallback = (): ReplyParsing => {
  throw new Error('no fallback expected');
};

afterEach(() => {
  FakeWorker.all = [];
  vi.useRealTimers();
});

describe('worker parsing', () => {
  it('keeps one text per view in flight and sends the newest when the answer comes', () => {
    const parsing = workerParsing(() => new FakeWorker() as unknown as Worker, noFallback);
    const got: string[] = [];
    const on = (text: string): void => void got.push(text);
    expect(parsing.parse(1, 'a', on)).toBeUndefined();
    parsing.parse(1, 'ab', on);
    parsing.parse(1, 'abc', on);
    const [w] = FakeWorker.all;
    expect(w.sent).toEqual([{ view: 1, text: 'a' }]);
    w.answer(1);
    // A text that extends the one the worker holds goes as what it adds.
    expect(w.sent).toEqual([{ view: 1, text: 'a' }, { view: 1, from: 1, more: 'bc' }]);
    w.answer(1);
    expect(got).toEqual(['a', 'abc']);
  });

  it('a view dropped and taken up again waits for the answer to its new text', () => {
    const parsing = workerParsing(() => new FakeWorker() as unknown as Worker, noFallback);
    const got: string[] = [];
    parsing.parse(1, 'a long text', () => void got.push('old'));
    parsing.drop(1);
    parsing.parse(1, 'new', (t) => void got.push(t));
    const [w] = FakeWorker.all;
    w.answer(1);
    expect(got).toEqual([]);
    w.answer(1);
    expect(got).toEqual(['new']);
  });

  it('a worker stuck on one reply shows that reply as source and a new worker takes the others', () => {
    vi.useFakeTimers();
    const parsing = workerParsing(() => new FakeWorker() as unknown as Worker, noFallback, 1000);
    const got: [number, string, ReplyParse][] = [];
    parsing.parse(1, 'hard', (t, r) => void got.push([1, t, r]));
    parsing.parse(2, 'easy', (t, r) => void got.push([2, t, r]));
    parsing.parse(2, 'easy more', (t, r) => void got.push([2, t, r]));
    vi.advanceTimersByTime(1500);
    const [first, second] = FakeWorker.all;
    expect(first.terminated).toBe(true);
    expect(got).toEqual([[1, 'hard', { blocks: [], sourceFrom: 0 }]]);
    expect(second.sent).toEqual([{ view: 2, text: 'easy more' }]);
    second.answer(2);
    expect(got[1]).toEqual([2, 'easy more', { blocks: [] }]);
    // The stuck reply is not parsed again.
    expect(parsing.parse(1, 'hard and more', () => {})).toEqual({ blocks: [], sourceFrom: 0 });
    expect(second.sent).toHaveLength(1);
    // An answering worker is never taken for stuck.
    vi.advanceTimersByTime(5000);
    expect(second.terminated).toBe(false);
  });
});

describe('page and worker', () => {
  it('parses short texts on the page at once and hands a text to the worker once it grows long', async () => {
    await loadPageParser();
    const worker = workerParsing(() => new FakeWorker() as unknown as Worker, noFallback);
    const page: ReplyParsing = { parse: (_v, text) => ({ blocks: [], sourceFrom: text.length }), drop: vi.fn() };
    const parsing = splitParsing(worker, page, 10);
    const [w] = FakeWorker.all;
    expect(parsing.parse(1, 'short', () => {})).toEqual({ blocks: [], sourceFrom: 5 });
    expect(w.sent).toEqual([]);
    const got: string[] = [];
    expect(parsing.parse(1, 'short and longer', (t) => void got.push(t))).toBeUndefined();
    expect(page.drop).toHaveBeenCalledWith(1);
    expect(w.sent).toEqual([{ view: 1, text: 'short and longer' }]);
    // Back to a short text (an edit): the worker's late answer for the view is dropped.
    expect(parsing.parse(1, 'edited', () => {})).toEqual({ blocks: [], sourceFrom: 6 });
    expect(w.sent.at(-1)).toEqual({ view: 1, drop: true });
    w.answer(1);
    expect(got).toEqual([]);
  });
});

describe('handing a reply from the page to the worker', () => {
  /** A worker that parses as the real one does, in this thread, when told to answer. */
  class ParsingWorker extends FakeWorker {
    private parser = new ReplyParser();
    private text = '';
    private sentKeys = new Map<ParsedBlock, number>();
    private key = 1;
    reply(): void {
      const m = this.sent.at(-1)!;
      if ('drop' in m) return;
      this.text = 'text' in m ? m.text : this.text.slice(0, m.from) + m.more;
      const { blocks } = this.parser.update(this.text);
      const keys: number[] = [];
      const fresh: [number, ParsedBlock][] = [];
      const sent = new Map<ParsedBlock, number>();
      for (const b of blocks) {
        let k = this.sentKeys.get(b);
        if (k === undefined) {
          k = this.key++;
          // The page gets a copy, as from a real worker.
          fresh.push([k, structuredClone(b)]);
        }
        sent.set(b, k);
        keys.push(k);
      }
      this.sentKeys = sent;
      this.onmessage?.({ data: { view: m.view, keys, fresh } } as unknown as MessageEvent<WorkerAnswer>);
    }
  }

  const pageParsing = (): ReplyParsing => {
    const parsers = new Map<number, ReplyParser>();
    return {
      parse(view, text) {
        if (!parsers.has(view)) parsers.set(view, new ReplyParser());
        return parsers.get(view)!.update(text);
      },
      drop: (view) => void parsers.delete(view),
    };
  };

  it.each([
    ['paragraphs and a fence', 'One.\n\n```ts\nconst a = 1;\n```\n\nTwo.\n\n', 'Three and more words.', [true, true, true, false]],
    ['two rules alike', '---\n\n---\n\nEnd', ' of it.', [true, true, false]],
    // A definition further on gives the first block a label: it parses anew.
    ['a label defined later', 'See [a] here.\n\nTwo.\n\n', '[a]: https://example.com', [false, true, false]],
  ])('keeps the blocks the page drew where the worker parses them alike: %s', async (_name, head, more, kept) => {
    await loadPageParser();
    const worker = workerParsing(() => new ParsingWorker() as unknown as Worker, noFallback);
    const parsing = splitParsing(worker, pageParsing(), head.length);
    const onPage = parsing.parse(1, head, () => {})!;
    let answer: ReplyParse | undefined;
    expect(parsing.parse(1, head + more, (_t, r) => (answer = r))).toBeUndefined();
    (FakeWorker.all[0] as ParsingWorker).reply();
    const whole = new ReplyParser().update(head + more);
    expect(answer!.blocks).toEqual(whole.blocks);
    expect(answer!.blocks.map((b, i) => onPage.blocks[i] === b)).toEqual(kept);
    expect(new Set(answer!.blocks).size).toBe(answer!.blocks.length);
  });
});
