import { describe, expect, it } from 'vitest';
import {
  DEFAULT_QQ_STATE,
  describeQQAccessLabel,
  describeQQRowSummary,
  getQQConnectIntent,
  getQQStatusAction,
  getQQStatusClass,
  getQQStatusLabel,
  maskQQAppId,
  qqConfigDraft,
  qqConfigPatch,
  type QQDesktopSettingsState,
} from '../src/qq-settings';

const qq = (over: Partial<QQDesktopSettingsState> = {}): QQDesktopSettingsState => ({ ...DEFAULT_QQ_STATE, ...over });

describe('QQ helpers', () => {
  it.each([
    [undefined, undefined],
    ['', undefined],
    ['123456', '123456'],
    ['1234567', '123456...'],
  ])('masks app id %j as %j', (id, masked) => {
    expect(maskQQAppId(id)).toBe(masked);
  });

  it.each([
    ['owner u1', 'Owner u1'],
    ['owner u1, allowlist 3', 'Owner u1 + allowlist 3'],
    ['owner a, b, allowlist 12', 'Owner a, b + allowlist 12'],
    ['owner u1, allowlist x', 'Owner u1, allowlist x'],
    ['allowlist 4', 'Allowlist 4'],
    ['allowlist four', 'Open (unbound)'],
    ['first-sender (runtime only, o9)', 'First sender (runtime only, o9)'],
    ['first-sender (runtime only o9)', 'Open (unbound)'],
    ['open (unbound)', 'Open (unbound)'],
    ['owner ', 'Open (unbound)'],
    [' owner u1', 'Open (unbound)'],
  ])('access %j reads %j', (access, label) => {
    expect(describeQQAccessLabel(access)).toBe(label);
  });

  it.each([
    ['connected', 'Connected', 'qq-status-on'],
    ['connecting', 'Connecting', 'qq-status-connecting'],
    ['failed', 'Failed', 'qq-status-failed'],
    ['disconnected', 'Disconnected', 'qq-status-off'],
    ['paused', 'Disconnected', 'qq-status-off'],
  ])('runtime state %s is labelled %j with class %s', (runtimeState, label, cls) => {
    expect(getQQStatusLabel(qq({ runtimeState }))).toBe(label);
    expect(getQQStatusClass(qq({ runtimeState }))).toBe(cls);
  });

  it.each([
    [false, 'connected', 'configure', 'configure'],
    [true, 'connected', 'connect', 'disconnect'],
    [true, 'connecting', 'connect', 'connect'],
    [true, 'failed', 'connect', 'connect'],
    [true, 'disconnected', 'connect', 'connect'],
  ])('configured %j in state %s: intent %s, click %s', (configured, runtimeState, intent, action) => {
    expect(getQQConnectIntent(qq({ configured, runtimeState }))).toBe(intent);
    expect(getQQStatusAction(qq({ configured, runtimeState }))).toBe(action);
  });

  it.each([
    [{}, 'Credentials not configured yet'],
    [{ configured: true, appId: '1029384756', access: 'allowlist 2' }, 'App ID 102938... · Sandbox · Allowlist 2'],
    [{ configured: true, appId: '1029384756', appIdPreview: '10***56', sandbox: false }, 'App ID 10***56 · Production · Open (unbound)'],
    [{ configured: true }, 'App ID unknown · Sandbox · Open (unbound)'],
  ])('row summary of %j', (over, text) => {
    expect(describeQQRowSummary(qq(over))).toBe(text);
  });

  // The agent writes all three fields: an empty secret field sends back the reported secret.
  it.each<[string, Partial<QQDesktopSettingsState>, string, boolean, string]>([
    ['untouched, a secret stored', { appSecret: 'stored' }, '', false, 'stored'],
    ['untouched, none stored', {}, '', false, ''],
    ['typed over a stored secret', { appSecret: 'stored' }, ' new ', false, ' new '],
    ['cleared', { appSecret: 'stored' }, '', true, ''],
    ['cleared, then typed', { appSecret: 'stored' }, 'again', true, 'again'],
  ])('secret %s', (_name, over, typed, secretCleared, sent) => {
    const state = qq({ appId: 'a', sandbox: false, ...over });
    const draft = qqConfigDraft(state);
    expect(draft).toEqual({ appId: 'a', appSecret: '', sandbox: false, secretCleared: false });
    expect(qqConfigPatch({ ...draft, appSecret: typed, secretCleared }, state)).toEqual({
      appId: 'a',
      appSecret: sent,
      sandbox: false,
    });
  });

  it('starts the form empty and in sandbox before any report', () => {
    expect(qqConfigDraft(DEFAULT_QQ_STATE)).toEqual({ appId: '', appSecret: '', sandbox: true, secretCleared: false });
    expect(qqConfigPatch(qqConfigDraft(DEFAULT_QQ_STATE), DEFAULT_QQ_STATE)).toEqual({
      appId: '',
      appSecret: '',
      sandbox: true,
    });
  });
});
