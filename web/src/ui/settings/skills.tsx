// The skills page: loaded skills and, for subagent skills, their model.
import type { ReactElement } from 'react';
import { I } from '../../icons';
import { t } from '../../i18n';
import type { SettingsPatch, SubagentModel } from '../../protocol';
import type { Settings, SkillInfo } from '../../App/types';
import { subagentModelOf, subagentModelsPatch } from '../settings-logic';
import { Section, mutedNoteStyle } from './rows';

export function PageSkills({
  skills,
  settings,
  onSave,
}: {
  skills: readonly SkillInfo[];
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
}): ReactElement {
  return (
    <Section title={t('settings.skillsLoaded', { count: skills.length })}>
      {skills.length === 0 ? (
        <div style={mutedNoteStyle(16)}>{t('settings.skillsEmpty')}</div>
      ) : (
        skills.map((skill) => (
          <div key={`${skill.scope}:${skill.name}`} className="scard">
            <div className="top">
              <span className="ico">
                <I.zap />
              </span>
              <div>
                <div className="nm" style={{ fontFamily: 'var(--font-mono)', color: 'var(--accent)' }}>
                  /{skill.name}
                </div>
                <div className="sub">
                  {skill.scope} · {skill.runAs}
                  {skill.model ? ` · ${skill.model}` : ''}
                </div>
              </div>
              {skill.runAs === 'subagent' && (
                <select
                  className="field"
                  title={t('settings.subagentModelHint')}
                  value={subagentModelOf(settings, skill.name)}
                  onChange={(e) => onSave(subagentModelsPatch(settings, skill.name, e.target.value as SubagentModel))}
                >
                  <option value="flash">{t('settings.subagentModelFlash')}</option>
                  <option value="pro">{t('settings.subagentModelPro')}</option>
                </select>
              )}
            </div>
            {skill.description && <div className="desc">{skill.description}</div>}
            <div style={{ fontFamily: 'var(--font-mono)', fontSize: 11, color: 'var(--muted)' }}>{skill.path}</div>
          </div>
        ))
      )}
    </Section>
  );
}
