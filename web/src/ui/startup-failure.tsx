import { t } from '../i18n';

export interface StartupFailureState {
  details: string[];
}

/** The error's text, then the agent's standard-error lines; trimmed, blanks dropped. */
export function coerceStartupFailure(error: unknown, stderr: readonly string[] = []): StartupFailureState {
  const first = error instanceof Error ? error.message : String(error ?? '');
  const details = [first, ...stderr].map((l) => l.trim()).filter((l) => l !== '');
  return { details: details.length ? details : [t('app.startupFailedUnknown')] };
}

export function StartupFailure({ details, onRetry }: { details: string[]; onRetry: () => void }) {
  return (
    <div className="startup-failure" role="alert" aria-live="assertive">
      <div className="startup-failure-panel">
        <div className="kicker">{t('app.errorLabel')}</div>
        <h1>{t('app.startupFailedTitle')}</h1>
        <p>{t('app.startupFailedMessage')}</p>
        <pre>{details.join('\n')}</pre>
        <button type="button" className="btn primary" onClick={onRetry}>
          {t('app.startupFailedRetry')}
        </button>
      </div>
    </div>
  );
}
