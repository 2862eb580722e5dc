// The streamed reply drawn by one layer of the transcript at a time, for the stream case's
// variants: the Markdown component alone, with the follow scroll, and the transcript's list
// with one streaming message. Each mounts in the same fixed box over the page as the
// one-text-node baseline and gets the reply's whole text so far at each animation frame,
// as the router hands it over; React draws it in its scheduled render, as in the tab.
import { useRef, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import type { ChatMessage } from '../../web/src/App/types';
import { Markdown } from '../../web/src/Markdown';
import { loadMath } from '../../web/src/markdown-math';
import { loadPageParser, setWorkerAddress } from '../../web/src/markdown-service';
import { Thread } from '../../web/src/ui/thread';
import { useAutoScroll } from '../../web/src/ui/useAutoScroll';

export type Layer = 'markdown' | 'follow' | 'list';

/** The box every variant draws in: the baseline's. */
export const HOST_STYLE = 'position:fixed;inset:40px;overflow:auto;z-index:9999;background:#fff';

function Alone({ text }: { text: string }): ReactElement {
  return (
    <div className="msg-text">
      <Markdown source={text} />
    </div>
  );
}

function Followed({ text, host }: { text: string; host: HTMLElement }): ReactElement {
  const scrollRef = useRef<HTMLElement | null>(host);
  const innerRef = useRef<HTMLDivElement | null>(null);
  useAutoScroll(scrollRef, innerRef, true);
  return (
    <div className="msg-text" ref={innerRef}>
      <Markdown source={text} />
    </div>
  );
}

const NONE: readonly never[] = [];
const noop = (): void => {};
const noApproval = (): null => null;
const USER: ChatMessage = { kind: 'user', text: 'stream it', clientId: 'u-layer', turn: 1 };

function List({ text }: { text: string }): ReactElement {
  // A new message and segment list per change, as the reducer makes them.
  const messages: ChatMessage[] = [USER, { kind: 'assistant', turn: 1, pending: true, segments: [{ kind: 'text', text }] }];
  return (
    <Thread
      messages={messages}
      activePlan={null}
      busy
      ready
      pendingPlans={NONE}
      pendingCheckpoints={NONE}
      pendingRevisions={NONE}
      pendingConfirms={NONE}
      pendingPathAccess={NONE}
      pendingChoices={NONE}
      renderApproval={noApproval}
      onDismissError={noop}
      onApproveConfirm={noop}
      onRejectConfirm={noop}
      onAlwaysAllowConfirm={noop}
    />
  );
}

let prepared: Promise<unknown> | undefined;
/** The bundled Markdown's worker (the interface's own asset) and page parser, once. */
export function prepareLayers(worker: string): Promise<unknown> {
  prepared ??= (setWorkerAddress(new URL(worker, location.href)), Promise.all([loadPageParser(), loadMath()]));
  return prepared;
}

/** Mounts `layer`; `update` hands it the text so far, `done` takes it away. */
export function mountLayer(layer: Layer): { host: HTMLElement; update(text: string): void; done(): void } {
  const host = document.createElement('div');
  host.style.cssText = layer === 'list' ? `${HOST_STYLE};overflow:hidden;display:flex;flex-direction:column;--thread-max-width:920px` : HOST_STYLE;
  document.body.appendChild(host);
  const root = createRoot(host);
  const draw = (text: string): ReactElement =>
    layer === 'markdown' ? <Alone text={text} /> : layer === 'follow' ? <Followed text={text} host={host} /> : <List text={text} />;
  root.render(draw(''));
  return {
    host,
    update: (text) => root.render(draw(text)),
    done: () => {
      root.unmount();
      host.remove();
    },
  };
}
