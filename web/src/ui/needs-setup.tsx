// The first-run view: pick a workspace and store an API key before the agent can start.
import { useState, type FormEvent } from 'react';
import { t, useLang } from '../i18n';
import { keyToSave } from './settings-logic';

export interface NeedsSetupViewProps {
  workspaceDir?: string;
  onChooseWorkspace(): void;
  /** Receives the trimmed key. */
  onSubmit(key: string): void;
}

export function NeedsSetupView(props: NeedsSetupViewProps) {
  useLang();
  const [key, setKey] = useState('');
  const trimmed = keyToSave(key);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (trimmed !== '') props.onSubmit(trimmed);
  };
  return (
    <div
      className="needs-setup"
      style={{
        flex: 1,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 24,
        gap: 18,
      }}
    >
      <div style={{ fontSize: 18, fontWeight: 600 }}>{t('app.setup.welcome')}</div>
      <div style={{ fontSize: 12.5, color: 'var(--muted)', textAlign: 'center', maxWidth: 400 }}>
        {t('app.setup.description')}
      </div>
      <form
        onSubmit={submit}
        style={{ display: 'flex', flexDirection: 'column', gap: 10, width: 420, maxWidth: '100%' }}
      >
        <div className="setting-row" style={{ borderBottom: 'none' }}>
          <div className="l">
            <div className="n">{t('app.setup.workspace')}</div>
            <div className="h">{props.workspaceDir || t('app.setup.notSelected')}</div>
          </div>
          <button type="button" className="btn" onClick={props.onChooseWorkspace}>
            {t('app.setup.choose')}
          </button>
        </div>
        <input
          className="field mono"
          type="password"
          style={{ width: '100%' }}
          placeholder="sk-…"
          autoComplete="off"
          spellCheck={false}
          value={key}
          onChange={(e) => setKey(e.target.value)}
        />
        <button type="submit" className="btn primary" disabled={trimmed === ''}>
          {t('app.setup.saveAndStart')}
        </button>
      </form>
    </div>
  );
}
