import type { QQRuntimeState } from './protocol';

/** The QQ bridge as the agent last reported it with `$qq_settings`. */
export interface QQDesktopSettingsState {
  appId?: string;
  /** Fills the masked App Secret field of the configure form. */
  appSecret?: string;
  sandbox: boolean;
  enabled: boolean;
  configured: boolean;
  runtimeState: QQRuntimeState;
  lastError?: string;
  appIdPreview?: string;
  /** Who may talk to the bot, in the agent's own words. */
  access: string;
}
