// The QQ channel section of the general page: status row and configure form.
import { useEffect, useState, type ReactElement } from 'react';
import { t } from '../../i18n';
import {
  DEFAULT_QQ_STATE,
  QQ_SECRET_STORED_PLACEHOLDER,
  describeQQRowSummary,
  getQQStatusAction,
  getQQStatusClass,
  getQQStatusLabel,
  qqConfigDraft,
  qqConfigPatch,
  qqSecretStored,
  type QQConfigDraft,
  type QQConfigPatch,
  type QQDesktopSettingsState,
} from '../../qq-settings';
import { Controls, SecretField, SegCtrl, Section, SettingRow } from './rows';

export interface QQChannelSectionProps {
  qq: QQDesktopSettingsState | null;
  configOpen: boolean;
  /** Asks for a fresh state and opens the form. */
  onOpenConfig: () => void;
  onCloseConfig: () => void;
  onConnect: () => void;
  onDisconnect: () => void;
  onSave: (patch: QQConfigPatch) => void;
  onSaveAndConnect: (patch: QQConfigPatch) => void;
  onOpenApplyLink: () => void;
}

function QQConfigForm({
  state,
  onClose,
  onSave,
  onSaveAndConnect,
  onOpenApplyLink,
}: {
  state: QQDesktopSettingsState;
  onClose: () => void;
  onSave: (patch: QQConfigPatch) => void;
  onSaveAndConnect: (patch: QQConfigPatch) => void;
  onOpenApplyLink: () => void;
}) {
  const [values, setValues] = useState<QQConfigDraft>(() => qqConfigDraft(state));
  // Bumped to empty the secret field.
  const [secretField, setSecretField] = useState(0);
  const reset = () => {
    setValues(qqConfigDraft(state));
    setSecretField((n) => n + 1);
  };
  // Refilled from the agent's report whenever it changes, also over typed text.
  useEffect(reset, [state.appId, state.appSecret, state.sandbox]);
  const stored = qqSecretStored(state) && !values.secretCleared;
  const patch = () => qqConfigPatch(values, state);
  return (
    <div className="qq-config-card">
      <div className="qq-config-head">
        <div className="l">
          <div className="n">{t('settings.qqConfigureTitle')}</div>
          <div className="h">{t('settings.qqConfigureHint')}</div>
        </div>
        <button type="button" className="btn" onClick={onClose}>
          {t('settings.qqBack')}
        </button>
      </div>
      <SettingRow name={t('settings.qqAppId')}>
        <input
          className="field mono"
          type="text"
          spellCheck={false}
          autoComplete="off"
          value={values.appId}
          placeholder="QQ Open Platform App ID"
          onChange={(e) => setValues((v) => ({ ...v, appId: e.target.value }))}
        />
      </SettingRow>
      <SettingRow name={t('settings.qqAppSecret')}>
        <Controls>
          <SecretField
            resetKey={secretField}
            label={t('settings.qqAppSecret')}
            placeholder={stored ? QQ_SECRET_STORED_PLACEHOLDER : 'QQ Open Platform App Secret'}
            onChange={(text) => setValues((v) => ({ ...v, appSecret: text }))}
          />
          {stored && (
            <button
              type="button"
              className="btn"
              onClick={() => {
                setValues((v) => ({ ...v, appSecret: '', secretCleared: true }));
                setSecretField((n) => n + 1);
              }}
            >
              {t('settings.webSearchApiKeyClear')}
            </button>
          )}
        </Controls>
      </SettingRow>
      <SettingRow name={t('settings.qqEnvironment')}>
        <SegCtrl
          options={[
            { value: 'sandbox', label: t('settings.qqSandbox') },
            { value: 'production', label: t('settings.qqProduction') },
          ]}
          current={values.sandbox ? 'sandbox' : 'production'}
          onPick={(env) => setValues((v) => ({ ...v, sandbox: env === 'sandbox' }))}
        />
      </SettingRow>
      <SettingRow name={t('settings.qqApplyLabel')}>
        <button type="button" className="btn" onClick={onOpenApplyLink}>
          {t('settings.qqApplyAction')}
        </button>
      </SettingRow>
      <div className="qq-config-actions">
        <button type="button" className="btn" onClick={() => onSave(patch())}>
          {t('settings.qqSave')}
        </button>
        <button type="button" className="btn primary" onClick={() => onSaveAndConnect(patch())}>
          {t('settings.qqSaveAndConnect')}
        </button>
      </div>
    </div>
  );
}

export function QQChannelSection(p: QQChannelSectionProps): ReactElement {
  const state = p.qq ?? DEFAULT_QQ_STATE;
  const statusClick = () => {
    switch (getQQStatusAction(state)) {
      case 'configure':
        p.onOpenConfig();
        return;
      case 'disconnect':
        p.onDisconnect();
        return;
      case 'connect':
        p.onConnect();
    }
  };
  return (
    <Section title={t('settings.qqSection')}>
      {p.configOpen ? (
        // Mounted on open, so the fields start from the state each time the form opens.
        <QQConfigForm
          state={state}
          onClose={p.onCloseConfig}
          onSave={p.onSave}
          onSaveAndConnect={p.onSaveAndConnect}
          onOpenApplyLink={p.onOpenApplyLink}
        />
      ) : (
        <SettingRow className="qq-setting-row" name={t('settings.qqTitle')} hint={describeQQRowSummary(state)}>
          <div className="qq-row-actions">
            <button type="button" className={`btn qq-status-btn ${getQQStatusClass(state)}`} onClick={statusClick}>
              {getQQStatusLabel(state)}
            </button>
            <button type="button" className="btn" onClick={p.onOpenConfig}>
              {t('settings.qqConfigure')}
            </button>
          </div>
        </SettingRow>
      )}
    </Section>
  );
}
