// The DeepSeek API section of the general page.
import { useState, type ReactElement } from 'react';
import { t } from '../../i18n';
import type { SettingsPatch } from '../../protocol';
import type { Settings } from '../../App/types';
import { apiKeyHint, trimmedTextPatch } from '../settings-logic';
import { Controls, Section, SettingRow } from './rows';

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
  // Filled once when the page is shown; later snapshots do not refill it.
  const [baseUrl, setBaseUrl] = useState(() => settings.baseUrl ?? '');
  const hint = apiKeyHint(settings.apiKeyPrefix);
  return (
    <Section title={t('settings.apiSection')}>
      <SettingRow name={t('settings.apiKey')} hint={t(hint.key, hint.params)}>
        <Controls>
          <input
            className="field"
            type="password"
            autoComplete="off"
            spellCheck={false}
            value={key}
            placeholder="sk-…"
            onChange={(e) => setKey(e.target.value)}
          />
          <button
            type="button"
            className="btn primary"
            disabled={key === ''}
            onClick={() => {
              // Sent exactly as typed.
              onSaveApiKey(key);
              setKey('');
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
