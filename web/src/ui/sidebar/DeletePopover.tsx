// Confirmation of a session's deletion, at the delete button's corner.
import { useEffect, useRef, type ReactElement, type RefObject } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { usePopoverPlacement } from './placement';

export interface PendingDelete {
  name: string;
  /** Display title of the session. */
  title: string;
  x: number;
  y: number;
}

export function DeletePopover({
  pending,
  popoverRef,
  onConfirm,
  onCancel,
}: {
  pending: PendingDelete;
  popoverRef: RefObject<HTMLDivElement | null>;
  onConfirm: () => void;
  onCancel: () => void;
}): ReactElement {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const pos = usePopoverPlacement(popoverRef, { x: pending.x, y: pending.y }, [pending.name]);

  useEffect(() => {
    cancelRef.current?.focus();
  }, [pending.name]);

  return (
    <div
      ref={popoverRef}
      className="session-delete-popover"
      role="dialog"
      aria-modal="true"
      style={{ position: 'fixed', left: pos.left, top: pos.top }}
    >
      <div className="msg">
        {t('sidebarPanel.deleteSession')} <span className="name">{pending.title}</span>
      </div>
      <div className="actions">
        <button ref={cancelRef} type="button" className="cancel" onClick={onCancel}>
          {t('sidebarPanel.cancel')}
        </button>
        <button type="button" className="confirm" onClick={onConfirm}>
          <I.x />
          {t('sidebarPanel.delete')}
        </button>
      </div>
    </div>
  );
}
