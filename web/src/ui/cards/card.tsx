import { useState, type ReactElement, type ReactNode } from 'react';
import { I } from '../../icons';
import type { CardTone, StatusState } from '../cards-logic';

export interface CardProps {
  tone?: CardTone;
  icon: ReactNode;
  kind: string;
  name?: string;
  meta?: ReactNode;
  defaultOpen?: boolean;
  compact?: boolean;
  children?: ReactNode;
}

/** A collapsible card; the body exists only while open, and the open state is the card's own. */
export function Card({
  tone = 'default',
  icon,
  kind,
  name,
  meta,
  defaultOpen = true,
  compact = false,
  children,
}: CardProps): ReactElement {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <div className={compact ? 'card is-compact' : 'card'} data-tone={tone} data-open={open ? 'true' : 'false'}>
      <button type="button" className="card-head" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="ico">{icon}</span>
        <span className="kind">{kind.toLowerCase()}</span>
        {name !== undefined && <span className="name">{name}</span>}
        <span className="grow" />
        {meta !== undefined && <span className="meta">{meta}</span>}
        <I.chev className="chev" />
      </button>
      {open && <div className="card-body">{children}</div>}
    </div>
  );
}

/** The state mark of a card head, with an accessible label. */
export function StatusIcon({ state, label }: { state: StatusState; label: string }): ReactElement {
  switch (state) {
    case 'running':
      return <span className="spin-meta" role="img" aria-label={label} title={label} data-status="running" />;
    case 'waiting':
      return <span className="status-dot warn" role="img" aria-label={label} title={label} data-status="waiting" />;
    case 'done':
      return (
        <span className="status-mark" role="img" aria-label={label} data-status="done" style={{ color: 'var(--success)' }}>
          <I.check size={12} />
        </span>
      );
    case 'failed':
      return (
        <span className="status-mark" role="img" aria-label={label} data-status="failed" style={{ color: 'var(--danger)' }}>
          <I.x size={12} />
        </span>
      );
  }
}
