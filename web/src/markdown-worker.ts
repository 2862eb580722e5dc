// The Markdown worker: parses the replies the page hands it, off the page's thread. A block
// the page already holds is answered by its key only.
import type { ParsedBlock } from './markdown-blocks';
import { ReplyParser } from './markdown-parse';
import type { WorkerAnswer, WorkerRequest } from './markdown-service';

interface View {
  parser: ReplyParser;
  /** The view's text as last sent. */
  text: string;
  /** Keys of the blocks of the last answer: the page holds those. */
  sent: Map<ParsedBlock, number>;
}

const views = new Map<number, View>();
let nextKey = 1;

function answer(view: View, id: number): WorkerAnswer {
  const { blocks, sourceFrom } = view.parser.update(view.text);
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
  return { view: id, keys, fresh, sourceFrom };
}

self.onmessage = (event: MessageEvent<WorkerRequest>): void => {
  const request = event.data;
  if ('drop' in request) {
    views.delete(request.view);
    return;
  }
  let view = views.get(request.view);
  const text = 'text' in request ? request.text : (view?.text ?? '').slice(0, request.from) + request.more;
  if (!view) {
    view = { parser: new ReplyParser(), text, sent: new Map() };
    views.set(request.view, view);
  }
  view.text = text;
  let reply: WorkerAnswer;
  try {
    reply = answer(view, request.view);
  } catch (error) {
    // The page shows the text as its source; the next text starts a fresh parse.
    view.parser = new ReplyParser();
    view.sent = new Map();
    reply = { view: request.view, keys: [], fresh: [], sourceFrom: 0, error: String(error) };
  }
  self.postMessage(reply);
};
