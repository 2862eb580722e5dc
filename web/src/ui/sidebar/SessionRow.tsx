// One saved session in the sidebar list, with load, rename and delete.
import { memo, useEffect, useRef, type MouseEvent, type ReactElement, type SyntheticEvent } from 'react';
import { t, tn } from '../../i18n';
import { I } from '../../icons';
import { anchorAtCorner } from '../popover';
import { capRenameText } from '../sidebar-logic';

const stop = (e: SyntheticEvent) => e.stopPropagation();

export interface SessionRowProps {
  /** The row's identity in the list (unique even where names repeat). */
  id: string;
  name: string;
  title: string;
  messageCount: number;
  age: string;
  active: boolean;
  editing: boolean;
  /** The rename field's text; only read in rename mode. */
  editText: string;
  onLoad: (id: string) => void;
  onStartRename: (id: string) => void;
  onEditText: (text: string) => void;
  onCommitRename: () => void;
  onCancelRename: () => void;
  /** With the delete button's bottom-right corner, in CSS px. */
  onAskDelete: (id: string, x: number, y: number) => void;
}

export const SessionRow = memo(function SessionRow({
  id,
  name,
  title,
  messageCount,
  age,
  active,
  editing,
  editText,
  onLoad,
  onStartRename,
  onEditText,
  onCommitRename,
  onCancelRename,
  onAskDelete,
}: SessionRowProps): ReactElement {
  const fieldRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) fieldRef.current?.focus();
  }, [editing]);

  const askDelete = (e: MouseEvent<HTMLButtonElement>) => {
    e.stopPropagation();
    const corner = anchorAtCorner(e.currentTarget);
    onAskDelete(id, corner.left, corner.top ?? 0);
  };

  return (
    <div
      className="session-item"
      role="button"
      tabIndex={editing ? -1 : 0}
      title={name}
      data-active={active ? 'true' : undefined}
      data-editing={editing ? 'true' : undefined}
      aria-current={active ? 'true' : undefined}
      onClick={() => onLoad(id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) {
          e.preventDefault();
          onLoad(id);
        }
      }}
    >
      <span className="state" aria-hidden="true" />
      <div className="body">
        {editing ? (
          <input
            ref={fieldRef}
            className="title-edit"
            type="text"
            value={editText}
            placeholder={t('sidebarPanel.renamePlaceholder')}
            aria-label={t('sidebarPanel.renameSession')}
            onChange={(e) => onEditText(capRenameText(e.target.value))}
            onClick={stop}
            onMouseDown={stop}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === 'Enter') {
                e.preventDefault();
                onCommitRename();
              } else if (e.key === 'Escape') {
                e.preventDefault();
                onCancelRename();
              }
            }}
            onBlur={onCommitRename}
          />
        ) : (
          <div className="title">{title}</div>
        )}
        <div className="meta">
          {tn('sidebarPanel.messageCount', { count: messageCount })}
          <span className="sep">·</span>
          {age}
        </div>
      </div>
      {!editing && (
        <>
          <button
            type="button"
            className="rename-btn"
            title={t('sidebarPanel.renameSession')}
            aria-label={t('sidebarPanel.renameSession')}
            onClick={(e) => {
              e.stopPropagation();
              onStartRename(id);
            }}
            onKeyDown={stop}
          >
            <I.pencil />
          </button>
          <button
            type="button"
            className="delete-btn"
            title={t('sidebarPanel.deleteSession')}
            aria-label={t('sidebarPanel.deleteSession')}
            onClick={askDelete}
            onKeyDown={stop}
          >
            <I.x />
          </button>
        </>
      )}
    </div>
  );
});
