// The DeepSeek API section of the general page.
import { useState, type ReactElement } from 'react';
import { t } from '../../i18n';
import type { SettingsPatch } from '../../protocol';
import type { Settings } from '../../App/types';
import { apiKeyHint, keyToSave, trimmedTextPatch } from '../settings-logic';
import { Controls, SecretField, Section, SettingRow } from './rows';

export function ApiKeySection({
  settings,
  onSave,
  onSaveApiKey,
}: {
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
  onSaveApiKey: (key: string) => void;
}): ReactElement {
  const [key, setKey] = useState('');
  // Bumped to empty the key field.
  const [keyField, setKeyField] = useState(0);
  // Filled once when the page is shown; later snapshots do not refill it.
  const [baseUrl, setBaseUrl] = useState(() => settings.baseUrl ?? '');
  const hint = apiKeyHint(settings.apiKeyPrefix);
  const toSave = keyToSave(key);
  return (
    <Section title={t('settings.apiSection')}>
      <SettingRow name={t('settings.apiKey')} hint={t(hint.key, hint.params)}>
        <Controls>
          <SecretField resetKey={keyField} label={t('settings.apiKey')} placeholder="sk-…" onChange={setKey} />
          <button
            type="button"
            className="btn primary"
            disabled={toSave === ''}
            onClick={() => {
              onSaveApiKey(toSave);
              setKey('');
              setKeyField((n) => n + 1);
            }}
          >
            {t('settings.apiKeySave')}
          </button>
        </Controls>
      </SettingRow>
      <SettingRow name={t('settings.baseUrl')} hint={t('settings.baseUrlHint')}>
        <input
          className="field mono"
          type="text"
          spellCheck={false}
          value={baseUrl}
          onChange={(e) => setBaseUrl(e.target.value)}
          onBlur={(e) => onSave(trimmedTextPatch('baseUrl', e.target.value))}
        />
      </SettingRow>
    </Section>
  );
}
