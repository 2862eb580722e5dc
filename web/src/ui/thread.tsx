// The transcript: the scrolling column of a tab's conversation. It draws the
// frames and rows; what goes inside a reply, the approval cards and the plan
// come in through render props from the tab controller.
import {
  Fragment,
  memo,
  useCallback,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
} from 'react';
import { observeElementRect, useVirtualizer, type Rect, type Virtualizer } from '@tanstack/react-virtual';
import type { ActivePlan, ChatMessage, ErrorMessage, PendingConfirm } from '../App/types';
import { t, useLang } from '../i18n';
import { I } from '../icons';
import { AssistantMsg, CopyButton, NO_CONFIRMS, ReplyDiffStats, renderCardSegments, type RenderSegments } from './live';
import {
  estimateRowHeight,
  hasOpenShellCall,
  orderPendingRequests,
  pendingRequestKey,
  type PendingLists,
  type PendingRequest,
  RowBuilder,
  type ThreadRow,
  turnRowIndex,
} from './thread-logic';
import { readSavedOffset, useAutoScroll, useScrollOffsetSaver } from './useAutoScroll';
import { usePageParser } from '../markdown-service';

export function TurnDivider({ label }: { label: string }) {
  return (
    <div className="turn-divider">
      <span>{label}</span>
      <span className="line" />
    </div>
  );
}

export interface UserMsgProps {
  text: string;
  onEdit?: (text: string) => void;
}

/** The user's bubble; redrawn only when an input or the language changes. */
export const UserMsg = memo(function UserMsg({ text, onEdit }: UserMsgProps) {
  useLang();
  return (
    <div className="msg user">
      <div className="body">
        <div className="msg-text" style={{ whiteSpace: 'pre-wrap' }}>
          {text}
        </div>
        <div className="msg-actions">
          {onEdit && (
            <button type="button" className="edit-btn" title={t('thread.editMessage')} onClick={() => onEdit(text)}>
              <I.pencil />
            </button>
          )}
          <CopyButton text={text} title="thread.copyMessage" />
        </div>
      </div>
    </div>
  );
});

export const ErrorCard = memo(function ErrorCard({
  error,
  onDismiss,
}: {
  error: ErrorMessage;
  onDismiss: (id: string) => void;
}) {
  useLang();
  const tone = error.recoverable ? 'var(--tone-warn)' : 'var(--tone-err)';
  return (
    <div
      className="warn-card"
      data-recoverable={error.recoverable ? 'true' : 'false'}
      style={{
        borderColor: tone,
        background: error.recoverable ? 'var(--warn-soft, var(--danger-soft))' : 'var(--danger-soft)',
      }}
    >
      <span className="ico" style={{ color: tone }}>
        <I.warn />
      </span>
      <div className="body">
        <div className="tt">{error.recoverable ? t('app.warningLabel') : t('app.errorLabel')}</div>
        <div className="ds">{error.message}</div>
      </div>
      <button
        type="button"
        className="warn-card-dismiss"
        title={t('app.dismissError')}
        aria-label={t('app.dismissError')}
        style={{ color: tone }}
        onClick={() => onDismiss(error.id)}
      >
        <I.x />
      </button>
    </div>
  );
});

export function SysEventRow({ text }: { text: string }) {
  return (
    <div className="sys-event-row" title={text}>
      <span className="line" />
      <span className="label">{text}</span>
      <span className="line" />
    </div>
  );
}

export function StatusRow({ text }: { text: string }) {
  return (
    <div className="status-row" style={{ whiteSpace: 'pre-wrap' }}>
      {text}
    </div>
  );
}

/** Handlers that keep their identity for the thread's life. */
interface RowHandlers {
  onDismissError(id: string): void;
  onApproveConfirm(id: number): void;
  onRejectConfirm(id: number): void;
  onAlwaysAllowConfirm(id: number, prefix: string): void;
}

interface RowProps {
  row: ThreadRow;
  /** The pending confirmations for a reply that may own one, else an empty constant. */
  confirms: readonly PendingConfirm[];
  renderSegments: RenderSegments;
  onEditMessage?: (text: string) => void;
  handlers: RowHandlers;
}

const Row = memo(function Row({ row, confirms, renderSegments, onEditMessage, handlers }: RowProps) {
  const m: ChatMessage = row.message;
  switch (m.kind) {
    case 'user':
      return (
        <div data-turn={m.turn}>
          {row.divider !== undefined && <TurnDivider label={row.divider} />}
          <UserMsg text={m.text} onEdit={onEditMessage} />
        </div>
      );
    case 'assistant': {
      // A part of a long reply: the copy button and the file stats go with its last part.
      const part = row.part;
      const last = !part || part.last;
      return (
        <>
          <AssistantMsg
            segments={part ? part.segments : m.segments}
            pending={m.pending && last}
            pendingConfirms={confirms}
            renderSegments={renderSegments}
            copySegments={part ? (last ? m.segments : null) : undefined}
            onApproveConfirm={handlers.onApproveConfirm}
            onRejectConfirm={handlers.onRejectConfirm}
            onAlwaysAllowConfirm={handlers.onAlwaysAllowConfirm}
          />
          {last && <ReplyDiffStats segments={m.segments} pending={m.pending} />}
        </>
      );
    }
    case 'error':
      return <ErrorCard error={m} onDismiss={handlers.onDismissError} />;
    case 'warning':
      return <SysEventRow text={m.text} />;
    case 'status':
      return <StatusRow text={m.text} />;
  }
}, rowPropsEqual);

// Row objects are rebuilt with the list; what matters is the message they hold.
function rowPropsEqual(a: RowProps, b: RowProps): boolean {
  const pa = a.row.part;
  const pb = b.row.part;
  // A part that is not the last draws only its own segments.
  const sameMessage =
    a.row.message === b.row.message ||
    (pa !== undefined && pb !== undefined && !pa.last && !pb.last && pa.segments === pb.segments);
  return (
    sameMessage &&
    pa?.segments === pb?.segments &&
    pa?.last === pb?.last &&
    a.row.divider === b.row.divider &&
    a.confirms === b.confirms &&
    a.renderSegments === b.renderSegments &&
    a.onEditMessage === b.onEditMessage &&
    a.handlers === b.handlers
  );
}

export interface ThreadProps extends PendingLists {
  messages: readonly ChatMessage[];
  activePlan: ActivePlan | null;
  busy: boolean;
  ready: boolean;
  /** Session whose scroll offset is restored at mount and saved while it is current. */
  currentSession?: string;
  /** `settings.showSystemEvents`; warnings are hidden only when this is false. */
  showSystemEvents?: boolean;
  /** Draws the segments inside each reply (default: the reply cards); keep its identity stable. */
  renderSegments?: RenderSegments;
  /** Draws one open request's approval card; the thread orders and keys them. */
  renderApproval(request: PendingRequest): ReactNode;
  /** Draws the plan banner and the plan's task card while a plan is active. */
  renderActivePlan?: (plan: ActivePlan) => ReactNode;
  /** Shown instead of messages while the conversation is empty. */
  welcome?: ReactNode;
  /** Puts a user message back into the composer; no edit button without it. */
  onEditMessage?: (text: string) => void;
  onDismissError(id: string): void;
  onApproveConfirm(id: number): void;
  onRejectConfirm(id: number): void;
  onAlwaysAllowConfirm(id: number, prefix: string): void;
  /** Receives the scroll element, null when it goes away. */
  onScrollElement?: (el: HTMLDivElement | null) => void;
  /** Filled with the transcript's navigation while it is mounted (the jump bar uses it). */
  navRef?: Ref<ThreadNav>;
}

/** What the transcript offers the controls beside it. */
export interface ThreadNav {
  /** Unpins and brings the first element of `turn` to the top of the view. */
  scrollToTurn(turn: number): void;
}

const NO_ROWS: ThreadRow[] = [];

/** The gap between rows, as the stylesheet sets it on the inner column. */
const ROW_GAP = 28;
/** A reply's segments are this far apart; its parts join at that gap, not at the row gap. */
const SEGMENT_GAP = 8;
/** How far a joined part reaches up into the gap before it; its measured height is less by that. */
const JOIN_OVERLAP = ROW_GAP - SEGMENT_GAP;
const JOINED_STYLE = { marginTop: -JOIN_OVERLAP };
/** Rows drawn beyond each edge of the view. */
const OVERSCAN = 4;
/** A smooth jump only within this many view heights; farther ones land at once. */
const SMOOTH_JUMP_VIEWS = 3;

// A row is measured only while the transcript is laid out; a hidden tab keeps
// the sizes it has (or the estimates), so it never takes every row for zero.
function measureRow(el: Element, _entry: ResizeObserverEntry | undefined, v: Virtualizer<HTMLDivElement, Element>): number {
  const scroller = v.scrollElement;
  const index = Number((el as HTMLElement).dataset.index);
  if (!scroller || scroller.clientHeight === 0) {
    const key = v.options.getItemKey(index);
    return v.itemSizeCache.get(key) ?? v.options.estimateSize(index);
  }
  const height = (el as HTMLElement).getBoundingClientRect().height;
  return (el as HTMLElement).dataset.joined === undefined ? height : height - JOIN_OVERLAP;
}

// While the transcript is not laid out (a hidden tab), the window is sized by
// the page, so loading a session in the background draws a screenful only.
function observeRect(v: Virtualizer<HTMLDivElement, Element>, cb: (rect: Rect) => void) {
  return observeElementRect(v, (rect) => {
    cb(rect.height > 0 ? rect : { width: rect.width, height: typeof window === 'undefined' ? 800 : window.innerHeight || 800 });
  });
}

function ThreadView(props: ThreadProps) {
  useLang();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const innerRef = useRef<HTMLDivElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const sessionRef = useRef(props.currentSession);
  sessionRef.current = props.currentSession;

  // A stable ref callback: an inline `onScrollElement` must not detach and
  // reattach the element on every render.
  const onScrollElementRef = useRef(props.onScrollElement);
  onScrollElementRef.current = props.onScrollElement;
  const setScrollEl = useCallback((el: HTMLDivElement | null) => {
    scrollRef.current = el;
    onScrollElementRef.current?.(el);
  }, []);

  const messagesRef = useRef(props.messages);
  messagesRef.current = props.messages;
  // An empty tab without a session may still be waiting for its session.
  const restore = useCallback(
    () => (sessionRef.current === undefined && messagesRef.current.length === 0 ? undefined : readSavedOffset(sessionRef.current)),
    [],
  );
  const virtualRef = useRef<Virtualizer<HTMLDivElement, Element> | null>(null);
  // Until the first placement has been drawn, rows measured above the view do
  // not move it: a restored offset shows what it showed when it was saved.
  const onPlaced = useCallback(() => {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (virtualRef.current) virtualRef.current.shouldAdjustScrollPositionOnItemSizeChange = undefined;
      }),
    );
  }, []);
  const { showJumpButton, scrollToBottom, unpin, isPinned } = useAutoScroll(scrollRef, innerRef, props.busy, restore, onPlaced);
  useScrollOffsetSaver(scrollRef, props.currentSession);

  const rowBuilder = useRef<RowBuilder | null>(null);
  rowBuilder.current ??= new RowBuilder();
  // Rows wait for the page's parser, so that none is placed at the height of unparsed text.
  const parserReady = usePageParser();
  const built = rowBuilder.current.build(props.messages, props.showSystemEvents);
  const rows = parserReady ? built : NO_ROWS;
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  // Stable, so that the list's measurements are rebuilt only when the rows change.
  const estimateSize = useCallback((i: number) => estimateRowHeight(rowsRef.current[i]), []);
  const getItemKey = useCallback((i: number) => rowsRef.current[i].key, []);
  const requests = useMemo(
    () => orderPendingRequests(props),
    [
      props.pendingPlans,
      props.pendingCheckpoints,
      props.pendingRevisions,
      props.pendingConfirms,
      props.pendingPathAccess,
      props.pendingChoices,
    ],
  );

  // Where the list starts inside the scrolled content (the padding and the plan above it).
  const [scrollMargin, setScrollMargin] = useState(0);
  const marginRef = useRef(0);

  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    getItemKey,
    measureElement: measureRow,
    observeElementRect: observeRect,
    overscan: OVERSCAN,
    gap: ROW_GAP,
    scrollMargin,
  });
  if (virtualRef.current === null) {
    virtualRef.current = virtualizer;
    virtualizer.shouldAdjustScrollPositionOnItemSizeChange = () => false;
  }
  // New rows in a view that follows the bottom are drawn from the bottom at
  // once, not first from where the view was.
  // A row that only grows (a streamed delta) is followed by the size observer in its frame:
  // reading the layout here would lay the growing row out once more per delta.
  const placedCount = useRef(rows.length);
  const pinnedToNewRows = placedCount.current !== rows.length && isPinned();
  placedCount.current = rows.length;
  if (pinnedToNewRows) virtualizer.scrollOffset = Math.max(0, virtualizer.getTotalSize() + scrollMargin - (virtualizer.scrollRect?.height ?? 0));
  useLayoutEffect(() => {
    if (!pinnedToNewRows) return;
    const el = scrollRef.current;
    if (el && el.clientHeight > 0) el.scrollTop = el.scrollHeight;
  });
  // Where the list starts: measured when what is drawn above it changes, not on every render.
  const hasRows = rows.length > 0;
  const headRef = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const list = listRef.current;
    if (!el || !list) return;
    const measure = (): void => {
      if (el.clientHeight === 0) return;
      const top = Math.round(list.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop);
      if (top === marginRef.current) return;
      marginRef.current = top;
      setScrollMargin(top);
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    // Observers run after layout, so their reads cost no layout of their own.
    const observer = new ResizeObserver(measure);
    for (const target of [el, list, headRef.current]) if (target) observer.observe(target);
    return () => observer.disconnect();
  }, [hasRows, props.activePlan !== null, props.messages.length === 0]);

  // The answer and dismiss callbacks are read at call time, so new identities
  // from the controller do not redraw every row.
  const latest = useRef(props);
  latest.current = props;
  const handlers = useMemo<RowHandlers>(
    () => ({
      onDismissError: (id) => latest.current.onDismissError(id),
      onApproveConfirm: (id) => latest.current.onApproveConfirm(id),
      onRejectConfirm: (id) => latest.current.onRejectConfirm(id),
      onAlwaysAllowConfirm: (id, prefix) => latest.current.onAlwaysAllowConfirm(id, prefix),
    }),
    [],
  );
  const editStable = useCallback((text: string) => latest.current.onEditMessage?.(text), []);
  const onEdit = props.onEditMessage ? editStable : undefined;

  useImperativeHandle(
    props.navRef,
    () => ({
      scrollToTurn(turn) {
        const el = scrollRef.current;
        const index = turnRowIndex(rowsRef.current, turn);
        if (!el || index < 0) return;
        unpin();
        const target = el.querySelector<HTMLElement>(`[data-index="${index}"]`);
        if (target) {
          const top = el.scrollTop + target.getBoundingClientRect().top - el.getBoundingClientRect().top;
          if (Math.abs(top - el.scrollTop) <= SMOOTH_JUMP_VIEWS * el.clientHeight) {
            if (typeof el.scrollTo === 'function') el.scrollTo({ top, behavior: 'smooth' });
            else el.scrollTop = top;
            return;
          }
        }
        virtualizer.scrollToIndex(index, { align: 'start' });
      },
    }),
    [unpin, virtualizer],
  );

  const items = virtualizer.getVirtualItems();
  const offset = items.length > 0 ? items[0].start - scrollMargin : 0;
  const renderSegments = props.renderSegments ?? renderCardSegments;

  return (
    // Focusable by a click, so that the keys scroll it in every engine.
    <div className="thread" ref={setScrollEl} tabIndex={-1}>
      <div className="thread-inner" ref={innerRef}>
        {props.activePlan && props.renderActivePlan && (
          <div className="thread-head" ref={headRef}>{props.renderActivePlan(props.activePlan)}</div>
        )}
        {props.messages.length === 0 && props.welcome}
        {rows.length > 0 && (
          <div className="thread-rows" ref={listRef} style={{ height: virtualizer.getTotalSize() }}>
            <div className="thread-window" style={{ transform: `translateY(${offset}px)` }}>
              {items.map((item) => {
                const row = rows[item.index];
                return (
                  <div
                    key={item.key}
                    className="thread-row"
                    data-index={item.index}
                    data-joined={row.part?.joined || undefined}
                    style={row.part?.joined ? JOINED_STYLE : undefined}
                    ref={virtualizer.measureElement}
                  >
                    <Row
                      row={row}
                      renderSegments={renderSegments}
                      onEditMessage={onEdit}
                      handlers={handlers}
                      confirms={
                        row.message.kind === 'assistant' && hasOpenShellCall(row.part?.segments ?? row.message.segments)
                          ? props.pendingConfirms
                          : NO_CONFIRMS
                      }
                    />
                  </div>
                );
              })}
            </div>
          </div>
        )}
        {requests.map((r) => (
          <Fragment key={pendingRequestKey(r)}>{props.renderApproval(r)}</Fragment>
        ))}
        {!props.ready && (
          <div
            className="thread-connecting"
            style={{ color: 'var(--muted)', fontFamily: 'var(--font-mono)', fontSize: 11, padding: 12 }}
          >
            {t('app.connecting')}
          </div>
        )}
      </div>
      {showJumpButton && (
        <button
          type="button"
          className="thread-jump-bottom"
          title={t('app.jumpToBottom')}
          aria-label={t('app.jumpToBottom')}
          onClick={() => scrollToBottom(true)}
        >
          <I.chev />
        </button>
      )}
    </div>
  );
}

/**
 * The transcript. Only the rows near the view are drawn; the others keep a
 * reserved height (their measured one once drawn). Redrawn only when an input
 * changes: keep callbacks and render props stable.
 */
export const Thread = memo(ThreadView);
