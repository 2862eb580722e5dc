// The Markdown worker: parses the replies the page hands it, off the page's thread. A block
// the page already holds is answered by its key only.
import type { ParsedBlock } from './markdown-blocks';
import { ReplyParser } from './markdown-parse';
import type { WorkerAnswer, WorkerRequest } from './markdown-service';

interface View {
  parser: ReplyParser;
  /** Keys of the blocks of the last answer: the page holds those. */
  sent: Map<ParsedBlock, number>;
}

const views = new Map<number, View>();
let nextKey = 1;

function answer(request: Extract<WorkerRequest, { text: string }>): WorkerAnswer {
  let view = views.get(request.view);
  if (!view) {
    view = { parser: new ReplyParser(), sent: new Map() };
    views.set(request.view, view);
  }
  const { blocks, sourceFrom } = view.parser.update(request.text);
  const sent = new Map<ParsedBlock, number>();
  const keys: number[] = [];
  const fresh: [number, ParsedBlock][] = [];
  for (const block of blocks) {
    let key = view.sent.get(block);
    if (key === undefined) {
      key = nextKey++;
      fresh.push([key, block]);
    }
    sent.set(block, key);
    keys.push(key);
  }
  view.sent = sent;
  return { view: request.view, text: request.text, keys, fresh, sourceFrom };
}

self.onmessage = (event: MessageEvent<WorkerRequest>): void => {
  const request = event.data;
  if ('drop' in request) {
    views.delete(request.view);
    return;
  }
  let reply: WorkerAnswer;
  try {
    reply = answer(request);
  } catch (error) {
    // The page shows the text as its source; the next text starts a fresh parse.
    views.delete(request.view);
    reply = { view: request.view, text: request.text, keys: [], fresh: [], sourceFrom: 0, error: String(error) };
  }
  self.postMessage(reply);
};
