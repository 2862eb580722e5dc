// The approval-rules page: the edit gate and how commands get auto-approved.
import type { ReactElement } from 'react';
import { t } from '../../i18n';
import type { SettingsPatch } from '../../protocol';
import type { Settings } from '../../App/types';
import { EditGateButtons } from './general';
import { Section, SettingRow, mutedNoteStyle } from './rows';

export function PageRules({
  settings,
  onSave,
}: {
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement {
  return (
    <>
      <Section title={t('settings.editMode')}>
        <SettingRow name={t('settings.appMode')} hint={t('settings.editModeHint')}>
          <EditGateButtons settings={settings} onSave={onSave} />
        </SettingRow>
      </Section>
      <Section title={t('settings.ruleAutoApprovalSection')}>
        <div style={mutedNoteStyle(12)}>{t('settings.ruleAutoApprovalHint')}</div>
      </Section>
    </>
  );
}
