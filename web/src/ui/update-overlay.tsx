// The update banner: offered above all tabs while an update waits, with its install flow.
import { I } from '../icons';
import { t } from '../i18n';
import { ratioOf, updateStatusText, type UpdateProgress, type UpdateStatus } from './update-overlay-logic';

export { applyDownloadEvent, formatBytes, updateStatusText, type UpdateProgress, type UpdateStatus } from './update-overlay-logic';

export interface UpdateOverlayProps {
  version: string;
  currentVersion: string;
  status: UpdateStatus;
  progress: UpdateProgress | null;
  onInstall(): void;
  onDismiss(): void;
}

export function UpdateOverlay(props: UpdateOverlayProps) {
  const installing = props.status === 'installing';
  const ratio = installing ? ratioOf(props.progress) : null;
  return (
    <div className="update-overlay" role="status" aria-live="polite">
      <div className="plan-banner update-overlay-card">
        <I.download />
        <div className="update-overlay-text">
          <div className="update-overlay-title">
            {t('app.update.available', { current: props.currentVersion, latest: props.version })}
          </div>
          <div className="update-overlay-status">{updateStatusText(props.status, props.progress)}</div>
          {ratio !== null && (
            <div className="meter-mini" role="meter" aria-label="download progress" aria-valuenow={Math.round(ratio * 100)}>
              <span style={{ width: `${Math.round(ratio * 100)}%` }} />
            </div>
          )}
        </div>
        <button type="button" className="btn primary" disabled={installing} onClick={props.onInstall}>
          {t('app.update.install')}
        </button>
        <button type="button" className="btn" disabled={installing} onClick={props.onDismiss}>
          {t('app.update.later')}
        </button>
      </div>
    </div>
  );
}
