import type { QQSettingsRecord } from './protocol';

/** The QQ bridge as the agent last reported it with `$qq_settings`. */
export type QQDesktopSettingsState = QQSettingsRecord;
