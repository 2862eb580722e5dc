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

/** The configure form's values as the agent last reported them. */
export function qqFormValues(state: QQDesktopSettingsState): QQConfigPatch {
  return { appId: state.appId ?? '', appSecret: state.appSecret ?? '', sandbox: state.sandbox ?? true };
}
