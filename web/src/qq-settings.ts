import type { QQSettingsRecord } from './protocol';
import { t } from './i18n';

/** The QQ bridge as the agent last reported it with `$qq_settings`. */
export type QQDesktopSettingsState = QQSettingsRecord;

/** What `qq_config_save` carries: always all three fields. */
export interface QQConfigPatch {
  appId: string;
  appSecret: string;
  sandbox: boolean;
}

/** The QQ bot platform's registration page. */
export const QQ_APPLY_URL = 'https://q.qq.com/';

/** Shown until the first `$qq_settings` arrives. */
export const DEFAULT_QQ_STATE: QQDesktopSettingsState = {
  sandbox: true,
  enabled: false,
  configured: false,
  runtimeState: 'disconnected',
  access: 'open (unbound)',
};

/** First six characters and "..." for a longer id; undefined for none. */
export function maskQQAppId(appId: string | undefined): string | undefined {
  if (appId === undefined || appId === '') return undefined;
  return appId.length > 6 ? `${appId.slice(0, 6)}...` : appId;
}

export type QQConnectIntent = 'connect' | 'configure';

export function getQQConnectIntent(state: QQDesktopSettingsState): QQConnectIntent {
  return state.configured ? 'connect' : 'configure';
}

export function getQQStatusLabel(state: QQDesktopSettingsState): string {
  switch (state.runtimeState) {
    case 'connected':
      return t('settings.qqConnected');
    case 'connecting':
      return t('settings.qqConnecting');
    case 'failed':
      return t('settings.qqFailed');
    default:
      return t('settings.qqDisconnected');
  }
}

/** Class of the status button by runtime state. */
export function getQQStatusClass(state: QQDesktopSettingsState): string {
  switch (state.runtimeState) {
    case 'connected':
      return 'qq-status-on';
    case 'connecting':
      return 'qq-status-connecting';
    case 'failed':
      return 'qq-status-failed';
    default:
      return 'qq-status-off';
  }
}

/** What a click on the status button does. */
export function getQQStatusAction(state: QQDesktopSettingsState): 'configure' | 'connect' | 'disconnect' {
  if (getQQConnectIntent(state) === 'configure') return 'configure';
  return state.runtimeState === 'connected' ? 'disconnect' : 'connect';
}

const OWNER = /^owner (.+?)(?:, allowlist (\d+))?$/;
const ALLOWLIST = /^allowlist (\d+)$/;
const RUNTIME = /^first-sender \(runtime only, (.+)\)$/;

/** The agent's access text in the interface's words. */
export function describeQQAccessLabel(access: string): string {
  const owner = OWNER.exec(access);
  if (owner) {
    return owner[2] !== undefined
      ? t('settings.qqAccessOwnerWithAllowlist', { openId: owner[1], count: owner[2] })
      : t('settings.qqAccessOwner', { openId: owner[1] });
  }
  const allow = ALLOWLIST.exec(access);
  if (allow) return t('settings.qqAccessAllowlist', { count: allow[1] });
  const runtime = RUNTIME.exec(access);
  if (runtime) return t('settings.qqAccessRuntime', { openId: runtime[1] });
  return t('settings.qqAccessOpen');
}

/** Hint of the QQ row: the missing-credentials note, or app id, environment and access. */
export function describeQQRowSummary(state: QQDesktopSettingsState): string {
  if (!state.configured) return t('settings.qqSummaryMissing');
  const id = state.appIdPreview || maskQQAppId(state.appId) || 'unknown';
  return t('settings.qqSummaryDetail', {
    appId: t('settings.qqSummaryAppId', { appId: id }),
    environment: state.sandbox ? t('settings.qqSandbox') : t('settings.qqProduction'),
    access: describeQQAccessLabel(state.access),
  });
}

/** The App Secret field's placeholder while a secret is stored: the secret itself never reaches the page. */
export const QQ_SECRET_STORED_PLACEHOLDER = '••••••••';

/** Whether the agent reported a stored App Secret. */
export const qqSecretStored = (state: QQDesktopSettingsState): boolean => (state.appSecret ?? '') !== '';

/** The configure form's values. The App Secret field starts empty: a stored secret is never put into it. */
export interface QQConfigDraft {
  appId: string;
  /** The text typed into the App Secret field. */
  appSecret: string;
  sandbox: boolean;
  /** "Clear" was chosen: the next save removes the stored secret. */
  secretCleared: boolean;
}

/** The form as it starts from the agent's report: app id and environment filled, no secret typed. */
export function qqConfigDraft(state: QQDesktopSettingsState): QQConfigDraft {
  return { appId: state.appId ?? '', appSecret: '', sandbox: state.sandbox ?? true, secretCleared: false };
}

/**
 * What Save sends. The agent writes all three fields, so an empty secret field sends back the
 * reported secret; after "Clear" it sends "", and typed text always wins.
 */
export function qqConfigPatch(draft: QQConfigDraft, state: QQDesktopSettingsState): QQConfigPatch {
  let appSecret = draft.appSecret;
  if (appSecret === '' && !draft.secretCleared) appSecret = state.appSecret ?? '';
  return { appId: draft.appId, appSecret, sandbox: draft.sandbox };
}
