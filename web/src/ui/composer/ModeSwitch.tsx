// The four-segment edit-mode switch of the composer's hint row.
import type { ReactElement } from 'react';
import { t, useLang } from '../../i18n';
import { I } from '../../icons';
import { MODE_INFO, type EditMode } from '../composer-logic';

export function ModeSwitch({ mode, onChange }: { mode: EditMode; onChange: (mode: EditMode) => void }): ReactElement {
  useLang();
  return (
    <div className="mode-switch" data-mode={mode}>
      {MODE_INFO.map((m) => {
        const Icon = I[m.icon];
        return (
          <button
            key={m.mode}
            type="button"
            className="ms-seg"
            data-k={m.mode}
            data-on={m.mode === mode ? 'true' : 'false'}
            title={t(m.hint)}
            onClick={() => onChange(m.mode)}
          >
            <Icon size={12} />
            <span>{t(m.label)}</span>
          </button>
        );
      })}
    </div>
  );
}
