import type { ReactElement, ReactNode } from 'react';
import { I } from '../../icons';
import type { ApprovalTone } from '../cards-logic';

export interface ApprovalCardProps {
  kind: string;
  tone?: ApprovalTone;
  title: ReactNode;
  sub?: ReactNode;
  body?: ReactNode;
  preview?: ReactNode;
  meta?: ReactNode;
  primaryLabel?: string;
  secondaryLabel?: string;
  tertiaryLabel?: string;
  onPrimary?: () => void;
  onSecondary?: () => void;
  onTertiary?: () => void;
}

/** A request the agent waits on: head, optional body and preview, and up to three answers. */
export function ApprovalCard({
  kind,
  tone = 'info',
  title,
  sub,
  body,
  preview,
  meta,
  primaryLabel,
  secondaryLabel,
  tertiaryLabel,
  onPrimary,
  onSecondary,
  onTertiary,
}: ApprovalCardProps): ReactElement {
  return (
    <div className="approval" data-tone={tone}>
      <div className="ap-head">
        <span className="ap-ico">
          <I.shield />
        </span>
        <span className="ap-kind">{kind}</span>
        <span className="ap-title">{title}</span>
        {sub !== undefined && <span className="ap-sub">{sub}</span>}
      </div>
      {body !== undefined && <div className="ap-body">{body}</div>}
      {preview !== undefined && <div className="ap-preview">{preview}</div>}
      <div className="ap-foot">
        {onPrimary !== undefined && (
          <button type="button" className="btn primary" onClick={onPrimary}>
            {primaryLabel}
          </button>
        )}
        {onSecondary !== undefined && (
          <button type="button" className="btn ghost" onClick={onSecondary}>
            {secondaryLabel}
          </button>
        )}
        {onTertiary !== undefined && tertiaryLabel !== undefined && (
          <button type="button" className="btn ghost" onClick={onTertiary}>
            {tertiaryLabel}
          </button>
        )}
        <span className="grow" />
        {meta !== undefined && <span className="meta">{meta}</span>}
      </div>
    </div>
  );
}
