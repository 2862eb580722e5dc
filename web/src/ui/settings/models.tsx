// The models page: known models, a custom id and the reasoning effort.
import { useEffect, useState, type ReactElement } from 'react';
import { t } from '../../i18n';
import type { SettingsPatch } from '../../protocol';
import type { Settings } from '../../App/types';
import { KNOWN_MODELS } from '../../agent-options';
import { canSaveCustomModel, isKnownModel } from '../settings-logic';
import { EffortRow } from './general';
import { Controls, Section, SettingRow } from './rows';

export function PageModels({
  settings,
  onSave,
}: {
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement {
  const [draft, setDraft] = useState(settings.model);
  useEffect(() => setDraft(settings.model), [settings.model]);
  const canSave = canSaveCustomModel(draft, settings.model);
  return (
    <>
      <Section title={t('settings.defaultModelCurrent', { model: settings.model })}>
        <div className="model-grid">
          {KNOWN_MODELS.map((id) => (
            <button
              key={id}
              type="button"
              className="mcard"
              data-on={id === settings.model ? 'true' : undefined}
              aria-pressed={id === settings.model}
              onClick={() => onSave({ model: id })}
            >
              <span className="nm">{id}</span>
            </button>
          ))}
        </div>
        <SettingRow name={t('settings.modelCustom')} hint={t('settings.modelCustomHint')}>
          <Controls>
            <input
              className="field mono"
              type="text"
              spellCheck={false}
              value={draft}
              placeholder="deepseek-v4-flash"
              onChange={(e) => setDraft(e.target.value)}
            />
            <button
              type="button"
              className="btn primary"
              disabled={!canSave}
              onClick={() => onSave({ model: draft.trim() })}
            >
              {t('settings.apiKeySave')}
            </button>
          </Controls>
        </SettingRow>
        {!isKnownModel(settings.model) && (
          <div className="h">{t('settings.modelCustomActive', { model: settings.model })}</div>
        )}
      </Section>
      <Section title={t('settings.effortSection')}>
        <EffortRow settings={settings} onSave={onSave} />
      </Section>
    </>
  );
}
