import { memo, useCallback, useEffect, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import type { AssistantSegment, ErrorMessage, PendingConfirm } from '../../App/types';
import { t, useLang } from '../../i18n';
import { I } from '../../icons';
import { assistantCopyText } from '../cards-logic';
import { AssistantSegments, type ConfirmCallbacks } from './assistant-segments';

const COPIED_MS = 1200;

/** Copies a text; `done` is true for 1200 ms after a successful copy. A failing clipboard changes nothing. */
function useCopy(): [boolean, (text: string) => void] {
  const [done, setDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = useCallback((text: string) => {
    let pending: Promise<void>;
    try {
      pending = navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    pending.then(
      () => {
        clearTimeout(timer.current);
        setDone(true);
        timer.current = setTimeout(() => setDone(false), COPIED_MS);
      },
      () => undefined,
    );
  }, []);
  return [done, copy];
}

function CopyButton({ text, title }: { text: string; title: string }): ReactElement {
  const [done, copy] = useCopy();
  return (
    <button type="button" className={done ? 'copy-btn done' : 'copy-btn'} title={title} onClick={() => copy(text)}>
      {done ? <I.check size={12} /> : <I.copy size={12} />}
      {done && <span>{t('markdown.copied')}</span>}
    </button>
  );
}

export interface UserMsgProps {
  text: string;
  onEdit?: (text: string) => void;
}

function UserMsgView({ text, onEdit }: UserMsgProps): ReactElement {
  useLang();
  return (
    <div className="msg user">
      <div className="msg-text" style={{ whiteSpace: 'pre-wrap' }}>
        {text}
      </div>
      <div className="msg-actions">
        {onEdit !== undefined && (
          <button type="button" className="edit-btn" title={t('thread.editMessage')} onClick={() => onEdit(text)}>
            <I.pencil size={12} />
          </button>
        )}
        <CopyButton text={text} title={t('thread.copyMessage')} />
      </div>
    </div>
  );
}

/** The user's bubble: plain text with its line breaks kept. */
export const UserMsg = memo(UserMsgView);

export interface AssistantMsgProps extends ConfirmCallbacks {
  segments: readonly AssistantSegment[];
  pending: boolean;
  pendingConfirms: readonly PendingConfirm[];
}

function AssistantMsgView(props: AssistantMsgProps): ReactElement {
  useLang();
  const text = assistantCopyText(props.segments);
  return (
    <div className="msg assistant">
      <AssistantSegments {...props} />
      {text.trim() !== '' && (
        <div className="msg-actions">
          <CopyButton text={text} title={t('thread.copyResponse')} />
        </div>
      )}
    </div>
  );
}

/** A reply: its segments as cards and text, and a copy button for its text. */
export const AssistantMsg = memo(AssistantMsgView);

/** An agent error; a recoverable one reads as a warning. */
export function ErrorCard({
  message,
  onDismiss,
}: {
  message: ErrorMessage;
  onDismiss: (id: string) => void;
}): ReactElement {
  const recoverable = message.recoverable === true;
  const tone = recoverable ? 'var(--tone-warn)' : 'var(--tone-err)';
  const style: CSSProperties = {
    borderColor: tone,
    background: recoverable ? 'var(--warn-soft, var(--danger-soft))' : 'var(--danger-soft)',
  };
  return (
    <div className="warn-card" data-recoverable={recoverable ? 'true' : 'false'} style={style}>
      <span className="ico" style={{ color: tone }}>
        <I.warning />
      </span>
      <div className="body">
        <div className="tt">{recoverable ? t('app.warningLabel') : t('app.errorLabel')}</div>
        <div className="ds">{message.message}</div>
      </div>
      <button
        type="button"
        className="warn-card-dismiss"
        title={t('app.dismissError')}
        aria-label={t('app.dismissError')}
        style={{ color: tone }}
        onClick={() => onDismiss(message.id)}
      >
        <I.x />
      </button>
    </div>
  );
}

/** A high-severity warning as a quiet one-line row; the full text is its tooltip. */
export function SystemEventRow({ text }: { text: string }): ReactElement {
  return (
    <div className="sys-event-row">
      <span className="line" />
      <span className="label" title={text}>
        {text}
      </span>
      <span className="line" />
    </div>
  );
}

/** A status line of its own, line breaks kept. */
export function StatusRow({ text }: { text: string }): ReactElement {
  return (
    <div className="status-row" style={{ whiteSpace: 'pre-wrap' }}>
      {text}
    </div>
  );
}
