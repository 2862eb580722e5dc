// Building blocks of the settings pages: sections, rows and segmented buttons.
import type { CSSProperties, ReactElement, ReactNode } from 'react';

export function Section({ title, children }: { title: ReactNode; children?: ReactNode }): ReactElement {
  return (
    <div className="section">
      <div className="stitle">{title}</div>
      {children}
    </div>
  );
}

export function SettingRow({
  name,
  hint,
  className,
  children,
}: {
  name: ReactNode;
  hint?: ReactNode;
  className?: string;
  children?: ReactNode;
}): ReactElement {
  return (
    <div className={className ? `setting-row ${className}` : 'setting-row'}>
      <div className="l">
        <div className="n">{name}</div>
        {hint !== undefined && <div className="h">{hint}</div>}
      </div>
      {children}
    </div>
  );
}

export interface SegOption<T extends string> {
  value: T;
  label: string;
}

export function SegCtrl<T extends string>({
  options,
  current,
  onPick,
}: {
  options: readonly SegOption<T>[];
  current: T | undefined;
  onPick: (value: T) => void;
}): ReactElement {
  return (
    <div className="seg-ctrl">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          data-on={o.value === current ? 'true' : undefined}
          aria-pressed={o.value === current}
          onClick={() => onPick(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** Options labelled with their raw values (effort levels, edit modes). */
export const rawOptions = <T extends string>(values: readonly T[]): SegOption<T>[] =>
  values.map((value) => ({ value, label: value }));

/** The in-place look of the empty-list notes and the rules card. */
export const mutedNoteStyle = (padding: number): CSSProperties => ({
  padding,
  background: 'var(--card)',
  border: '1px solid var(--border)',
  borderRadius: 10,
  fontSize: 12,
  color: 'var(--muted)',
});

/** Several controls side by side in a row's control cell. */
export function Controls({ children }: { children?: ReactNode }): ReactElement {
  return <div style={{ display: 'flex', gap: 8, alignItems: 'center', flexWrap: 'wrap' }}>{children}</div>;
}

/**
 * A masked field for a key or secret. It is not controlled, so typed text lives only in the
 * field's value and never becomes an attribute of the page; a new `resetKey` empties it.
 */
export function SecretField({
  resetKey,
  placeholder,
  label,
  onChange,
}: {
  resetKey: number;
  placeholder: string;
  label?: string;
  onChange: (text: string) => void;
}): ReactElement {
  return (
    <input
      key={resetKey}
      className="field"
      type="password"
      autoComplete="off"
      spellCheck={false}
      placeholder={placeholder}
      aria-label={label}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}
