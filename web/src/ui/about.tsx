// The About box: version, project page and its own update check.
import { useEffect, useRef, useState } from 'react';
import { I } from '../icons';
import { t, useLang } from '../i18n';
import { useFocusTrap } from './focus-trap';
import { openUrl } from '../platform/opener';
import { check } from '../platform/updater';
import {
  APP_VERSION,
  checkFailure,
  checkResult,
  PROJECT_PAGE_URL,
  PROJECT_RELEASES_URL,
  PROJECT_REPO_LABEL,
  type CheckState,
} from './chrome-logic';

export interface AboutModalProps {
  onClose(): void;
  /** The running version; this build's when not given. */
  version?: string;
}

const open = (url: string) => {
  openUrl(url).catch(() => {});
};

export function AboutModal({ onClose, version = APP_VERSION }: AboutModalProps) {
  useLang();
  const [state, setState] = useState<CheckState>({ kind: 'idle' });
  const alive = useRef(true);
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusTrap(dialogRef);

  useEffect(() => {
    alive.current = true;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      alive.current = false;
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const runCheck = () => {
    setState({ kind: 'checking' });
    check().then(
      (update) => alive.current && setState(checkResult(update, version)),
      (err: unknown) => alive.current && setState(checkFailure(err)),
    );
  };
  const checking = state.kind === 'checking';

  return (
    <div className="about-mask" onClick={onClose}>
      <div ref={dialogRef} className="about-modal" role="dialog" aria-modal="true" aria-label="Varnosil" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="about-close" aria-label={t('about.close')} title={t('about.close')} onClick={onClose}>
          <I.x size={14} />
        </button>
        <div className="about-brand">
          <div className="about-name">Varnosil</div>
          <div className="about-tagline">{t('about.tagline')}</div>
        </div>
        <div className="about-meta">
          <div className="about-row">
            <span className="about-label">{t('about.version')}</span>
            <code className="about-value">{version}</code>
          </div>
          <div className="about-row">
            <span className="about-label">{t('about.repo')}</span>
            <button type="button" className="about-link" title={PROJECT_PAGE_URL} onClick={() => open(PROJECT_PAGE_URL)}>
              <I.link />
              {PROJECT_REPO_LABEL}
            </button>
          </div>
        </div>
        <div className="about-actions">
          <button type="button" className="about-check" disabled={checking} onClick={runCheck}>
            <I.rotate />
            {checking ? t('about.checking') : t('about.checkUpdates')}
          </button>
          <CheckLine state={state} />
        </div>
      </div>
    </div>
  );
}

function CheckLine({ state }: { state: CheckState }) {
  switch (state.kind) {
    case 'idle':
    case 'checking':
      return null;
    case 'up-to-date':
      return (
        <div className="about-status ok" role="status">
          <I.check />
          {t('about.upToDate', { version: state.latest })}
        </div>
      );
    case 'outdated':
      return (
        <div className="about-status warn" role="status">
          <span>{t('about.updateAvailable', { version: state.latest })}</span>
          <button type="button" className="about-link" onClick={() => open(PROJECT_RELEASES_URL)}>
            <I.download />
            {t('about.openReleases')}
          </button>
        </div>
      );
    case 'error':
      return (
        <div className="about-status err" role="status">
          {t('about.checkFailed', { message: state.message })}
        </div>
      );
  }
}
