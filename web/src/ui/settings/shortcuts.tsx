// The shortcuts page: the fixed list of keyboard shortcuts.
import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { Shortcut } from '../shortcut';
import { SHORTCUT_ROWS } from '../settings-logic';

function SectionRow({ name, keys }: { name: string; keys: readonly string[] }) {
  return (
    <>
      <div className="nm">{name}</div>
      <Shortcut className="keys" keys={keys} />
    </>
  );
}

export function PageShortcuts(): ReactElement {
  return (
    <div className="kbd-grid">
      {SHORTCUT_ROWS.map((row) => (
        <SectionRow key={row.name} name={t(row.name)} keys={row.keys} />
      ))}
    </div>
  );
}
