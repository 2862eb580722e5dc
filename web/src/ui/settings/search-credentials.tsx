// The credentials row under the search-engine drop-down: the SearXNG endpoint or a key.
import { useEffect, useState, type ReactElement } from 'react';
import { t } from '../../i18n';
import { openUrl } from '../../platform/opener';
import type { SettingsPatch } from '../../protocol';
import type { Settings } from '../../App/types';
import {
  apiKeyHint,
  credentialsRowFor,
  endpointPatch,
  searchKeyClearPatch,
  searchKeyNameKey,
  searchKeySavePatch,
  type SearchEngineApiKeyField,
} from '../settings-logic';
import { Controls, SecretField, SettingRow } from './rows';

const SEARXNG_DEFAULT = 'http://localhost:8080';

/** Opens an address in the system browser; a failure is ignored. */
export function openExternal(url: string): void {
  try {
    openUrl(url).catch(() => undefined);
  } catch {
    // no native side: nothing to open with
  }
}

export function SearxngEndpointRow({
  stored,
  onSave,
}: {
  stored: string | undefined;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement {
  const [draft, setDraft] = useState(stored ?? '');
  useEffect(() => setDraft(stored ?? ''), [stored]);
  return (
    <SettingRow name={t('settings.webSearchEndpoint')} hint={t('settings.webSearchEndpointHint')}>
      <input
        className="field mono"
        type="text"
        spellCheck={false}
        value={draft}
        placeholder={SEARXNG_DEFAULT}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={(e) => {
          const patch = endpointPatch(e.target.value, stored);
          if (patch) onSave(patch);
        }}
      />
    </SettingRow>
  );
}

export function WebSearchApiKeyRow({
  field,
  prefix,
  onSave,
}: {
  field: SearchEngineApiKeyField;
  prefix: string | undefined;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement {
  const [text, setText] = useState('');
  // Bumped to empty the key field.
  const [keyField, setKeyField] = useState(0);
  const hint = apiKeyHint(prefix);
  const patch = searchKeySavePatch(field, text);
  const save = () => {
    if (!patch) return;
    onSave(patch);
    setText('');
    setKeyField((n) => n + 1);
  };
  return (
    <SettingRow
      name={t(searchKeyNameKey(field.engine))}
      hint={
        <>
          {t(hint.key, hint.params)}{' '}
          <a
            href={field.signupUrl}
            onClick={(e) => {
              e.preventDefault();
              openExternal(field.signupUrl);
            }}
          >
            {t('settings.webSearchApiKeySignup')}
          </a>
        </>
      }
    >
      <Controls>
        <SecretField
          resetKey={keyField}
          label={t(searchKeyNameKey(field.engine))}
          placeholder={prefix ?? ''}
          onChange={setText}
        />
        <button type="button" className="btn primary" disabled={patch === null} onClick={save}>
          {t('settings.apiKeySave')}
        </button>
        {prefix !== undefined && (
          <button type="button" className="btn" onClick={() => onSave(searchKeyClearPatch(field))}>
            {t('settings.webSearchApiKeyClear')}
          </button>
        )}
      </Controls>
    </SettingRow>
  );
}

export function WebSearchEngineCredentials({
  settings,
  onSave,
}: {
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement | null {
  const row = credentialsRowFor(settings);
  switch (row.kind) {
    case 'none':
      return null;
    case 'endpoint':
      return <SearxngEndpointRow stored={settings.webSearchEndpoint} onSave={onSave} />;
    case 'apiKey':
      // Keyed by engine so a typed key never carries over to another provider.
      return <WebSearchApiKeyRow key={row.field.engine} field={row.field} prefix={row.prefix} onSave={onSave} />;
  }
}
