// Confirmation of a session's deletion, at the delete button's corner.
import { useEffect, useRef, type ReactElement, type RefObject } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { usePopoverPlacement } from '../popover';

export interface PendingDelete {
  /** The row's identity in the list. */
  id: string;
  name: string;
  /** Display title of the session. */
  title: string;
  /** The delete button's bottom-right corner, in CSS px. */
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
  const pos = usePopoverPlacement(popoverRef, { left: pending.x, top: pending.y }, pending.id);

  useEffect(() => {
    cancelRef.current?.focus();
  }, [pending.id]);

  return (
    <div
      ref={popoverRef}
      className="session-delete-popover"
      role="dialog"
      aria-modal="true"
      style={{ position: 'fixed', ...pos }}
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
