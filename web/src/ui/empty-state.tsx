// The welcome view of an empty conversation, with suggestions to start from.
import { t, useLang } from '../i18n';
import { emptySuggestions, welcomeFolder } from './chrome-logic';

export interface EmptyStateProps {
  workspaceDir?: string;
  /** Receives the text of the chosen suggestion. */
  onPick(text: string): void;
}

export function EmptyState(props: EmptyStateProps) {
  useLang();
  const folder = welcomeFolder(props.workspaceDir);
  return (
    <div
      className="empty-state"
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        textAlign: 'center',
        color: 'var(--muted)',
        padding: '48px 16px 24px',
        gap: 12,
      }}
    >
      <div
        className="empty-logo"
        aria-hidden="true"
        style={{
          width: 56,
          height: 56,
          borderRadius: 12,
          background: 'linear-gradient(135deg, var(--accent), var(--violet))',
          position: 'relative',
        }}
      >
        <div style={{ position: 'absolute', inset: 8, borderRadius: 6, background: 'var(--bg)' }} />
      </div>
      <div style={{ fontSize: 18, fontWeight: 600 }}>{t('app.empty.welcome')}</div>
      <div style={{ fontSize: 12 }}>
        {folder !== null ? (
          <>
            {t('app.empty.currentWorkspace')}
            <span style={{ fontFamily: 'var(--font-mono)' }}>{folder}</span>
          </>
        ) : (
          t('app.empty.selectWorkspace')
        )}
      </div>
      <div
        style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'center', gap: 8, maxWidth: 540 }}
      >
        {emptySuggestions().map((text) => (
          <button key={text} type="button" className="btn" style={{ fontSize: 11.5 }} onClick={() => props.onPick(text)}>
            {text}
          </button>
        ))}
      </div>
    </div>
  );
}
