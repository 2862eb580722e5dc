// The reply as it streams in, the message copy button and the turn timer.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { DiffStats } from '../App/DiffStats';
import { countFileStats } from '../App/helpers';
import type { AssistantSegment, PendingConfirm } from '../App/types';
import { t, useLang, type TKey } from '../i18n';
import { I } from '../icons';
import { AssistantSegments } from './cards';
import { assistantCopyText, fmtElapsed } from './thread-logic';

export { fmtElapsed };

/**
 * Milliseconds since `active` last became true, refreshed every 80 ms; 0 while
 * false. A tick whose shown text (`fmtElapsed`) is unchanged keeps the value, so the
 * tab draws again only when the timer's text changes. `now` is the monotonic clock
 * (injectable for tests).
 */
export function useElapsed(active: boolean, now: () => number = () => performance.now()): number {
  const [elapsed, setElapsed] = useState(0);
  const clock = useRef(now);
  clock.current = now;
  useEffect(() => {
    if (!active) {
      setElapsed(0);
      return;
    }
    const start = clock.current();
    setElapsed(0);
    let shown = fmtElapsed(0);
    const id = setInterval(() => {
      const ms = clock.current() - start;
      const text = fmtElapsed(ms);
      if (text === shown) return;
      shown = text;
      setElapsed(ms);
    }, 80);
    return () => clearInterval(id);
  }, [active]);
  return elapsed;
}

/** A message copy button: "copied" for 1200 ms after a successful copy. */
export function CopyButton({ text, title }: { text: string; title: TKey }) {
  useLang();
  const [done, setDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    const clip = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
    if (!clip) return;
    clip.writeText(text).then(
      () => {
        setDone(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setDone(false), 1200);
      },
      () => {},
    );
  };
  return (
    <button type="button" className={done ? 'copy-btn done' : 'copy-btn'} title={t(title)} onClick={copy}>
      {done ? <I.check /> : <I.copy />}
      {done && <span>{t('markdown.copied')}</span>}
    </button>
  );
}

/** What the segment renderer receives: an assistant message's inputs. */
export interface AssistantBodyProps {
  segments: readonly AssistantSegment[];
  pending: boolean;
  pendingConfirms: readonly PendingConfirm[];
  onApproveConfirm(id: number): void;
  onRejectConfirm(id: number): void;
  onAlwaysAllowConfirm(id: number, prefix: string): void;
}

/**
 * Draws the segments of an assistant message, one element per segment (text,
 * reasoning and tool cards). Give a stable function: a new one redraws every reply.
 */
export type RenderSegments = (props: AssistantBodyProps) => ReactNode;

/** The default segment renderer: the reply cards. */
export const renderCardSegments: RenderSegments = (props) => <AssistantSegments {...props} />;

export interface AssistantMsgProps extends AssistantBodyProps {
  renderSegments: RenderSegments;
}

const NO_CONFIRMS: readonly PendingConfirm[] = [];
export { NO_CONFIRMS };

/** An assistant reply; redrawn only when one of its inputs changes. */
export const AssistantMsg = memo(function AssistantMsg(props: AssistantMsgProps) {
  const { segments, renderSegments } = props;
  const text = useMemo(() => assistantCopyText(segments), [segments]);
  return (
    <div className="msg assistant">
      <div className="body">
        {renderSegments({
          segments,
          pending: props.pending,
          pendingConfirms: props.pendingConfirms,
          onApproveConfirm: props.onApproveConfirm,
          onRejectConfirm: props.onRejectConfirm,
          onAlwaysAllowConfirm: props.onAlwaysAllowConfirm,
        })}
        {text.trim() !== '' && (
          <div className="msg-actions">
            <CopyButton text={text} title="thread.copyResponse" />
          </div>
        )}
      </div>
    </div>
  );
});

/** The files a finished reply changed; nothing while it streams or when it changed none. */
export const ReplyDiffStats = memo(function ReplyDiffStats({
  segments,
  pending,
}: {
  segments: readonly AssistantSegment[];
  pending: boolean;
}) {
  const stats = useMemo(() => (pending ? null : countFileStats(segments)), [segments, pending]);
  return stats ? <DiffStats stats={stats} /> : null;
});
