import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { approvalRules } from '../panels-logic';

/** What the current edit mode approves without asking. */
export function RulesPage({ editMode }: { editMode: string | undefined }): ReactElement {
  const mode = editMode || 'review';
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.autoApproveTitle')}
        <span className="right">{mode}</span>
      </div>
      {approvalRules(mode).map((rule) => (
        <div key={rule.pattern + rule.desc} className="rule">
          <div className="top">
            <span className={rule.allow ? 'pat' : 'pat deny'}>{rule.pattern}</span>
            <span className={rule.allow ? 'sw' : 'sw deny'}>
              {rule.allow ? t('contextPanel.allow') : t('contextPanel.ask')}
            </span>
          </div>
          <div className="desc">{t(rule.desc)}</div>
        </div>
      ))}
    </div>
  );
}
